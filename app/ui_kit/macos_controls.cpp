/*
 * Draws the app's line icons in code and builds the small controls around them. paintIcon is the
 * one drawing path: it wraps the caller's painter in a Pen that maps a 24-unit grid onto the
 * target box, then strokes or fills the chosen shape. makeIcon renders that into 1x and 2x
 * pixmaps, and IconView, IconTile, IconButton and ToolbarAction call it from their paint events.
 * The card and frosted bar paint their own backgrounds, and makeButton styles push buttons with
 * generated style sheets.
 */
#include "ui_kit/macos_controls.h"

#include "framework/painting.h"
#include "ui_kit/macos_shortcuts.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dovrin::macos {

namespace {

// Strokes and fills in the 24-unit grid of `box`.
class Pen {
public:
    // Scales by the shorter side so icons stay square. An 18x30 box gives s = 0.75, an 18 px grid,
    // and a translation of (0, 6) that centres it vertically. The painter state is saved here and
    // restored in the destructor, so the caller gets back its own transform, pen and brush once
    // the Pen goes out of scope.
    Pen(QPainter& p, const QRectF& box, const QColor& color) : p_(p), color_(color)
    {
        const double s = std::min(box.width(), box.height()) / 24.0;
        p_.save();
        p_.translate(box.center().x() - 12 * s, box.center().y() - 12 * s);
        p_.scale(s, s);
        p_.setRenderHint(QPainter::Antialiasing);
        // Starts in stroke mode at 2 grid units, so with s = 0.75 the lines are 1.5 px wide.
        stroke(2.0);
    }
    ~Pen() { p_.restore(); }
    // Later draw calls outline only, at width grid units, with round ends and joins.
    void stroke(double width)
    {
        QPen pen(color_, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
    }
    // Later shapes are solid with no pen. Lines drawn in this mode would be invisible, so callers
    // draw their outlines first and call stroke to switch back.
    void fill()
    {
        p_.setPen(Qt::NoPen);
        p_.setBrush(color_);
    }
    // Both operators expose the wrapped painter, so icon code draws in grid units through p-> or
    // *p.
    QPainter& operator*() { return p_; }
    QPainter* operator->() { return &p_; }

private:
    QPainter& p_;
    QColor color_;
};

// The body and the tail are united into one path, so the outline is stroked once with no seam
// where the tail joins the body.
void chatBubble(Pen& p)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(6, 21);
    tail.lineTo(12, 16.5);
    p->drawPath(path.united(tail));
    p->drawLine(QPointF(8, 9), QPointF(16, 9));
    p->drawLine(QPointF(8, 12.5), QPointF(13, 12.5));
}

void shield(Pen& p)
{
    QPainterPath path;
    path.moveTo(12, 2.5);
    path.lineTo(20, 5.5);
    path.lineTo(20, 11);
    path.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
    path.cubicTo(7.5, 19.5, 4, 16, 4, 11);
    path.lineTo(4, 5.5);
    path.closeSubpath();
    p->drawPath(path);
    p->drawEllipse(QPointF(12, 10), 2.2, 2.2);
    p->drawLine(QPointF(12, 12.2), QPointF(12, 15.5));
}

// Shared by folder and zipFolder. The corners are quadratic curves 1.5 units deep.
void folderShape(Pen& p)
{
    QPainterPath path;
    path.moveTo(3, 6.5);
    path.quadTo(3, 5, 4.5, 5);
    path.lineTo(9.5, 5);
    path.lineTo(11.5, 7);
    path.lineTo(19.5, 7);
    path.quadTo(21, 7, 21, 8.5);
    path.lineTo(21, 17.5);
    path.quadTo(21, 19, 19.5, 19);
    path.lineTo(4.5, 19);
    path.quadTo(3, 19, 3, 17.5);
    path.closeSubpath();
    p->drawPath(path);
}

} // namespace

