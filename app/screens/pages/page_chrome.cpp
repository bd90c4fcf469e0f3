/*
 * Implements three shared pieces: text that stops at two lines, a stack of views that cross-fades,
 * and OK dialogs. TwoLineText works out its lines for a given width with QTextLayout. Painting,
 * heightForWidth and shownLines all use that one computation, so the measured size always matches
 * what is drawn. FadingViews keeps every child at its own full size. When the current view changes
 * while it is shown, it lays a Fade overlay on top: the overlay paints a snapshot of the old view
 * fading out while an opacity effect brings the new view in. The dialog helpers build a card with
 * pageDialogCard and show it through showDialog, with an OK button that closes it.
 */
#include "screens/pages/page_chrome.h"

#include "framework/navigator.h"
#include "library/page_alerts.h"
#include "ui_kit/buttons.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dovrin::pages {

// ---------------------------------------------------------------------------------------
// TwoLineText

TwoLineText::TwoLineText(double pixelSize, const QColor& color, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), color_(color), alignment_(alignment)
{
    // The size policy turns on height-for-width, so layouts call heightForWidth, and the widget
    // grows from one line to two as the width shrinks.
    setFont(dovrinFont(pixelSize));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TwoLineText::setText(const QString& text)
{
    // Setting the same text again returns early, with no geometry update and no repaint.
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    // updateGeometry is needed because new text can change the line count, and so the height.
    updateGeometry();
    update();
}

QStringList TwoLineText::linesFor(int width) const
{
    QStringList out;
    // Empty text or a width of zero or less gives no lines; heightForWidth still reserves one line
    // for this case.
    if (text_.isEmpty() || width <= 0)
        return out;
    // Line breaks in the text end a line as wrapping does.
    QString flat = text_;
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font());
    QTextOption option;
    // Word-boundary-or-anywhere wrapping breaks a word wider than the width in the middle, instead
    // of letting it overflow the first line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Only the first line is laid out here; restStart is the index where the text for the second
    // line begins.
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    const int restStart = first.textStart() + first.textLength();
    QString firstText = flat.mid(first.textStart(), first.textLength());
    layout.endLayout();
    // tidy strips the separators and trailing spaces that a break leaves behind, so they do not
    // shift right or centred alignment.
    const auto tidy = [](QString s) {
        s.remove(QChar::LineSeparator);
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    };
    out << tidy(firstText);
    // When the whole text fits on the first line, a single line is returned.
    if (restStart >= flat.size())
        return out;

    // The second line holds the rest, cut with an ellipsis when more is left.
    const QFontMetricsF fm(font());
    const QString rest = flat.mid(restStart);
    // The second line only takes text up to the next forced break; anything after that break is
    // not shown.
    const qsizetype sep = rest.indexOf(QChar::LineSeparator);
    const QString second = sep < 0 ? rest : rest.left(sep);
    QString shown = fm.elidedText(second, Qt::ElideRight, width);
    // When a forced break hides more text but the second line fitted unelided, an ellipsis is
    // added and the line is elided again. Example: "a\nb\nc" at a wide width gives rest "b␤c" and
    // sep 1; shown equals "b", so it becomes "b…". With "a\nb\n", sep is rest.size() - 1 and no
    // ellipsis is added.
    if (sep >= 0 && sep < rest.size() - 1 && shown == second)
        shown = fm.elidedText(tidy(second) + QChar(0x2026), Qt::ElideRight, width);
    out << tidy(shown);
    return out;
}

QStringList TwoLineText::shownLines() const { return linesFor(width()); }

int TwoLineText::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    // At least one line, so a widget with empty text still keeps one line's height.
    const int lines = std::max<int>(1, int(linesFor(width).size()));
    return lines * fm.lineSpacing();
}

QSize TwoLineText::sizeHint() const
{
    const QFontMetrics fm(font());
    // The hint is the single-line advance plus 2, capped at 360 and floored at 40. For example,
    // 500 px of text hints 360 wide, with the height needed at 360.
    const int w = std::min(360, fm.horizontalAdvance(text_) + 2);
    return QSize(std::max(w, 40), heightForWidth(std::max(w, 40)));
}

QSize TwoLineText::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(40, fm.lineSpacing());
}

void TwoLineText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(color_);
    p.setFont(font());
    const QFontMetrics fm(font());
    int y = 0;
    for (const QString& line : linesFor(width())) {
        // Only the horizontal part of the alignment is used; each line is centred vertically in
        // its own lineSpacing-high strip.
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                   line);
        y += fm.lineSpacing();
    }
}

// ---------------------------------------------------------------------------------------
// FadingViews

