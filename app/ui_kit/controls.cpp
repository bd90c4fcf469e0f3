/*
 * Builds the shared pieces of cards and forms. RoundedBox paints its own rounded fill and border,
 * and styledLabel makes plain-text labels coloured through the palette. Three button helpers style
 * QPushButtons with style sheets whose colours css() writes out.
 */
#include "ui_kit/controls.h"

#include "ui_kit/symbols.h"
#include "utils/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace dovrin {

RoundedBox::RoundedBox(const QColor& fill, const QColor& border, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius)
{
    // Qt does not clear the background before paintEvent, so the corners outside the rounded shape
    // show the parent.
    setAttribute(Qt::WA_NoSystemBackground);
}

void RoundedBox::setFill(const QColor& fill)
{
    fill_ = fill;
    update();
}

void RoundedBox::setBorder(const QColor& border)
{
    border_ = border;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half a pixel so a 1 px pen lies on pixel centres. On a 100 x 40 widget
    // the outline runs from 0.5 to 99.5, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An invalid border colour, the constructor's default, draws no outline at all.
    p.setPen(border_.isValid() ? QPen(border_, 1) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    p.drawRoundedRect(box, radius_, radius_);
}

QLabel* styledLabel(const QString& text, double size, QFont::Weight weight, const QColor& color, bool wrap)
{
    auto* l = new QLabel(text);
    // Plain text, so a message containing < or & shows as typed and not as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(dovrinFont(size, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setWordWrap(wrap);
    return l;
}

QLabel* addErrorLine(QHBoxLayout* row)
{
    // Aligned to the top so a message that wraps onto several lines keeps the symbol beside its
    // first line.
    row->addWidget(new SymbolView(Symbol::error, errorTextColor, 18), 0, Qt::AlignTop);
    QLabel* text = styledLabel(QString(), 13, QFont::Medium, errorTextColor, true);
    text->setObjectName(QStringLiteral("errorText"));
    row->addWidget(text, 1);
    return text;
}

namespace {

// Writes #AARRGGBB, which style sheets accept, so alpha survives: opaque white gives #ffffffff.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

} // namespace

void styleFilledButton(QPushButton* button, const QColor& background, const QColor& foreground)
{
    QColor disabled = background;
    // The disabled look is the same fill at 55 % opacity, with the text unchanged.
    disabled.setAlphaF(0.55f);
    // darker(110) divides the colour's value by 1.1, so a value of 220 becomes 200 on hover.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 10px 18px; font-weight: 600; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:disabled { background: %4; color: %2; }")
                              .arg(css(background), css(foreground), css(background.darker(110)), css(disabled)));
}

QPushButton* filledButton(const QString& text, const QIcon& icon, QWidget* parent)
{
    auto* b = new QPushButton(icon, text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    styleFilledButton(b, accentColor, Qt::white);
    return b;
}

QPushButton* outlinedButton(const QString& text, const QIcon& icon, QWidget* parent)
{
    auto* b = new QPushButton(icon, text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid #D1D5DB;"
                                    " border-radius: 10px; padding: 10px 18px; font-weight: 600; }"
                                    "QPushButton:hover { background: #F9FAFB; }"
                                    "QPushButton:disabled { color: #9CA3AF; }")
                         .arg(css(textColor)));
    return b;
}

QPushButton* textButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    // With no valid colour the text is grey. The hover wash reuses the text's red, green and blue
    // at alpha 20 of 255, a faint tint of the same hue.
    const QColor c = color.isValid() ? color : QColor::fromRgba(0xFF4B5563);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                    " border-radius: 8px; padding: 8px 12px; font-weight: 600; }"
                                    "QPushButton:hover { background: %2; }"
                                    "QPushButton:disabled { color: #9CA3AF; }")
                         .arg(css(c), css(QColor(c.red(), c.green(), c.blue(), 20))));
    return b;
}

} // namespace dovrin