// Each case draws in the grid set up by p, with 2-unit strokes unless it calls stroke or fill. A
// case without a match draws nothing, and p's destructor restores the painter either way.
void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color)
{
    Pen p(painter, box, color);
    switch (icon) {
    case Icon::sidebar:
        p->drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        p->drawLine(QPointF(9, 4.5), QPointF(9, 19.5));
        // A thinner 1.6-unit stroke for the two small marks inside the left pane.
        p.stroke(1.6);
        p->drawLine(QPointF(5.2, 8), QPointF(7, 8));
        p->drawLine(QPointF(5.2, 11), QPointF(7, 11));
        break;
    case Icon::chatBubble:
        chatBubble(p);
        break;
    case Icon::privacy:
        shield(p);
        break;
    case Icon::storage:
        p->drawRoundedRect(QRectF(4, 4, 16, 6.5), 2, 2);
        p->drawRoundedRect(QRectF(4, 13.5, 16, 6.5), 2, 2);
        // Switches to fill for the two indicator dots. Both outlines are already drawn, because
        // lines after this call would not show.
        p.fill();
        p->drawEllipse(QPointF(7.5, 7.25), 1.1, 1.1);
        p->drawEllipse(QPointF(7.5, 16.75), 1.1, 1.1);
        break;
    case Icon::info:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        p->drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.fill();
        p->drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
        break;
    case Icon::help:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        {
            QPainterPath q;
            q.moveTo(9.3, 9.5);
            q.cubicTo(9.3, 6.5, 14.7, 6.5, 14.7, 9.5);
            q.cubicTo(14.7, 11.5, 12, 11.5, 12, 13.8);
            p->drawPath(q);
        }
        p.fill();
        p->drawEllipse(QPointF(12, 16.8), 1.2, 1.2);
        break;
    case Icon::search:
        p->drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p->drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
        break;
    case Icon::refresh: {
        QPainterPath arc;
        // In Qt the arc starts at 60 degrees and sweeps 300 degrees counterclockwise. This leaves
        // a 60-degree gap at the upper right, where the arrowhead near (15.75, 5.5) is drawn.
        arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
        p->drawPath(arc);
        QPainterPath head;
        head.moveTo(15.5, 2.8);
        head.lineTo(16.4, 6.9);
        head.lineTo(12.3, 7.8);
        p->drawPath(head);
        break;
    }
    case Icon::plus:
        p->drawLine(QPointF(12, 5), QPointF(12, 19));
        p->drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Icon::trash:
        p->drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p->drawLine(QPointF(9.5, 6.5), QPointF(10, 3.8));
        p->drawLine(QPointF(10, 3.8), QPointF(14, 3.8));
        p->drawLine(QPointF(14, 3.8), QPointF(14.5, 6.5));
        {
            QPainterPath can;
            can.moveTo(6, 6.5);
            can.lineTo(7, 19);
            can.quadTo(7.1, 20.5, 8.6, 20.5);
            can.lineTo(15.4, 20.5);
            can.quadTo(16.9, 20.5, 17, 19);
            can.lineTo(18, 6.5);
            p->drawPath(can);
        }
        p->drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
        p->drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
        break;
    case Icon::folder:
        folderShape(p);
        break;
    case Icon::zipFolder:
        folderShape(p);
        p.stroke(1.6);
        // Teeth alternate: three from x 13 to 15, and two from x 15 to 17 placed halfway between
        // them.
        for (double y : {9.5, 12.5, 15.5}) {
            p->drawLine(QPointF(13, y), QPointF(15, y));
        }
        p->drawLine(QPointF(15, 11), QPointF(17, 11));
        p->drawLine(QPointF(15, 14), QPointF(17, 14));
        break;
    case Icon::upload:
        p->drawLine(QPointF(12, 15), QPointF(12, 4));
        p->drawLine(QPointF(7.5, 8.5), QPointF(12, 4));
        p->drawLine(QPointF(16.5, 8.5), QPointF(12, 4));
        p->drawLine(QPointF(4.5, 15.5), QPointF(4.5, 19.5));
        p->drawLine(QPointF(4.5, 19.5), QPointF(19.5, 19.5));
        p->drawLine(QPointF(19.5, 19.5), QPointF(19.5, 15.5));
        break;
    case Icon::person:
        p->drawEllipse(QPointF(12, 8), 3.8, 3.8);
        {
            QPainterPath body;
            body.moveTo(4.5, 20.5);
            body.cubicTo(4.5, 15, 19.5, 15, 19.5, 20.5);
            p->drawPath(body);
        }
        break;
    case Icon::account:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        p->drawEllipse(QPointF(12, 10), 3, 3);
        {
            QPainterPath body;
            body.moveTo(6.5, 18.3);
            body.cubicTo(8, 14.5, 16, 14.5, 17.5, 18.3);
            p->drawPath(body);
        }
        break;
    case Icon::signOut:
        p->drawLine(QPointF(10, 4), QPointF(5.5, 4));
        p->drawLine(QPointF(5.5, 4), QPointF(5.5, 20));
        p->drawLine(QPointF(5.5, 20), QPointF(10, 20));
        p->drawLine(QPointF(10, 12), QPointF(20, 12));
        p->drawLine(QPointF(16, 8), QPointF(20, 12));
        p->drawLine(QPointF(16, 16), QPointF(20, 12));
        break;
    case Icon::forward:
        p->drawLine(QPointF(9, 5.5), QPointF(15.5, 12));
        p->drawLine(QPointF(15.5, 12), QPointF(9, 18.5));
        break;
    case Icon::close:
        p->drawLine(QPointF(6, 6), QPointF(18, 18));
        p->drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Icon::pieChart:
        p->drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p->drawLine(QPointF(12, 12), QPointF(12, 3.5));
        p->drawLine(QPointF(12, 12), QPointF(19.4, 16.2));
        break;
    case Icon::photoLibrary:
        p->drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        p->drawLine(QPointF(3, 7), QPointF(3, 19));
        p->drawLine(QPointF(3, 21), QPointF(17, 21));
        {
            QPainterPath hills;
            hills.moveTo(8.5, 15);
            hills.lineTo(12, 10.5);
            hills.lineTo(14.5, 13.5);
            hills.lineTo(16.5, 11.5);
            hills.lineTo(19.5, 15);
            p->drawPath(hills);
        }
        break;
    case Icon::calendar:
        p->drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        p->drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p->drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p->drawLine(QPointF(16, 3), QPointF(16, 6.5));
        p.fill();
        // Six filled dots in three columns and two rows below the header line.
        for (double x : {8.0, 12.0, 16.0})
            for (double y : {13.0, 16.5})
                p->drawEllipse(QPointF(x, y), 1, 1);
        break;
    case Icon::switchView:
        p->drawLine(QPointF(4, 8), QPointF(19, 8));
        p->drawLine(QPointF(15.5, 4.5), QPointF(19, 8));
        p->drawLine(QPointF(15.5, 11.5), QPointF(19, 8));
        p->drawLine(QPointF(20, 16), QPointF(5, 16));
        p->drawLine(QPointF(8.5, 12.5), QPointF(5, 16));
        p->drawLine(QPointF(8.5, 19.5), QPointF(5, 16));
        break;
    case Icon::systemUpdate:
        p->drawRoundedRect(QRectF(6, 2.5, 12, 19), 2.5, 2.5);
        p->drawLine(QPointF(12, 7.5), QPointF(12, 14.5));
        p->drawLine(QPointF(9.2, 11.8), QPointF(12, 14.5));
        p->drawLine(QPointF(14.8, 11.8), QPointF(12, 14.5));
        p->drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    case Icon::personAdd:
        p->drawEllipse(QPointF(10, 8), 3.6, 3.6);
        {
            QPainterPath body;
            body.moveTo(3, 20.5);
            body.cubicTo(3, 15, 17, 15, 17, 20.5);
            p->drawPath(body);
        }
        p->drawLine(QPointF(19.5, 6), QPointF(19.5, 12));
        p->drawLine(QPointF(16.5, 9), QPointF(22.5, 9));
        break;
    case Icon::download:
        p->drawLine(QPointF(12, 4), QPointF(12, 15));
        p->drawLine(QPointF(7.5, 10.5), QPointF(12, 15));
        p->drawLine(QPointF(16.5, 10.5), QPointF(12, 15));
        p->drawLine(QPointF(4.5, 19.5), QPointF(19.5, 19.5));
        break;
    case Icon::newRelease: {
        // A twelve-pointed seal with an exclamation mark.
        QPainterPath seal;
        // There are 24 vertices 15 degrees apart, starting straight up at a = -pi/2. Even i sit at
        // radius 9.5 and odd i at 7.2, which gives twelve outer points. For example, i = 0 gives
        // (12, 2.5), and i = 1 lies 7.2 out at -75 degrees, near (13.9, 5.0).
        for (int i = 0; i < 24; ++i) {
            const double a = i * std::numbers::pi / 12 - std::numbers::pi / 2;
            const double r = i % 2 ? 7.2 : 9.5;
            const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
            if (i == 0)
                seal.moveTo(pt);
            else
                seal.lineTo(pt);
        }
        seal.closeSubpath();
        p->drawPath(seal);
        p->drawLine(QPointF(12, 8), QPointF(12, 12.8));
        p.fill();
        p->drawEllipse(QPointF(12, 15.8), 1.1, 1.1);
        break;
    }
    case Icon::addCircle:
        p->drawEllipse(QPointF(12, 12), 9, 9);
        p->drawLine(QPointF(12, 8), QPointF(12, 16));
        p->drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case Icon::phone:
        p->drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        p->drawLine(QPointF(10.5, 18.3), QPointF(13.5, 18.3));
        break;
    case Icon::moreDots:
        // Fill from the start, since all three dots are solid discs.
        p.fill();
        for (double y : {5.5, 12.0, 18.5})
            p->drawEllipse(QPointF(12, y), 1.9, 1.9);
        break;
    case Icon::share:
        p->drawEllipse(QPointF(17.5, 5.5), 2.7, 2.7);
        p->drawEllipse(QPointF(6.5, 12), 2.7, 2.7);
        p->drawEllipse(QPointF(17.5, 18.5), 2.7, 2.7);
        p->drawLine(QPointF(8.9, 10.6), QPointF(15.1, 6.9));
        p->drawLine(QPointF(8.9, 13.4), QPointF(15.1, 17.1));
        break;
    case Icon::laptop:
        p->drawRoundedRect(QRectF(5, 5, 14, 10.5), 1.5, 1.5);
        p->drawLine(QPointF(2.5, 19), QPointF(21.5, 19));
        break;
    }
}

