/*
 * Supplies the program's icons, drawing them with QPainter where the desktop's theme has none.
 * Tool bar pictures go through a deferred engine, which runs the theme lookup and the drawing at
 * the first request and then keeps the result. The list item picture is looked up at once, and the
 * window picture is always the drawn loudspeaker. The pixmaps start in one helper that prepares a
 * transparent canvas and hands its painter to a drawing function.
 */
#include "ui/Pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

const QColor Ink(40, 40, 48);
const QColor Paper(250, 250, 246);
const QColor Accent(52, 110, 196);
const QColor Folder(222, 176, 64);

QPixmap drawn(int size, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Ink, 1));
    draw(painter);
    return pixmap;
}

void page(QPainter& p, QRectF r)
{
    p.setBrush(Paper);
    p.drawRect(r);
}

void floppy(QPainter& p)
{
    p.setBrush(Accent);
    // Half coordinates suit the pen of width 1: an edge at 1.5 is stroked from 1 to 2, exactly one
    // pixel, and stays sharp under antialiasing.
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(3.5, 9.5, 9, 5));
}

// Small squares in a grid, `cells` to a side, or rows of lines for the list views.
void tiles(QPainter& p, int cells)
{
    p.setBrush(Accent);
    // Each square is 2 units smaller than the step, which leaves the gap. With 2 cells the step is
    // 7, giving squares of 5 at 1.5 and 8.5; with 3 it is about 4.67.
    qreal step = 14.0 / cells;
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x)
            p.drawRect(QRectF(1.5 + x * step, 1.5 + y * step, step - 2, step - 2));
}

void rows(QPainter& p, bool columns)
{
    for (int y = 0; y < 4; ++y) {
        // The tops are 2.5, 6, 9.5 and 13, so the last marker ends at 15 and its outline still
        // fits the 16 pixel canvas.
        qreal top = 2.5 + y * 3.5;
        p.setBrush(Accent);
        p.drawRect(QRectF(1.5, top, 2, 2));
        p.drawLine(QPointF(5, top + 1), QPointF(columns ? 9 : 14, top + 1));
        if (columns)
            p.drawLine(QPointF(11, top + 1), QPointF(14.5, top + 1));
    }
}

QPixmap drawTool(ToolPicture picture)
{
    return drawn(16, [picture](QPainter& p) {
        switch (picture) {
        case ToolPicture::Open:
            p.setBrush(Folder);
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 5, 2));
            break;
        case ToolPicture::Save:
            floppy(p);
            break;
        case ToolPicture::SaveAs:
            floppy(p);
            // Replaces the pen only after the floppy is drawn, so its outline keeps the ink colour
            // and just the stroke is red.
            p.setPen(QPen(QColor(200, 40, 40), 2));
            p.drawLine(QPointF(9, 14), QPointF(15, 8));
            break;
        case ToolPicture::BigIcons:
            tiles(p, 2);
            break;
        case ToolPicture::SmallIcons:
            tiles(p, 3);
            break;
        case ToolPicture::List:
            rows(p, false);
            break;
        case ToolPicture::Report:
            rows(p, true);
            break;
        case ToolPicture::Properties:
            page(p, QRectF(2.5, 1.5, 11, 13));
            p.drawLine(QPointF(5, 5), QPointF(11, 5));
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
            p.drawLine(QPointF(5, 11), QPointF(9, 11));
            break;
        }
    });
}

QPixmap drawSound(int size)
{
    return drawn(size, [size](QPainter& p) { paintSoundPicture(p, size); });
}

// An icon made when it is first asked for, when the window paints, not when it is built: looking
// up the desktop's theme and drawing cost more than the window's appearance should wait for.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make(std::move(make)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // The copy takes the maker and whatever icon exists so far; a clone taken before first use
    // makes its own later.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        // A null icon marks one not made yet, so a maker that returned a null icon would be run
        // again at each request.
        if (made.isNull())
            made = make();
        return made;
    }
    std::function<QIcon()> make;
    QIcon made;
};

} // namespace

// A loudspeaker with sound waves: a sound.
void paintSoundPicture(QPainter& p, int size)
{
    // The shape below is laid out on a 32 unit square; size 48 scales it by 1.5, pen widths
    // included. The scale, pen and brush stay changed on return, so callers pass a painter they
    // have no further use for.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(Ink, 1.5));
    QPainterPath speaker;
    speaker.moveTo(4, 12);
    speaker.lineTo(10, 12);
    speaker.lineTo(17, 5);
    speaker.lineTo(17, 27);
    speaker.lineTo(10, 20);
    speaker.lineTo(4, 20);
    speaker.closeSubpath();
    p.setBrush(Accent);
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Accent.darker(130), 2));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
    // starts at -60 and sweeps 120 degrees to +60, so the wave opens to the right.
    p.drawArc(QRectF(14, 10, 8, 12), -60 * 16, 120 * 16);
    p.drawArc(QRectF(14, 6, 14, 20), -60 * 16, 120 * 16);
}

QIcon toolPicture(ToolPicture picture)
{
    // Indexed by the enum's value, so the order must match ToolPicture: List is 5 and gives
    // view-list-text. Being static, the table outlives this call and the lambda can use it later
    // without capturing it.
    static const char* const themeNames[] = {
        "document-open", "document-save", "document-save-as", "view-list-icons",
        "view-list-compact", "view-list-text", "view-list-details", "document-properties",
    };
    return QIcon(new DeferredIconEngine([picture] {
        return QIcon::fromTheme(QLatin1String(themeNames[static_cast<int>(picture)]), QIcon(drawTool(picture)));
    }));
}

QIcon itemPicture() { return QIcon::fromTheme(QStringLiteral("audio-x-generic"), QIcon(drawSound(32))); }

QIcon windowPicture()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(drawSound(size));
    return icon;
}
