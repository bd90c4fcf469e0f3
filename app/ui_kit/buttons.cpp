/*
 * Builds the kit's push buttons and its toolbar pills. makeButton maps each ButtonLook to a
 * stylesheet made from the shared style colours and picks an icon colour matching the text. The
 * three large looks take 18-pixel icons; the rest take a 13-point demibold font and 16-pixel
 * icons. ToolbarAction paints itself: a rounded pill whose fill follows its active, pressed and
 * hover states. It shows icon and label when there is room, and only the centred icon when compact
 * or too narrow.
 */
#include "ui_kit/buttons.h"

#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QPainter>

namespace dovrin::ui_kit {

namespace {

using style::css;

// The same colour at a new alpha, used for hover washes; wash(ink, 24) is ink at about 9% opacity.
QColor wash(const QColor& c, int alpha) { return QColor(c.red(), c.green(), c.blue(), alpha); }

QPushButton* newButton(const QString& text, const QIcon& icon, QWidget* parent)
{
    auto* b = new QPushButton(icon, text, parent);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// A valid color replaces style::accent wherever a look uses the accent (filled, text, largeFilled)
// and style::secondary for largeText; the red, dark and outlined looks ignore it.
QPushButton* makeButton(const QString& label, ButtonLook look, QWidget* parent, const ButtonIcon& icon,
                        const QColor& color)
{
    auto* b = newButton(label, QIcon(), parent);
    const QColor accent = color.isValid() ? color : style::accent;
    QColor iconColor;
    int iconSize = 16;
    QString sheet;
    switch (look) {
    case ButtonLook::filled:
    case ButtonLook::filledRed:
    case ButtonLook::filledDark: {
        const QColor fill = look == ButtonLook::filledRed ? style::danger
                            : look == ButtonLook::filledDark ? style::text
                                                             : accent;
        iconColor = Qt::white;
        // Hover lightens the fill by 8% and pressing darkens it by 10%, so every state keeps the
        // fill's hue.
        sheet = QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:9px 16px;}"
                               "QPushButton:hover{background:%2;}QPushButton:pressed{background:%3;}")
                    .arg(css(fill), css(fill.lighter(108)), css(fill.darker(110)));
        break;
    }
    case ButtonLook::outlined:
    case ButtonLook::outlinedRed: {
        const QColor ink = look == ButtonLook::outlinedRed ? style::danger : style::text;
        const QColor line = look == ButtonLook::outlinedRed ? style::danger : style::controlBorder;
        iconColor = ink;
        // Padding is one pixel less on each side than the filled looks, so the 1px border leaves
        // both the same size.
        sheet = QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:8px;"
                               "padding:8px 15px;}QPushButton:hover{background:%3;}"
                               "QPushButton:pressed{background:%4;}")
                    .arg(css(ink), css(line), css(style::subtleSurface), css(style::page));
        break;
    }
    case ButtonLook::text:
    case ButtonLook::textRed: {
        const QColor ink = look == ButtonLook::textRed ? style::danger : accent;
        iconColor = ink;
        sheet = QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:8px;"
                               "padding:6px 10px;}QPushButton:hover{background:%2;}")
                    .arg(css(ink), css(wash(ink, 24)));
        break;
    }
    case ButtonLook::largeFilled: {
        // Disabled keeps the accent at 55% opacity with white text instead of switching to grey.
        QColor disabled = accent;
        disabled.setAlphaF(0.55f);
        iconColor = Qt::white;
        sheet = QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                               " padding: 10px 18px; font-weight: 600; }"
                               "QPushButton:hover { background: %3; }"
                               "QPushButton:disabled { background: %4; color: %2; }")
                    .arg(css(accent), css(Qt::white), css(accent.darker(110)), css(disabled));
        break;
    }
    case ButtonLook::largeOutlined:
        iconColor = style::text;
        sheet = QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                               " border-radius: 10px; padding: 10px 18px; font-weight: 600; }"
                               "QPushButton:hover { background: %3; }"
                               "QPushButton:disabled { color: %4; }")
                    .arg(css(style::text), css(style::controlBorder), css(style::subtleSurface), css(style::faint));
        break;
    case ButtonLook::largeText: {
        // With no color given, largeText falls back to style::secondary, not the accent.
        const QColor ink = color.isValid() ? color : style::secondary;
        iconColor = ink;
        b->setFlat(true);
        sheet = QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                               " border-radius: 8px; padding: 8px 12px; font-weight: 600; }"
                               "QPushButton:hover { background: %2; }"
                               "QPushButton:disabled { color: %3; }")
                    .arg(css(ink), css(wash(ink, 20)), css(style::faint));
        break;
    }
    }
    // Large looks set their icon size before any icon is set, except largeText, and keep the
    // style's font. Small looks get the demibold font and set their icon size only when an own
    // Icon is drawn.
    const bool large =
        look == ButtonLook::largeFilled || look == ButtonLook::largeOutlined || look == ButtonLook::largeText;
    if (large) {
        iconSize = 18;
        // A flat text keeps the style's icon box.
        if (look != ButtonLook::largeText)
            b->setIconSize(QSize(iconSize, iconSize));
    } else {
        b->setFont(dovrinFont(13, QFont::DemiBold));
    }
    b->setStyleSheet(sheet);
    // An Icon is rendered in iconColor to match the text; a ready QIcon is used as given, with no
    // recolouring or resizing; otherwise the button has no icon.
    if (const Icon* own = std::get_if<Icon>(&icon)) {
        b->setIcon(icons::icon(*own, iconColor, iconSize));
        if (!large)
            b->setIconSize(QSize(iconSize, iconSize));
    } else if (const QIcon* made = std::get_if<QIcon>(&icon)) {
        b->setIcon(*made);
    }
    return b;
}