// Paints the same logical size-by-size box at scales 1 and 2. With devicePixelRatio set, the
// painter keeps working in logical units, so size 18 gives 18 and 36 pixel images, and QIcon picks
// one by screen scale.
QIcon makeIcon(Icon icon, const QColor& color, int size)
{
    QIcon out;
    for (int scale : {1, 2}) {
        QPixmap pm(size * scale, size * scale);
        pm.setDevicePixelRatio(scale);
        // A new QPixmap holds undefined pixels, so it is cleared to transparent before painting.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintIcon(p, icon, QRectF(0, 0, size, size), color);
        // Painting is ended before the pixmap is handed to the icon.
        p.end();
        out.addPixmap(pm);
    }
    return out;
}

IconView::IconView(Icon icon, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color), size_(size)
{
    // The fixed size equals the icon box, so paintIcon fills the whole widget.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintIcon(p, icon_, rect(), color_);
}

IconTile::IconTile(Icon icon, int size, int iconSize, double radius, Fill fill, const QColor& fillColor,
                   const QColor& iconColor, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), iconSize_(iconSize), radius_(radius), fill_(fill),
      fillColor_(fillColor), iconColor_(iconColor)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconTile::setColors(const QColor& fillColor, const QColor& iconColor)
{
    fillColor_ = fillColor;
    iconColor_ = iconColor;
    update();
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The gradient is built over this tile's own rect, so it spans the tile at any size.
    if (fill_ == Fill::accentGradient)
        p.setBrush(accentGradient(QRectF(rect())));
    else
        p.setBrush(fillColor_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    // Centres the icon: size 40 with iconSize 20 puts its box at (10, 10, 20, 20).
    const QRectF iconBox((size_ - iconSize_) / 2.0, (size_ - iconSize_) / 2.0, iconSize_, iconSize_);
    paintIcon(p, icon_, iconBox, iconColor_);
}

IconButton::IconButton(Icon icon, const QColor& color, const QString& toolTip, int size, int iconSize,
                       QWidget* parent)
    : QAbstractButton(parent), icon_(icon), color_(color), size_(size), iconSize_(iconSize)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    // NoFocus means a click leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The wash is painted only while the button is hovered or held; enterEvent and leaveEvent
    // repaint to show and clear it. Held is darker, with alpha 30 against 16.
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, isDown() ? 30 : 16));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Centred on the widget's real size. A 30 px button with an 18 px icon gets a box at (6, 6).
    const QRectF iconBox((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    paintIcon(p, icon_, iconBox, color_);
}

// The base constructor gets an empty tooltip; the one below replaces it.
SidebarToggleButton::SidebarToggleButton(QWidget* parent)
    : IconButton(Icon::sidebar, textColor, QString(), 34, 20, parent)
{
    setObjectName(QStringLiteral("sidebarToggleButton"));
    // Gives the button its tooltip for the shown state straight away.
    setSidebarVisible(true);
}

void SidebarToggleButton::setSidebarVisible(bool visible)
{
    visible_ = visible;
    // The key text is looked up on each call, so the tooltip shows the keys bound to the toggle
    // command at that moment.
    const QString keys = shortcutHint(HomeCommand::toggleSidebar);
    // The tooltip names what the next click does: Hide while visible, Show while hidden.
    const QString tip = (visible ? QStringLiteral("Hide Sidebar (%1)") : QStringLiteral("Show Sidebar (%1)")).arg(keys);
    setToolTip(tip);
    setAccessibleName(tip);
}

namespace {
// sizeHint and paintEvent share these sizes, so the measured layout and the painted one agree.
constexpr int kPillHeight = 32;
constexpr int kPillIcon = 16;
const QColor kAmberFill = QColor::fromRgba(0xFFFEF3C7);
const QColor kAmberBorder = QColor::fromRgba(0xFFF59E0B);
const QColor kAmberText = QColor::fromRgba(0xFF92400E);
} // namespace

ToolbarAction::ToolbarAction(Icon icon, const QString& label, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent), icon_(icon)
{
    setText(label);
    setToolTip(toolTip);
    setAccessibleName(label);
    setAccessibleDescription(toolTip);
    setFont(dovrinFont(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // With a Fixed policy, layouts use sizeHint exactly, and it changes only through setCompact
    // and setLabel.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarAction::setCompact(bool compact)
{
    if (compact_ == compact)
        return;
    compact_ = compact;
    // Compact mode changes sizeHint, so the layout has to query it again.
    updateGeometry();
    update();
}

void ToolbarAction::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    update();
}

// Unlike setCompact, this relayouts even when the label is unchanged.
void ToolbarAction::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize ToolbarAction::sizeHint() const
{
    if (compact_)
        return QSize(kPillHeight + 4, kPillHeight);
    // Full width is 12 px of left padding, the icon, a 6 px gap, the text and 14 px of right
    // padding. A 50 px label gives 12 + 16 + 6 + 50 + 14 = 98 by 32. Compact mode gives 36 by 32.
    return QSize(12 + kPillIcon + 6 + fontMetrics().horizontalAdvance(text()) + 14, kPillHeight);
}

void ToolbarAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels, so it is not smeared across two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = active_ ? kAmberFill : QColor(255, 255, 255, 178);
    QColor border = active_ ? kAmberBorder : QColor(0, 0, 0, 26);
    const QColor ink = active_ ? kAmberText : textColor;
    // Pressed darkens whichever fill applies by a factor of 1.08. Hover darkens the active fill by
    // 1.04 but turns the normal fill into a more opaque white, alpha 235 against 178.
    if (isDown())
        fill = fill.darker(108);
    else if (underMouse())
        fill = active_ ? fill.darker(104) : QColor(255, 255, 255, 235);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A radius of half the height makes both ends fully round.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (compact_) {
        paintIcon(p, icon_, QRectF((width() - kPillIcon) / 2.0, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon),
                  ink);
        return;
    }
    // The icon sits 12 px from the left and the text starts after the 6 px gap, which matches the
    // widths summed in sizeHint.
    paintIcon(p, icon_, QRectF(12, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon), ink);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(12 + kPillIcon + 6, 0, width() - (12 + kPillIcon + 6), height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

// The padding goes into the layout margins, so the child sits inside the painted rounded rect. The
// shadow is a graphics effect on the whole card, shaped by setBox with the same 16 px radius that
// paintEvent uses.
DesktopCard::DesktopCard(QWidget* child, int padding, QWidget* parent) : QWidget(parent), child_(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(child);
    auto* shadow = new BoxShadowEffect(this);
    BoxShadow s;
    s.color = QColor(0, 0, 0, 14);
    s.blurRadius = 18;
    s.offset = QPointF(0, 6);
    shadow->setShadows({s});
    shadow->setBox(QMargins(), BorderRadius::all(16));
    setGraphicsEffect(shadow);
}

// The radius of 16 has to match the shadow's BorderRadius, or the shadow will not follow the
// card's outline.
void DesktopCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBorder, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// These margins and the spacing apply to whatever callers add through row().
FrostedBar::FrostedBar(QWidget* parent, bool lineAtBottom) : QWidget(parent), lineAtBottom_(lineAtBottom)
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 0, 16, 0);
    row_->setSpacing(10);
}

void FrostedBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The layers go bottom to top: the blurred backdrop, a translucent white wash, then the
    // optional 1 px line along the bottom edge.
    backdrop_.paint(p, this, rect(), 15);
    p.fillRect(rect(), QColor(255, 255, 255, 150));
    if (lineAtBottom_)
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 20));
}

