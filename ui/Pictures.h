#pragma once

#include <QIcon>

class QPainter;

// The editor's pictures: the desktop's icon theme where it has one, otherwise our own drawings.

// The eight tool bar pictures, by index.
enum class ToolPicture { Open, Save, SaveAs, BigIcons, SmallIcons, List, Report, Properties };
QIcon toolPicture(ToolPicture picture);

// The one 32 x 32 picture of every list item.
QIcon itemPicture();

QIcon windowPicture();

// The window's picture, a loudspeaker, painted into a square of `size` units: the same drawing
// makes the window's icon, the list's items and the installed application icon.
void paintSoundPicture(QPainter& painter, int size);
