/*
 * Paints the kit's icon buttons: IconButton draws a hover or pressed wash, then the icon centred
 * over it through icons::paint. SidebarToggleButton reuses it, with its tooltip worded from the
 * sidebar's state and its shortcut.
 */
#include "ui_kit/icon_button.h"

#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QPainter>

namespace dovrin::ui_kit {

IconButton::IconButton(Icon icon, const QColor& color, const QString& toolTip, int size, int iconSize,
                       QWidget* parent)
    : HoverButton(parent), icon_(icon), color_(color), size_(size), iconSize_(iconSize)
{
    setToolTip(toolTip);
    // The tooltip doubles as the accessible name, since the button paints no text.
    setAccessibleName(toolTip);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void IconButton::setIcon(Icon icon)
{
    icon_ = icon;
    update();
}

void IconButton::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void IconButton::setWash(Wash wash)
{
    wash_ = wash;
    // The app bars' round buttons are reached with the tab key too.
    setFocusPolicy(wash == Wash::circle ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        // The shade argument is stronger while pressed (30) than while only hovered (16).
        p.setBrush(style::shade(isDown() ? 30 : 16));
        if (wash_ == Wash::circle)
            p.drawEllipse(QRectF(rect()));
        else
            p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Centres the icon: a 30 px button with an 18 px icon puts it at 6, 6.
    const QRectF iconBox((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    icons::paint(p, icon_, iconBox, color_);
}

SidebarToggleButton::SidebarToggleButton(QWidget* parent)
    : IconButton(Icon::sidebar, style::text, QString(), 34, 20, parent)
{
    setObjectName(QStringLiteral("sidebarToggleButton"));
    // The base was given an empty tooltip; this call writes the first real one.
    setSidebarVisible(true);
}

void SidebarToggleButton::setSidebarVisible(bool visible)
{
    visible_ = visible;
    const QString keys = shortcutHint(HomeCommand::toggleSidebar);
    // The tooltip names what a click will do, so it reads "Hide" while the sidebar is visible.
    const QString tip = (visible ? QStringLiteral("Hide Sidebar (%1)") : QStringLiteral("Show Sidebar (%1)")).arg(keys);
    setToolTip(tip);
    setAccessibleName(tip);
}

} // namespace dovrin::ui_kit
