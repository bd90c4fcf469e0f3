/*
 * Draws media and navigation icons as vector shapes on a 24 × 24 grid, which paintGlyph scales
 * onto any box so one set of coordinates serves every size. paintGlyph saves the painter and maps
 * the grid onto the box. It then sets a round-capped pen of 2 units with no brush, lets each glyph
 * change these, and restores the painter at the end. glyphIcon renders a glyph into a pixmap
 * through paintedPixmap to make a QIcon. GlyphView paints one glyph over its whole fixed-size area
 * and lets clicks pass through.
 */
#include "components/chat_viewer/media/media_glyphs.h"

#include "ui_kit/symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace dovrin {
namespace {

// Round caps and joins give line ends and corners a rounded shape.
QPen linePen(const QColor& color, double width = 2.0)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A circular arrow of about 300 degrees with its head at the start, turning the
// given way, and a small "5" inside: the five-second jumps.
void paintJump(QPainter& p, const QColor& color, bool forward)
{
    // The ring uses a 1.8 pen, slightly thinner than paintGlyph's default of 2.
    p.setPen(linePen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(4, 4.5, 16, 16);
    // Qt angles run counter-clockwise from three o'clock, in 1/16 degree.
    const int start = forward ? 60 * 16 : 120 * 16;
    const int span = forward ? 300 * 16 : -300 * 16;
    p.drawArc(ring, start, span);
    // The head sits at the arc's start angle on the ring's circle, centre (12, 12.5) and radius 8.
    // The sine is subtracted because screen y grows downward. Example: forward gives 60°, so the
    // head is at about (16, 5.57).
    const double a = (forward ? 60.0 : 120.0) * M_PI / 180.0;
    const QPointF head(12 + 8 * std::cos(a), 12.5 - 8 * std::sin(a));
    // dir mirrors the two head strokes, -1 going forward and +1 going back, so the head points
    // along the turn.
    const double dir = forward ? -1 : 1;
    p.drawLine(head, head + QPointF(dir * 3.2, -1.6));
    p.drawLine(head, head + QPointF(dir * 1.0, 3.2));
    QFont f = p.font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    // The font size is in grid units, so the digit scales with the box like the lines do.
    p.drawText(QRectF(4, 5, 16, 16), Qt::AlignCenter, QStringLiteral("5"));
}

void paintSpeaker(QPainter& p, const QColor& color)
{
    QPainterPath body;
    // A rectangle from x 3 to 7 joined to a cone that widens to x 12. The volume glyphs draw their
    // waves or cross to the right of x 12.
    body.moveTo(3, 9);
    body.lineTo(7, 9);
    body.lineTo(12, 4.5);
    body.lineTo(12, 19.5);
    body.lineTo(7, 15);
    body.lineTo(3, 15);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(body);
}

// A page with its top right corner folded down, its left edge at the given x.
void paintFoldedPage(QPainter& p, const QColor& color, double left)
{
    QPainterPath page;
    page.moveTo(left, 3);
    page.lineTo(14, 3);
    page.lineTo(19, 8);
    page.lineTo(19, 21);
    page.lineTo(left, 21);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(page);
    // The fold is drawn in translucent white over the filled page, so it shows lighter than the
    // page in any colour.
    p.setBrush(QColor(255, 255, 255, 110));
    QPainterPath fold;
    fold.moveTo(14, 3);
    fold.lineTo(14, 8);
    fold.lineTo(19, 8);
    fold.closeSubpath();
    p.drawPath(fold);
}

} // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color)
{
    QPainter& p = painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // Each grid unit becomes box/24 pixels, and a box that is not square stretches the glyph.
    // Example: a 48 × 48 box makes one unit 2 pixels, so the default pen draws 4 pixels wide.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(linePen(color));
    p.setBrush(Qt::NoBrush);

    switch (glyph) {
    case Glyph::picture: {
        // Outlined frame with the default pen, then a filled sun and hills inside it.
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(8.5, 9.5), 1.8, 1.8);
        QPainterPath hills;
        hills.moveTo(4.5, 18.5);
        hills.lineTo(10, 12.5);
        hills.lineTo(13.5, 16);
        hills.lineTo(16, 13.5);
        hills.lineTo(19.5, 18.5);
        hills.closeSubpath();
        p.drawPath(hills);
        break;
    }
    case Glyph::videoCamera: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(2.5, 6, 13.5, 12), 2.5, 2.5);
        QPainterPath lens;
        lens.moveTo(17, 10.5);
        lens.lineTo(21.5, 7.5);
        lens.lineTo(21.5, 16.5);
        lens.lineTo(17, 13.5);
        lens.closeSubpath();
        p.drawPath(lens);
        break;
    }
    case Glyph::pdfDocument: {
        paintFoldedPage(p, color, 5);
        QFont f = p.font();
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        // White label over the filled page; the 6-unit font scales with the grid.
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 11, 16, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case Glyph::openInNew:
        // The frame is left open at the top right, where the arrow leaves the box. The half-unit
        // steps cut the frame's corners.
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(5, 4.5), QPointF(4.5, 5), QPointF(4.5, 19),
                                  QPointF(5, 19.5), QPointF(19, 19.5), QPointF(19.5, 19), QPointF(19.5, 13)}));
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case Glyph::download:
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case Glyph::share: {
        // Lines meet at the left node b, then a filled dot is drawn over each of the three ends.
        const QPointF a(18, 5.5), b(6, 12), c(18, 18.5);
        p.drawLine(a, b);
        p.drawLine(b, c);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF& pt : {a, b, c})
            p.drawEllipse(pt, 2.8, 2.8);
        break;
    }
    case Glyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Glyph::play: {
        QPainterPath tri;
        tri.moveTo(8, 5);
        tri.lineTo(19, 12);
        tri.lineTo(8, 19);
        tri.closeSubpath();
        // The triangle is both stroked and filled, so the round joins soften its corners.
        p.setPen(linePen(color, 1.5));
        p.setBrush(color);
        p.drawPath(tri);
        break;
    }
    case Glyph::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6.5, 5, 3.8, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.7, 5, 3.8, 14), 1, 1);
        break;
    case Glyph::replay5:
        paintJump(p, color, false);
        break;
    case Glyph::forward5:
        paintJump(p, color, true);
        break;
    case Glyph::volumeOn:
        paintSpeaker(p, color);
        p.setPen(linePen(color, 1.8));
        p.setBrush(Qt::NoBrush);
        // Two arcs from -55° to +55° facing right, one nested inside the other, drawn as sound
        // waves beside the speaker.
        p.drawArc(QRectF(9.5, 8.5, 7, 7), -55 * 16, 110 * 16);
        p.drawArc(QRectF(7.5, 5, 13, 14), -55 * 16, 110 * 16);
        break;
    case Glyph::volumeOff:
        paintSpeaker(p, color);
        p.setPen(linePen(color, 1.8));
        p.drawLine(QPointF(15, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(15, 15));
        break;
    case Glyph::error: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
        // A white exclamation mark over the filled disc. drawPoint with a round-capped 2.2 pen
        // gives the dot.
        p.setPen(linePen(Qt::white, 2.2));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    }
    case Glyph::playCircle: {
        p.setPen(linePen(color, 1.8));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        QPainterPath tri;
        tri.moveTo(10, 8);
        tri.lineTo(16, 12);
        tri.lineTo(10, 16);
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(tri);
        break;
    }
    case Glyph::file: {
        paintFoldedPage(p, color, 6);
        break;
    }
    case Glyph::chevronRight:
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
        break;
    case Glyph::expandMore:
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
        break;
    case Glyph::expandLess:
        p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
        break;
    case Glyph::arrowBack:
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
        break;
    case Glyph::place: {
        QPainterPath pin;
        pin.moveTo(12, 22);
        pin.cubicTo(QPointF(8, 17), QPointF(5, 13.5), QPointF(5, 9.5));
        // Sweeping -180° from the left goes clockwise over the top to the right, which forms the
        // pin's round head.
        pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
        pin.cubicTo(QPointF(19, 13.5), QPointF(16, 17), QPointF(12, 22));
        pin.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The hole is cut out of the path instead of painted over, so whatever lies behind shows
        // through it.
        p.drawPath(pin.subtracted(hole));
        break;
    }
    }
    // Undoes the transform, pen, brush, font and render hint set above, so the caller's painter is
    // unchanged.
    p.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size)
{
    // Uses the same paintGlyph as GlyphView, so an icon matches the widget version of the glyph.
    return QIcon(paintedPixmap(
        size, [&](QPainter& p, const QRectF& box) { paintGlyph(p, glyph, box, color); }, 2.0));
}

GlyphView::GlyphView(Glyph glyph, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(color)
{
    setFixedSize(size, size);
    // Mouse events go to the widget underneath, so a glyph placed on a button does not take its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphView::setGlyph(Glyph glyph)
{
    // An unchanged glyph causes no repaint, while setColor always repaints.
    if (glyph == glyph_)
        return;
    glyph_ = glyph;
    update();
}

void GlyphView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void GlyphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintGlyph(p, glyph_, QRectF(rect()), color_);
}

} // namespace dovrin