// Each look picks a base colour and an icon colour and builds one style sheet. The caller's color
// replaces the accent only in the plain filled and text looks, and the default invalid QColor
// means the accent.
QPushButton* makeButton(const QString& label, ButtonLook look, QWidget* parent, std::optional<Icon> icon,
                        const QColor& color)
{
    auto* b = new QPushButton(label, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(dovrinFont(13, QFont::DemiBold));
    const QColor accent = color.isValid() ? color : accentColor;
    QColor iconColor;
    QString css;
    // Colours go into the style sheet as #AARRGGBB, so alpha survives, as in the text look's hover
    // wash.
    const auto rgb = [](const QColor& c) { return c.name(QColor::HexArgb); };
    switch (look) {
    case ButtonLook::filled:
    case ButtonLook::filledRed:
    case ButtonLook::filledDark: {
        const QColor fill = look == ButtonLook::filledRed ? kDangerRed
                            : look == ButtonLook::filledDark ? textColor
                                                             : accent;
        iconColor = Qt::white;
        css = QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:9px 16px;}"
                             "QPushButton:hover{background:%2;}QPushButton:pressed{background:%3;}")
                  .arg(rgb(fill), rgb(fill.lighter(108)), rgb(fill.darker(110)));
        break;
    }
    case ButtonLook::outlined:
    case ButtonLook::outlinedRed: {
        const QColor ink = look == ButtonLook::outlinedRed ? kDangerRed : textColor;
        const QColor line = look == ButtonLook::outlinedRed ? kDangerRed : QColor::fromRgba(0xFFD1D5DB);
        iconColor = ink;
        // Padding is one pixel less than the filled look's to make room for the 1 px border, so
        // both looks come out the same size.
        css = QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:8px;"
                             "padding:8px 15px;}QPushButton:hover{background:#F9FAFB;}"
                             "QPushButton:pressed{background:#F3F4F6;}")
                  .arg(rgb(ink), rgb(line));
        break;
    }
    case ButtonLook::text:
    case ButtonLook::textRed: {
        const QColor ink = look == ButtonLook::textRed ? kDangerRed : accent;
        iconColor = ink;
        css = QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:8px;"
                             "padding:6px 10px;}QPushButton:hover{background:%2;}")
                  .arg(rgb(ink), rgb(QColor(ink.red(), ink.green(), ink.blue(), 24)));
        break;
    }
    }
    b->setStyleSheet(css);
    // The icon is rendered at 16 px in the look's icon colour, so it matches the button text.
    if (icon) {
        b->setIcon(makeIcon(*icon, iconColor, 16));
        b->setIconSize(QSize(16, 16));
    }
    return b;
}

