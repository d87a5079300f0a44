/*
 * Turns drag and drop events on a hooked widget into a stored file list and an OnDrop call.
 * SetDropControl releases the old control and hooks the new one, after which eventFilter answers
 * drags and passes drops to HandleDrop. The old widget must be released first, because
 * ownAcceptDrops remembers the setting of one widget only.
 */
#include "ui/FileDrop.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

} // namespace

TFileDrop::TFileDrop(QObject* Owner) : QObject(Owner) {}

TFileDrop::~TFileDrop()
{
    UnhookControl();
    enableDrop = false;
}

void TFileDrop::SetEnableDrop(bool Value)
{
    enableDrop = Value;
    if (hookedWindow)
        hookedWindow->setAcceptDrops(Value);
}

void TFileDrop::SetDropControl(QWidget* Value)
{
    // Null is not caught here, so it still turns drops off when nothing is hooked.
    if (Value && Value == dropControl)
        return;
    UnhookControl();
    enableDrop = false;
    dropControl = Value;
    if (!Value)
        return;
    HookControl();
    SetEnableDrop(true);
}

void TFileDrop::HookControl()
{
    auto* scrollArea = qobject_cast<QAbstractScrollArea*>(dropControl.data());
    hookedWindow = scrollArea ? scrollArea->viewport() : dropControl.data();
    // Read before SetEnableDrop(true) overwrites it, or UnhookControl would give back the wrong
    // setting.
    ownAcceptDrops = hookedWindow->acceptDrops();
    hookedWindow->installEventFilter(this);
}

void TFileDrop::UnhookControl()
{
    // Also the case when the hooked widget has been destroyed, since QPointer then reads as null.
    if (!hookedWindow)
        return;
    hookedWindow->removeEventFilter(this);
    hookedWindow->setAcceptDrops(ownAcceptDrops);
    hookedWindow = nullptr;
}

bool TFileDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != hookedWindow)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (enableDrop && !localFiles(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        // A drop that reaches the control is handled whether or not drops are enabled now.
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop without local files is left to the control, and the previous drop's results stay.
        if (localFiles(drop->mimeData()).isEmpty())
            return false;
        drop->acceptProposedAction();
        HandleDrop(*drop);
        return true;
    }
    default:
        return false;
    }
}

void TFileDrop::HandleDrop(const QDropEvent& Drop)
{
    files = localFiles(Drop.mimeData());
    fileCount = static_cast<int>(files.size());
    dropPoint = Drop.position().toPoint();
    if (OnDrop)
        OnDrop(this);
}
