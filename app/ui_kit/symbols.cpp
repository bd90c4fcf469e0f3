/*
 * Draws a fixed set of line symbols with QPainter and hands them out as painter calls, pixmaps,
 * icons or a widget. paintSymbol maps any box to a centred square and scales a 24-unit grid into
 * it, then paintInGrid strokes the chosen symbol in grid coordinates with a round-capped pen.
 * paintedPixmap gives such drawing a transparent canvas sized for the pixel ratio, symbolIcon
 * renders through it, and SymbolView repaints through paintSymbol whenever its symbol or colour
 * changes.
 */
#include "ui_kit/symbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace dovrin {

namespace {

// Measured before scaling, so the line thickens with the box: a 24-pixel symbol gets a 2-pixel
// line and a 12-pixel one a 1-pixel line.
constexpr double kStroke = 2.0;  // in grid units

// Round caps and joins soften line ends and corners; they also make a zero-length stroke from
// drawPoint show as a round dot whose diameter is the pen width.
QPen strokePen(const QColor& color, double width = kStroke)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Coordinates are grid units with the origin at the square's top-left, so every shape stays within
// 0..24 and the caller's transform does all scaling. Shapes are stroked without fill; only explore
// sets a solid brush.
void paintInGrid(QPainter& p, Symbol symbol, const QColor& color)
{
    p.setPen(strokePen(color));
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::rocket: {
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(15.5, 5, 16.5, 9, 16, 15);
        body.lineTo(8, 15);
        body.cubicTo(7.5, 9, 8.5, 5, 12, 2.5);
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.6, 1.6);
        QPainterPath finL;
        finL.moveTo(8, 11.5);
        finL.lineTo(5, 15);
        finL.lineTo(5, 18);
        finL.lineTo(8, 16);
        p.drawPath(finL);
        QPainterPath finR;
        finR.moveTo(16, 11.5);
        finR.lineTo(19, 15);
        finR.lineTo(19, 18);
        finR.lineTo(16, 16);
        p.drawPath(finR);
        p.drawLine(QPointF(10.5, 18), QPointF(10.5, 21));
        p.drawLine(QPointF(13.5, 18), QPointF(13.5, 21));
        break;
    }
    case Symbol::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Symbol::arrowForward:
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(13, 5), QPointF(20, 12), QPointF(13, 19)}));
        break;
    case Symbol::check:
        p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        break;
    case Symbol::checkCircle:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
        break;
    case Symbol::error:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        // A wider pen than the 2-unit stroke makes the dot larger than the bar's line width.
        p.setPen(strokePen(color, 2.6));
        p.drawPoint(QPointF(12, 16.8));
        break;
    case Symbol::info:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.setPen(strokePen(color, 2.6));
        p.drawPoint(QPointF(12, 7.4));
        break;
    case Symbol::download:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(4, 20), QPointF(20, 20), QPointF(20, 16)}));
        break;
    case Symbol::restart: {
        QPainterPath arc;
        // arcMoveTo starts at the top of the circle without drawing a connecting line; the
        // 300-degree sweep leaves a 60-degree gap beside the arrowhead drawn next.
        arc.arcMoveTo(QRectF(4, 4, 16, 16), 90);
        arc.arcTo(QRectF(4, 4, 16, 16), 90, 300);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({QPointF(8.5, 1.5), QPointF(12, 4), QPointF(8.5, 6.8)}));
        break;
    }
    case Symbol::lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        {
            QPainterPath shackle;
            shackle.moveTo(8, 10.5);
            shackle.lineTo(8, 7.5);
            // Starting at 180 degrees with a negative sweep runs clockwise from the left side over
            // the top to the right side, forming the shackle's arch.
            shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
            shackle.lineTo(16, 10.5);
            p.drawPath(shackle);
        }
        p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
        break;
    case Symbol::search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case Symbol::photoLibrary:
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(9, 14.5), QPointF(12.5, 10.5), QPointF(15, 13), QPointF(16.5, 11.5),
                                  QPointF(19, 14.5)}));
        p.drawEllipse(QPointF(11, 7), 1.2, 1.2);
        break;
    case Symbol::mail:
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13), QPointF(20.5, 7)}));
        break;
    case Symbol::visibility:
    case Symbol::visibilityOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // Both eye symbols share this drawing; only the crossed variant adds the diagonal slash.
        if (symbol == Symbol::visibilityOff)
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case Symbol::explore: {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath needle;
        needle.moveTo(16, 8);
        needle.lineTo(13.5, 13.5);
        needle.lineTo(8, 16);
        needle.lineTo(10.5, 10.5);
        needle.closeSubpath();
        // The needle is filled as well as stroked; the brush change ends with paintSymbol's
        // restore.
        p.setBrush(color);
        p.drawPath(needle);
        break;
    }
    }
}

} // namespace

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color)
{
    // save and restore confine the antialiasing hint, transform, pen and brush changes to this
    // call, leaving the caller's painter as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so the symbol stays square: a 40×24 box gives side 24, a
    // shift to x = 8 and a scale of 1, leaving 8 empty units on each side.
    const double side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    paintInGrid(painter, symbol, color);
    painter.restore();
}

QPixmap paintedPixmap(int size, const std::function<void(QPainter&, const QRectF&)>& paint, double dpr)
{
    // A non-positive ratio means the primary screen's, floored at 1; with no screen it falls back
    // to 1.
    if (dpr <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        dpr = screen ? std::max(1.0, screen->devicePixelRatio()) : 1.0;
    }
    // The physical size rounds up so the logical box always fits: size 18 at ratio 1.5 gives 27
    // pixels, at 1.25 gives 22.5, rounded to 23.
    QPixmap pixmap(int(std::ceil(size * dpr)), int(std::ceil(size * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    // A new QPixmap's contents are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        paint(p, QRectF(0, 0, size, size));
    }
    return pixmap;
}

QIcon symbolIcon(Symbol symbol, const QColor& color, int size)
{
    // paint receives the logical box (0, 0, size, size); the pixmap's device pixel ratio makes the
    // painter draw it at full physical resolution.
    const QPixmap pixmap =
        paintedPixmap(size, [&](QPainter& p, const QRectF& box) { paintSymbol(p, symbol, box, color); });
    QIcon icon;
    // Registering the same pixmap for Disabled makes the icon's disabled state use this drawing
    // rather than one Qt derives from it.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

SymbolView::SymbolView(Symbol symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color)
{
    // The widget is always size by size, so the box passed to paintSymbol is square and the symbol
    // fills it.
    setFixedSize(size, size);
    // Mouse events pass through to the widget underneath, so a symbol placed on a button or tile
    // does not take its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(Symbol symbol)
{
    symbol_ = symbol;
    // update only schedules a repaint; the new symbol shows on the next paintEvent.
    update();
}

void SymbolView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSymbol(p, symbol_, rect(), color_);
}

} // namespace dovrin
