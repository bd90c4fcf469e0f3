/*
 * Builds the screens' text labels. Each makeLabel overload ends in the font-and-colour one, which
 * creates a plain-text QLabel and colours it through its palette. The wrappedLabel and TextStyle
 * overloads only turn on word wrap or unpack the look's fields first. ElidedLabel is a painted
 * widget that holds its own text and colour and trims the text to its width at each paint.
 */
#include "ui_kit/labels.h"

#include "ui_kit/icons.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace dovrin::ui_kit {

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    // Copies the label's palette and changes only the WindowText role, so every other role keeps
    // what the label inherited.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QLabel* makeLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    return makeLabel(text, dovrinFont(pixelSize, weight), color, parent);
}

QLabel* wrappedLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    QLabel* l = makeLabel(text, pixelSize, weight, color, parent);
    l->setWordWrap(true);
    return l;
}

QLabel* makeLabel(const QString& text, const style::TextStyle& look, QWidget* parent)
{
    return makeLabel(text, look.pixelSize, look.weight, look.color, parent);
}

QLabel* wrappedLabel(const QString& text, const style::TextStyle& look, QWidget* parent)
{
    return wrappedLabel(text, look.pixelSize, look.weight, look.color, parent);
}

QLabel* addErrorLine(QHBoxLayout* row)
{
    // AlignTop keeps the 18 px icon beside the first line when the message wraps over several
    // lines. Stretch 0 keeps the icon at its own width.
    row->addWidget(new IconView(Icon::error, style::errorText, 18), 0, Qt::AlignTop);
    // Starts empty; callers put the message into the returned label. The stretch of 1 below gives
    // the text all the row's spare width.
    QLabel* text = wrappedLabel(QString(), 13, QFont::Medium, style::errorText);
    text->setObjectName(QStringLiteral("errorText"));
    row->addWidget(text, 1);
    return text;
}

ElidedLabel::ElidedLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                         QWidget* parent)
    : QWidget(parent), text_(text), color_(color)
{
    setFont(dovrinFont(pixelSize, weight));
    // Expanding lets layouts give it any spare width, and minimumSizeHint lets them shrink it down
    // to 10 px. Below its full width, paintEvent elides the text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Mouse events go through to the widget underneath, so a clickable row that holds this label
    // still gets the clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    setAccessibleName(text);
    // sizeHint follows the text's width, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text_), fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(10, fontMetrics().height()); }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_);
    p.setFont(font());
    // Elides to the current width at each paint, so no elided copy is kept. Text that fits is
    // drawn whole.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

} // namespace dovrin::ui_kit
