#pragma once

#include "platform/Object.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

class QDropEvent;
class QWidget;

// Makes one control a target for files dragged from the file manager. It filters the control's
// events: a drag is offered only while EnableDrop is set and it carries local files, a drop
// becomes Files, FileCount and DropPoint and raises OnDrop, and every other event reaches the
// control untouched. For an item view the events come to its viewport, so that is what is hooked.
class TFileDrop : public QObject, public TObject {
    Q_OBJECT
public:
    explicit TFileDrop(QObject* Owner = nullptr);
    ~TFileDrop() override;

    // The local paths of the last drop, in the order the drag listed them.
    const QStringList& Files() const { return files; }
    int FileCount() const { return fileCount; }
    // Where the last drop landed, in the hooked widget's coordinates.
    QPoint DropPoint() const { return dropPoint; }

    bool EnableDrop() const { return enableDrop; }
    // Stores the value and, while a control is hooked, switches its acceptance of drops.
    void SetEnableDrop(bool Value);

    QWidget* DropControl() const { return dropControl; }
    // Hooks the control and turns drops on; nullptr releases it and turns drops off. Writing the
    // current control changes nothing.
    void SetDropControl(QWidget* Value);

    // Raised once per drop, after all paths have been read, with the component as Sender.
    TNotifyEvent OnDrop;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HookControl();
    void UnhookControl();
    void HandleDrop(const QDropEvent& Drop);

    QStringList files;
    int fileCount = 0;
    QPoint dropPoint;
    bool enableDrop = false;
    QPointer<QWidget> dropControl;
    QPointer<QWidget> hookedWindow; // the widget whose events are filtered, or nullptr
    bool ownAcceptDrops = false; // the hooked widget's own setting, given back when released
};
