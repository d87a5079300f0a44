// Writes the application icon, drawn by the same code as the window's picture, for
// installation: FOLDER/scalable.svg, FOLDER/48.png and FOLDER/256.png.

#include "ui/FileNames.h"
#include "ui/Pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

void paint(QPaintDevice& device, int size)
{
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoundPicture(painter, size);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while the application object is constructed, so this must
    // come first; the offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make_icons FOLDER\n", stderr);
        return 2;
    }
    const QString folder = textFromBytes(argv[1]);

    QSvgGenerator svg;
    svg.setFileName(folder + QStringLiteral("/scalable.svg"));
    svg.setSize(QSize(32, 32));
    // Matches the 32 passed to paint, so the drawing's scale factor is 1 and its units are the
    // view box's units.
    svg.setViewBox(QRect(0, 0, 32, 32));
    svg.setTitle(QStringLiteral("Zumel"));
    paint(svg, 32);

    for (int size : {48, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, and the drawing leaves its background
        // untouched.
        image.fill(Qt::transparent);
        // The painter ends when paint returns, so the image is complete before it is saved.
        paint(image, size);
        if (!image.save(folder + QStringLiteral("/%1.png").arg(size)))
            return 1;
    }
    return 0;
}
