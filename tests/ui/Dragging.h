#pragma once

// Drags of files, as a file manager makes them, delivered to a widget.

#include "UiFixtures.h"

#include <QMimeData>
#include <QPoint>

#include <memory>

std::unique_ptr<QMimeData> fileDrag(const QStringList& paths);
// Sends a drag enter or move; true when the target accepted it.
bool dragEnter(QWidget* target, const QMimeData& data, QPoint at = {10, 10});
bool dragMove(QWidget* target, const QMimeData& data, QPoint at = {12, 12});
// A drag that enters and is let go at `at`; Qt delivers the drop only after an accepted enter.
void drop(QWidget* target, const QMimeData& data, QPoint at = {20, 30});
// Drops `paths` on the main window's list, as the file manager would; false when the list
// refused the drag.
bool dropOnList(ShownWindow& window, const QStringList& paths);