// Sets the font, and sets the colour through the WindowText role of a copied palette.
QLabel* makeLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(dovrinFont(pixelSize, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

ElidedLabel::ElidedLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                         QWidget* parent)
    : QWidget(parent), text_(text), color_(color)
{
    setFont(dovrinFont(pixelSize, weight));
    // Takes spare width in a layout; minimumSizeHint lets the layout squeeze it to 10 px, where
    // the text is cut with an ellipsis.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString& text)
{
    // The same text returns early, with no relayout or repaint.
    if (text_ == text)
        return;
    text_ = text;
    setAccessibleName(text);
    // The hint depends on the text width, so the layout is told to ask again.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    // Reports the full, unelided width, e.g. 120 px of text asks for 120 by the line height.
    return QSize(fontMetrics().horizontalAdvance(text_), fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(10, fontMetrics().height()); }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_);
    p.setFont(font());
    // Elides to the width at paint time, so a resize needs only a repaint.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

QScrollArea* makeWorkspaceScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // The viewport stops filling its own background, so together with the transparent style sheet
    // the page behind shows through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QVBoxLayout* addCentredColumn(QWidget* page, int maxWidth)
{
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(28, 28, 28, 28);
    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Factor 100 for the column against 1 for each side keeps it centred once it reaches maxWidth.
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    return col;
}

void placeHeaderAndBody(QWidget* header, QWidget* body, QSize size, int headerHeight, int bodyTop)
{
    header->setGeometry(0, 0, size.width(), headerHeight);
    // Clamped so a bodyTop below the bottom edge gives zero height rather than a negative one.
    body->setGeometry(0, bodyTop, size.width(), std::max(0, size.height() - bodyTop));
}

} // namespace dovrin::macos