class FadingViews::Fade : public QWidget {
public:
    // The overlay is a child of the owner and covers it; being transparent for mouse events lets
    // clicks reach the new view underneath.
    Fade(FadingViews* owner, QWidget* from, QWidget* to) : QWidget(owner), to_(to)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The snapshot is taken here, before setCurrent hides the old view.
        old_ = from->grab();
        setGeometry(owner->rect());
        show();
        // The effect is parented to the new view and starts at opacity 0, so the new view begins
        // invisible.
        effect_ = new QGraphicsOpacityEffect(to);
        effect_->setOpacity(0);
        to->setGraphicsEffect(effect_);
        animation_.setDuration(kFadeMs);
        animation_.setStartValue(0.0);
        animation_.setEndValue(1.0);
        // On each step the new view's opacity follows OutCubic of t, and the repaint draws the old
        // snapshot at InCubic of 1 − t.
        QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            t_ = v.toDouble();
            if (effect_)
                effect_->setOpacity(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t_));
            update();
        });
        // When the animation finishes, the owner's endFade hides this overlay and schedules its
        // deletion.
        QObject::connect(&animation_, &QVariantAnimation::finished, owner, [owner] { owner->endFade(); });
        animation_.start();
    }
    ~Fade() override
    {
        // The effect is removed only if it is still the one installed here, which leaves the new
        // view fully opaque and keeps any later effect in place.
        if (to_ && effect_ && to_->graphicsEffect() == effect_)
            to_->setGraphicsEffect(nullptr);  // deletes the effect
    }
    bool running() const { return animation_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(QEasingCurve(QEasingCurve::InCubic).valueForProgress(1.0 - t_));
        p.drawPixmap(0, 0, old_);
    }

private:
    QPointer<QWidget> to_;
    QPointer<QGraphicsOpacityEffect> effect_;
    QPixmap old_;
    QVariantAnimation animation_;
    double t_ = 0;
};

FadingViews::FadingViews(QWidget* parent) : QWidget(parent) {}

FadingViews::~FadingViews() { endFade(); }

int FadingViews::addView(QWidget* view)
{
    // The view is reparented, sized to this widget and hidden until setCurrent picks it; the
    // return value is its index in views_.
    view->setParent(this);
    view->setGeometry(rect());
    view->hide();
    views_.emplace_back(view);
    return int(views_.size()) - 1;
}

bool FadingViews::isFading() const { return fade_ && fade_->running(); }

void FadingViews::setCurrent(QWidget* view)
{
    if (view == current_)
        return;
    // Any fade in progress ends before the change, so at most one overlay exists.
    endFade();
    QWidget* old = current_;
    current_ = view;
    if (!view)
        return;
    view->setGeometry(rect());
    // A fade runs only when there was an old view, this widget is visible with a non-empty size,
    // and animations are enabled; otherwise the swap is instant.
    if (old && isVisible() && !size().isEmpty() && Navigator::animationsEnabled()) {
        fade_ = new Fade(this, old, view);
        old->hide();
        view->show();
        // The overlay is raised above the new view so the old snapshot paints over it.
        fade_->raise();
        return;
    }
    if (old)
        old->hide();
    view->show();
}

void FadingViews::endFade()
{
    // Often called from the fade's own animation: let it finish its signal first.
    if (Fade* f = std::exchange(fade_, nullptr)) {
        f->hide();
        f->deleteLater();
    }
}

void FadingViews::resizeEvent(QResizeEvent*)
{
    // Views deleted elsewhere read as null through QPointer and are skipped.
    for (auto& v : views_)
        if (v)
            v->setGeometry(rect());
    if (fade_)
        fade_->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------
// Dialogs

QWidget* pageDialogCard(const QString& title, const QColor& titleColor, QWidget* content,
                        const std::vector<QAbstractButton*>& buttons, const QString& name)
{
    // The card is a column spaced 16 apart: the title (only when non-empty), then the content,
    // then the buttons pushed to the trailing end by a stretch.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (!title.isEmpty()) {
        auto* t = ui_kit::wrappedLabel(title, 19, QFont::Bold, titleColor);
        t->setObjectName(QStringLiteral("dialogTitle"));
        column->addWidget(t);
    }
    column->addWidget(content);
    if (!buttons.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        for (auto* b : buttons)
            row->addWidget(b);
        column->addLayout(row);
    }
    auto* card = new ui_kit::DesktopCard(body, 24);
    card->setObjectName(name);
    return card;
}

namespace {

QLabel* messageLabel(const QString& message)
{
    auto* m = ui_kit::wrappedLabel(message, ui_kit::style::messageStyle);
    m->setObjectName(QStringLiteral("dialogMessage"));
    // The message can be selected with the mouse, so it can be copied.
    m->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return m;
}

Route* showOkDialog(QWidget* context, const QString& title, const QColor& titleColor, const QString& message,
                    const QColor& okColor, const QString& name)
{
    auto* ok = ui_kit::makeButton(QStringLiteral("OK"), ui_kit::ButtonLook::text, nullptr, {}, okColor);
    ok->setObjectName(QStringLiteral("dialogOk"));
    QWidget* card = pageDialogCard(title, titleColor, messageLabel(message), {ok}, name);
    // OK closes the dialog through the navigator; the answer callback passed to showDialog ignores
    // the result.
    QObject::connect(ok, &QAbstractButton::clicked, card, [card] { Navigator::closeDialogOf(card); });
    return showDialog(context, card, ui_kit::dialogOptions(name, title, QSize(460, 0)), [](const QVariant&) {});
}

} // namespace

Route* showPageErrorDialog(QWidget* context, const QString& message)
{
    return showOkDialog(context, QString::fromUtf16(library::kErrorTitle), ui_kit::style::text, message, ui_kit::style::accent,
                        QStringLiteral("pageErrorDialog"));
}

Route* showPageNotZipDialog(QWidget* context, const QString& fileName)
{
    // The dialog's title and message both come from the library's alert text for this file name.
    const library::AlertText alert = library::pageUserFriendlyErrorAlert(fileName);
    return showOkDialog(context, alert.title, kNotZipTitleColor, alert.message, ui_kit::style::accent,
                        QStringLiteral("pageNotZipDialog"));
}

} // namespace dovrin::pages
