/*
 * Draws the chat viewer's icons with QPainter on a 24 by 24 design grid, which a scoped Grid
 * object maps into the target rectangle and later undoes. Each shape function opens a Grid first,
 * then sets pen or brush and draws in grid units, so the same coordinates serve every size.
 * spinner instead draws in the rectangle's own coordinates. makeIcon renders any of these painters
 * into a pixmap at the application's device pixel ratio and wraps it as a QIcon.
 */
#include "components/chat_viewer/viewer_icons.h"

#include "ui_kit/symbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace dovrin::chat_viewer::icons {
namespace {

// Shapes are drawn on a 24 x 24 grid scaled into the target rectangle.
class Grid {
public:
    // Scales by the shorter side, so the grid stays square, and centres it: for r of 48 by 32, s
    // is 32/24 = 1.333 and the origin moves to (24 - 16, 16 - 16) = (8, 0), leaving 8 pixels on
    // each side.
    Grid(QPainter& p, const QRectF& r) : p_(p)
    {
        // Saving here and restoring in the destructor keeps the transform, hint, pen and brush
        // changes from reaching the caller's painter.
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing);
        const double s = std::min(r.width(), r.height()) / 24.0;
        p_.translate(r.center().x() - 12 * s, r.center().y() - 12 * s);
        p_.scale(s, s);
    }
    ~Grid() { p_.restore(); }

private:
    QPainter& p_;
};

// Width is in grid units, so it scales with the icon.
QPen strokePen(const QColor& c, double width = 2)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

void callArrow(QPainter& p, const QRectF& r, const QColor& c, bool outgoing)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 2.4));
    p.setBrush(Qt::NoBrush);
    if (outgoing) {
        // An arrow leaving towards the top right.
        p.drawLine(QPointF(5, 19), QPointF(18, 6));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(18, 6), QPointF(18, 15)}));
    } else {
        // An arrow arriving at the bottom left.
        p.drawLine(QPointF(19, 5), QPointF(6, 18));
        p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(6, 18), QPointF(15, 18)}));
    }
}

void play(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(8, 5);
    path.lineTo(19, 12);
    path.lineTo(8, 19);
    path.closeSubpath();
    p.drawPath(path);
}

void stop(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
}

void speaker(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath body;
    body.moveTo(3, 9);
    body.lineTo(7, 9);
    body.lineTo(12, 4);
    body.lineTo(12, 20);
    body.lineTo(7, 15);
    body.lineTo(3, 15);
    body.closeSubpath();
    p.drawPath(body);
    p.setPen(strokePen(c, 2));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree; starting at -60 degrees with a 120 degree span draws
    // arcs from -60 to +60 degrees around the right-hand side, beside the cone.
    p.drawArc(QRectF(9, 8, 7, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(9, 4.5, 11, 15), -60 * 16, 120 * 16);
}

void lock(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 2.2));
    p.setBrush(Qt::NoBrush);
    // Only the upper half of the ellipse is drawn; the two short lines carry its sides down to the
    // body at y 11.
    p.drawArc(QRectF(7.5, 3, 9, 11), 0, 180 * 16);
    p.drawLine(QPointF(7.5, 8.5), QPointF(7.5, 11));
    p.drawLine(QPointF(16.5, 8.5), QPointF(16.5, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
}

void pdfDocument(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    QPainterPath page;
    page.moveTo(5, 2);
    page.lineTo(14, 2);
    page.lineTo(19, 7);
    page.lineTo(19, 22);
    page.lineTo(5, 22);
    page.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(page);
    QFont f = p.font();
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    // On a fill whose lightness is above 200, the label uses a fixed colour instead of white, so
    // it stays readable.
    p.setPen(c.lightness() > 200 ? QColor(0xE5, 0x39, 0x35) : Qt::white);
    p.drawText(QRectF(5, 11, 14, 8), Qt::AlignCenter, QStringLiteral("PDF"));
}

void zippedFolder(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    QPainterPath folder;
    folder.moveTo(2, 6);
    folder.lineTo(9, 6);
    folder.lineTo(11, 8);
    folder.lineTo(22, 8);
    folder.lineTo(22, 20);
    folder.lineTo(2, 20);
    folder.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(folder);
    // The zipper down the middle.
    const QColor zip = c.lightness() > 200 ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 220);
    p.setBrush(zip);
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(i % 2 ? 12 : 10.5, 8.5 + i * 2, 1.6, 1.6));
    p.drawRoundedRect(QRectF(10, 18, 3.5, 2), 0.5, 0.5);
}

void archiveBox(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 3, 20, 5), 1, 1);
    p.drawRoundedRect(QRectF(3.5, 9, 17, 12), 1, 1);
    p.setBrush(c.lightness() > 200 ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 220));
    p.drawRoundedRect(QRectF(9, 11, 6, 2), 1, 1);
}

void chatBubbleOutline(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(3, 3, 18, 14), 3, 3);
    QPainterPath tail;
    tail.moveTo(6, 17);
    tail.lineTo(6, 21.5);
    tail.lineTo(10.5, 17);
    // Uniting the tail with the rectangle gives one outline, so the stroke draws no seam where the
    // two meet.
    p.drawPath(bubble.united(tail));
}

void imagePlaceholder(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
    p.drawPolyline(QPolygonF({QPointF(5, 18), QPointF(10, 12), QPointF(14, 16), QPointF(16, 14), QPointF(20, 18)}));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(16, 9), 1.8, 1.8);
}

void arrowUp(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 2.2));
    p.drawLine(QPointF(12, 19), QPointF(12, 5));
    p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
}

void arrowDown(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 2.2));
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(12, 19), QPointF(18, 13)}));
}

void cross(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 2.2));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void search(QPainter& p, const QRectF& r, const QColor& c)
{
    Grid g(p, r);
    p.setPen(strokePen(c, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6, 6);
    p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
}

void spinner(QPainter& p, const QRectF& r, const QColor& c, double phase, double strokeWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(c, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the stroke width so the stroke stays inside r.
    const QRectF arc = r.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    // The arc turns and breathes, as the platform's indeterminate indicator does.
    const double turn = phase * 360.0;
    // The span runs from 60 to 260 degrees as the sine goes from -1 to 1. At phase 0 it is 160
    // degrees starting at angle 0; at phase 0.25 it is 260 degrees, with the start turned 90
    // degrees clockwise.
    const double span = 60 + 200 * (0.5 + 0.5 * std::sin(phase * 2 * M_PI));
    p.drawArc(arc, int(-turn * 16), int(span * 16));
    p.restore();
}

QIcon makeIcon(const IconPainter& painter, int size, const QColor& color)
{
    // Falls back to a ratio of 1 when no application object exists.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    return QIcon(paintedPixmap(size, [&](QPainter& p, const QRectF& box) { painter(p, box, color); }, dpr));
}

} // namespace dovrin::chat_viewer::icons
