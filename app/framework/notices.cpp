/*
 * Shows one floating message at a time at the bottom centre of a host: the root Navigator above
 * the given widget, or that widget's window when there is none. Each notice is a child widget of
 * the host; it watches the host's resizes to place itself again, paints a rounded background under
 * a drop shadow, and dismisses itself after its duration. The live notice is found by scanning the
 * host's children for the marker object name, which dismiss() clears first, so a notice awaiting
 * deletion no longer counts. show() dismisses the live notice before creating the next.
 */
#include "framework/notices.h"

#include "framework/navigator.h"
#include "framework/painting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace dovrin {

namespace {

constexpr int kSideMargin = 15;
constexpr int kBottomMargin = 10;
constexpr double kRadius = 4;

// Object name marking the live notice: liveNotice() matches it and dismiss() clears it.
const char* const kLiveNotice = "dovrinNotice";

class NoticeWidget : public QWidget {
public:
    NoticeWidget(QWidget* host, NoticeOptions options) : QWidget(host), host_(host), options_(std::move(options))
    {
        setObjectName(QLatin1String(kLiveNotice));
        setProperty("_dovrinNoticeHost", true);
        setAttribute(Qt::WA_NoSystemBackground);
        // The look's notice colours come with the theme's palette: its tool tip colours.
        if (!options_.background.isValid())
            options_.background = QApplication::palette().color(QPalette::ToolTipBase);
        if (!options_.foreground.isValid())
            options_.foreground = QApplication::palette().color(QPalette::ToolTipText);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 14);
        if (options_.content) {
            // The layout reparents the given content to the notice, which owns and deletes it from
            // here on.
            content_ = options_.content;
            layout->addWidget(content_);
        } else {
            auto* label = new QLabel(options_.text, this);
            label->setWordWrap(true);
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, options_.foreground);
            label->setPalette(pal);
            layout->addWidget(label);
            content_ = label;
        }
        setAccessibleName(text());

        dropShadow(this, shadowTint(60), 8, QPointF(0, 3), BorderRadius::all(kRadius));

        // The filter lets place() follow the host's resizes and layout requests for as long as the
        // notice lives.
        host_->installEventFilter(this);
        place();
        show();
        raise();
        // A duration of 0 or less keeps the notice until hideCurrent() or the next show() replaces
        // it.
        if (options_.durationMs > 0)
            QTimer::singleShot(options_.durationMs, this, [this] { dismiss(); });
    }

    QString text() const
    {
        // Custom content with an empty text is the only case read from its children: label and
        // button texts in findChildren order, joined by spaces.
        if (!options_.text.isEmpty() || !content_ || qobject_cast<QLabel*>(content_.data()))
            return options_.text;
        QStringList parts;
        for (QWidget* w : content_->findChildren<QWidget*>()) {
            if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
                parts << l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty())
                parts << b->text();
        }
        return parts.join(QLatin1Char(' '));
    }

    // Leaves at once; deleted later, since this may run inside one of its own buttons.
    void dismiss()
    {
        // An empty name means dismiss() has run already (say the timer fires after a button closed
        // it), so a second call does nothing.
        if (objectName().isEmpty())
            return;
        setObjectName(QString());
        hide();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == host_ && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
            place();
        // Returning false lets the host handle its own resize and layout events as usual.
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedRectPath(rect(), BorderRadius::all(kRadius)), options_.background);
    }

private:
    // The width the notice's content asks for on one line. A wrapping label's own size
    // hint is a guess at a pleasant paragraph (a quarter of 80 characters for a short
    // text), which would break a path into many short lines.
    int naturalWidth() const
    {
        const QMargins m = layout()->contentsMargins();
        if (auto* label = qobject_cast<QLabel*>(content_.data())) {
            const QSize text = label->fontMetrics().size(0, label->text());
            // The text's width laid out on one line (no wrap flags), plus the layout's left and
            // right margins and one pixel.
            return m.left() + m.right() + text.width() + 1;
        }
        return sizeHint().width();
    }

    void place()
    {
        if (!host_)
            return;
        const int avail = std::max(0, host_->width() - 2 * kSideMargin);
        // Example: a host 400 wide leaves avail = 400 - 2*15 = 370; a set width of 220 stays 220,
        // and a text wanting 600 is cut to 370 and wraps.
        int w = options_.width > 0 ? std::min(options_.width, avail) : std::min(naturalWidth(), avail);
        w = std::max(w, 0);
        // With a wrapping label the height follows the chosen width, so a narrowed text grows
        // taller; a non-positive result falls back to the size hint.
        int h = hasHeightForWidth() ? heightForWidth(w) : sizeHint().height();
        if (h <= 0)
            h = sizeHint().height();
        // Centred across, bottom edge 10 above the host's: host 400x300, w 220, h 48 gives x = 90,
        // y = 242.
        setGeometry((host_->width() - w) / 2, host_->height() - kBottomMargin - h, w, h);
    }

    QPointer<QWidget> host_;
    NoticeOptions options_;
    QPointer<QWidget> content_;
};

// Null context gives no host, and show() then deletes any custom content.
QWidget* hostFor(const QWidget* context)
{
    if (!context)
        return nullptr;
    if (Navigator* nav = Navigator::rootOf(context))
        return nav;
    return const_cast<QWidget*>(context->window());
}

NoticeWidget* liveNotice(const QWidget* context)
{
    QWidget* host = hostFor(context);
    if (!host)
        return nullptr;
    for (QObject* c : host->children())
        if (auto* n = dynamic_cast<NoticeWidget*>(c); n && n->objectName() == QLatin1String(kLiveNotice))
            return n;
    return nullptr;
}

} // namespace

void Notices::show(QWidget* context, NoticeOptions options)
{
    QWidget* host = hostFor(context);
    if (!host) {
        // With no host nothing would own the custom content, so it is deleted here.
        delete options.content;
        return;
    }
    // Dismissing first keeps at most one live notice per host.
    hideCurrent(context);
    // Owned by its host through the parent; dismiss() deletes it later.
    new NoticeWidget(host, std::move(options));
}

void Notices::show(QWidget* context, const QString& text, int durationMs)
{
    NoticeOptions o;
    o.text = text;
    o.durationMs = durationMs;
    show(context, std::move(o));
}

void Notices::hideCurrent(QWidget* context)
{
    if (auto* n = liveNotice(context))
        n->dismiss();
}

QString Notices::currentText(const QWidget* context)
{
    auto* n = liveNotice(context);
    return n ? n->text() : QString();
}

QWidget* Notices::current(const QWidget* context) { return liveNotice(context); }

} // namespace dovrin
