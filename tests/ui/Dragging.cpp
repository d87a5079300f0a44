/*
 * Builds file drags and sends their events straight to a widget, without a pointer or a platform
 * drag. dropOnList runs the whole sequence and stops at the first refusal.
 */
#include "Dragging.h"

#include "ui/FileDrop.h"

#include <QDropEvent>
#include <QUrl>

std::unique_ptr<QMimeData> fileDrag(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

bool dragEnter(QWidget* target, const QMimeData& data, QPoint at)
{
    // The event keeps only a pointer to `data`, so the caller must hold the data until sendEvent
    // returns.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

bool dragMove(QWidget* target, const QMimeData& data, QPoint at)
{
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    return move.isAccepted();
}

void drop(QWidget* target, const QMimeData& data, QPoint at)
{
    dragEnter(target, data, at);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

bool dropOnList(ShownWindow& window, const QStringList& paths)
{
    auto data = fileDrag(paths);
    // The list itself takes the drop: it is the drop control, and no scroll area.
    QWidget* target = window.list();
    if (!dragEnter(target, *data) || !dragMove(target, *data))
        return false;
    // drop sends an enter of its own first, so the list sees enter, move, enter and drop.
    drop(target, *data);
    return true;
}