namespace {
// The pill is 32 pixels high with a 16-pixel icon; a compact pill is 36 wide.
constexpr int kPillHeight = 32;
constexpr int kPillIcon = 16;
} // namespace

// Focus never lands on the pill and the Fixed policy makes layouts use sizeHint; the label doubles
// as the accessible name and the tool tip as the description.
ToolbarAction::ToolbarAction(Icon icon, const QString& label, const QString& toolTip, QWidget* parent)
    : HoverButton(parent), icon_(icon)
{
    setText(label);
    setToolTip(toolTip);
    setAccessibleName(label);
    setAccessibleDescription(toolTip);
    setFont(dovrinFont(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarAction::setCompact(bool compact)
{
    if (compact_ == compact)
        return;
    compact_ = compact;
    // The size hint depends on compact_, so the layout is told to recompute before the repaint.
    updateGeometry();
    update();
}

void ToolbarAction::setActive(bool active)
{
    if (active_ == active)
        return;
    // Only a repaint: the active state changes colours, not size.
    active_ = active;
    update();
}

void ToolbarAction::setLabel(const QString& label)
{
    setText(label);
    setAccessibleName(label);
    // Unlike the setters above, there is no early return; the label's width feeds sizeHint, so the
    // layout always recomputes.
    updateGeometry();
    update();
}

int ToolbarAction::labelledWidth() const
{
    // Left padding 12, icon 16, gap 6, text, right padding 14: a label 40 pixels wide gives 88.
    return 12 + kPillIcon + 6 + fontMetrics().horizontalAdvance(text()) + 14;
}

QSize ToolbarAction::sizeHint() const
{
    if (compact_)
        return QSize(kPillHeight + 4, kPillHeight);
    return QSize(labelledWidth(), kPillHeight);
}

void ToolbarAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel border falls on whole pixels and is not clipped at the
    // edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Inactive pills use a translucent glass fill. Pressing darkens whichever fill is current;
    // hover darkens the active fill slightly or raises the glass alpha to 235.
    QColor fill = active_ ? style::activeFill : style::glass(178);
    QColor border = active_ ? style::activeBorder : style::shade(26);
    const QColor ink = active_ ? style::activeText : style::text;
    if (isDown())
        fill = fill.darker(108);
    else if (underMouse())
        fill = active_ ? fill.darker(104) : style::glass(235);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // A label is shown whole or not at all: a pill squeezed below it shows its icon.
    if (compact_ || width() < labelledWidth()) {
        icons::paint(p, icon_, QRectF((width() - kPillIcon) / 2.0, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon),
                     ink);
        return;
    }
    // Matches labelledWidth: the icon at x 12 and the text from x 34 to the right edge, both
    // vertically centred.
    icons::paint(p, icon_, QRectF(12, (height() - kPillIcon) / 2.0, kPillIcon, kPillIcon), ink);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(12 + kPillIcon + 6, 0, width() - (12 + kPillIcon + 6), height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace dovrin::ui_kit
