/*
 * Builds the white card that the image, video and PDF viewers share and ties it to a dialog route.
 * The constructor lays out the header row: kind icon, elided title, three pills and the close
 * button. A subclass then adds its body, and an optional bar below it, through setBody.
 * heightForWidth and sizeHint add the card's padding and header to bodyHeightForWidth, so the
 * route can size the card. present pushes the card on the root navigator and links the route's
 * removal to routeLeft. routeLeft runs once: it drops the token that in-flight saves check, calls
 * the subclass's dispose, then emits viewerClosed.
 */
#include "components/chat_viewer/media/media_lightbox.h"

#include "framework/notices.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/style.h"
#include "utils/ad_helper.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dovrin {
namespace {

constexpr int kCardRadius = 20;
// The order is left, top, right, bottom: heightForWidth subtracts 20 + 20 from the width for the
// body and adds 16 + 20 to the height.
constexpr QMargins kCardPadding{20, 16, 20, 20};
constexpr int kHeaderHeight = 36;
constexpr int kHeaderSpacing = 14;
// Sigma of the blur over everything behind the viewer.
constexpr double kBackdropBlur = 12;
constexpr int kSavedNoticeMs = 3000;
constexpr int kErrorNoticeWidth = 360;
constexpr int kErrorNoticeMs = 4000;

// The return after the switch covers a value outside the three listed kinds, which also gets the
// picture icon.
ui_kit::Icon headerGlyph(media_viewer::ViewerKind kind)
{
    switch (kind) {
    case media_viewer::ViewerKind::Image: return ui_kit::Icon::picture;
    case media_viewer::ViewerKind::Video: return ui_kit::Icon::videoCamera;
    case media_viewer::ViewerKind::Pdf: return ui_kit::Icon::pdfDocument;
    }
    return ui_kit::Icon::picture;
}

// PDF gets the PDF colour; image and video share the accent colour.
QColor headerGlyphColor(media_viewer::ViewerKind kind)
{
    return kind == media_viewer::ViewerKind::Pdf ? ui_kit::style::pdf : ui_kit::style::accent;
}

} // namespace

MediaLightbox::MediaLightbox(media_viewer::ViewerKind kind, QString filePath, QWidget* parent)
    : QWidget(parent), kind_(kind), filePath_(std::move(filePath))
{
    const auto& texts = media_viewer::viewerTexts(kind_);
    // A child of the card, so it also goes when the card is deleted; routeLeft deletes it earlier,
    // and the QPointer then reads null.
    shownToken_ = new QObject(this);
    setObjectName(QStringLiteral("mediaLightboxCard"));
    // paintEvent draws the rounded card itself, so the area outside the rounded corners is left
    // unfilled.
    setAttribute(Qt::WA_NoSystemBackground);
    // The card holds the keyboard focus and none of its controls takes it from it, so
    // the viewer's keys reach the card whatever was clicked last (a focused pill would
    // take Space as another press and the arrows as focus moves), and Esc travels on
    // to the route.
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set in the policy, layouts ask heightForWidth instead of taking
    // sizeHint's height as fixed.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(kCardPadding);
    layout_->setSpacing(kHeaderSpacing);

    header_ = new QWidget(this);
    header_->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ui_kit::IconView(headerGlyph(kind_), headerGlyphColor(kind_), 22, header_));
    row->addSpacing(4);

    titleLabel_ = new ui_kit::ElidedLabel(titleText(), 16, QFont::DemiBold, ui_kit::style::text, header_);
    titleLabel_->setObjectName(QStringLiteral("lightboxTitle"));
    // Its tooltip shows the whole name.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    titleLabel_->setToolTip(titleText());
    row->addWidget(titleLabel_, 1);
    row->addSpacing(8);

    openPill_ = _buildHeaderAction(ui_kit::Icon::openInNew, QString::fromUtf8(texts.openPillLabel),
                                   [this] { openInDefaultApplication(); }, QString::fromUtf8(texts.openPillTooltip));
    savePill_ = _buildHeaderAction(ui_kit::Icon::download, QString::fromUtf8(media_viewer::kSaveLabel),
                                   [this] { saveFile(); }, QString::fromUtf8(texts.saveTooltip));
    sharePill_ = _buildHeaderAction(ui_kit::Icon::shareFilled, QString::fromUtf8(media_viewer::kShareLabel),
                                    [this] { share(); }, QString::fromUtf8(texts.shareTooltip));
    // _buildHeaderAction returns parentless pills, so they are reparented here; the add order puts
    // them left to right as open, save, share.
    for (QPushButton* pill : {openPill_, savePill_, sharePill_}) {
        pill->setParent(header_);
        row->addWidget(pill);
    }

    closeButton_ = new QToolButton(header_);
    closeButton_->setObjectName(QStringLiteral("lightboxClose"));
    closeButton_->setIcon(ui_kit::icons::icon(ui_kit::Icon::close, ui_kit::style::body, 18));
    closeButton_->setIconSize(QSize(18, 18));
    closeButton_->setFixedSize(32, 32);
    closeButton_->setToolTip(QString::fromUtf8(media_viewer::kCloseTooltip));
    closeButton_->setCursor(Qt::PointingHandCursor);
    // The card keeps the keyboard focus, as with the pills.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 16px; background: transparent; }"
                                               "QToolButton:hover { background: %1; }"
                                               "QToolButton:pressed { background: %2; }")
                                    .arg(ui_kit::style::css(ui_kit::style::toolHover), ui_kit::style::css(ui_kit::style::toolPressed)));
    // A click only asks the navigator to pop; the card counts as closed once the route reports its
    // removal.
    connect(closeButton_, &QToolButton::clicked, this, &MediaLightbox::closeViewer);
    row->addSpacing(2);
    row->addWidget(closeButton_);

    layout_->addWidget(header_);
}

MediaLightbox::~MediaLightbox() = default;

QString MediaLightbox::titleText() const { return media_viewer::headerTitle(kind_, filePath_); }

// Static and parentless: the caller must give the pill a parent or own it. The click connection
// uses the pill as its context, so it ends with the pill. An empty action makes a click do
// nothing.
QPushButton* MediaLightbox::_buildHeaderAction(ui_kit::Icon glyph, const QString& label, std::function<void()> action,
                                               const QString& tooltip)
{
    auto* pill = new QPushButton(ui_kit::icons::icon(glyph, ui_kit::style::body, 15), label);
    pill->setObjectName(QStringLiteral("lightboxPill"));
    pill->setIconSize(QSize(15, 15));
    pill->setToolTip(tooltip);
    pill->setCursor(Qt::PointingHandCursor);
    // Mouse only: the card keeps the keyboard focus.
    pill->setFocusPolicy(Qt::NoFocus);
    pill->setFont(dovrinFont(13, QFont::Medium));
    pill->setFixedHeight(30);
    pill->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 15px;"
                                       " padding: 0 12px 0 10px; }"
                                       "QPushButton:hover { background: %3; }"
                                       "QPushButton:pressed { background: %4; }")
                            .arg(ui_kit::style::toolHover.name(), ui_kit::style::body.name(), ui_kit::style::css(ui_kit::style::pillHover),
                                 ui_kit::style::css(ui_kit::style::pillPressed)));
    QObject::connect(pill, &QPushButton::clicked, pill, [action = std::move(action)] {
        if (action)
            action();
    });
    return pill;
}

// The barrier label fills both text arguments of dialogOptions. The scrim is dimmed to the
// viewer's barrier opacity, and the route fades in while scaling up from 0.96.
DialogOptions MediaLightbox::lightboxOptions(media_viewer::ViewerKind kind)
{
    const auto& texts = media_viewer::viewerTexts(kind);
    const QString label = QString::fromUtf8(texts.barrierLabel);
    DialogOptions o = ui_kit::dialogOptions(label, label, texts.cardLimit);
    o.barrierColor = withOpacity(ui_kit::style::scrim, media_viewer::kBarrierOpacity);
    o.blurSigma = kBackdropBlur;
    o.transition = RouteTransition::fadeScale(media_viewer::kTransitionMs, QEasingCurve::OutCubic, 0.96);
    o.insets = media_viewer::kCardMargins;
    return o;
}

// A null context gives no navigator. In that case nothing owns the viewer yet, so it is deleted
// here.
QCoro::Task<> MediaLightbox::present(QWidget* context, MediaLightbox* viewer)
{
    Navigator* nav = context ? Navigator::rootOf(context) : nullptr;
    if (!nav) {
        delete viewer;
        co_return;
    }
    const DialogOptions options = lightboxOptions(viewer->kind());
    // The unique_ptr hands the viewer to the navigator's dialog.
    Route* route = nav->pushDialog(std::unique_ptr<QWidget>(viewer), options);
    if (!route)
        co_return;
    // The focus the dialog's backdrop takes on a press (one that ends on the card and so
    // closes nothing) is the card's too.
    if (QWidget* layer = route->widget(); layer && layer != viewer)
        layer->setFocusProxy(viewer);
    // The QPointer is checked when removed fires, so routeLeft is never called on a deleted
    // viewer.
    QPointer<MediaLightbox> guard(viewer);
    connect(route, &Route::removed, viewer, [guard] {
        if (guard)
            guard->routeLeft();
    });
    // The task stays suspended until the route completes, which is what lets callers await the
    // whole viewing.
    RouteCompletion closed = route->completion();
    co_await closed;
}

// closed_ makes this run once, even if removed fires more than once. Deleting the token first
// means any save still in flight stops reporting before dispose tears down the subclass's
// playback. viewerClosed comes last.
void MediaLightbox::routeLeft()
{
    if (closed_)
        return;
    closed_ = true;
    delete shownToken_.data();
    dispose();
    Q_EMIT viewerClosed();
}

// Once the route has left, this does nothing. Before that, it goes through the same maybePop as
// the close button, and closed_ is set later by routeLeft.
void MediaLightbox::closeViewer()
{
    if (closed_)
        return;
    if (Navigator* nav = Navigator::rootOf(this))
        nav->maybePop();
}

// body must be non-null; it is dereferenced at once. The Ignored vertical policy lets the layout
// squeeze the body below its sizeHint when the card reaches its height limit. updateGeometry makes
// enclosing layouts ask heightForWidth again.
void MediaLightbox::setBody(QWidget* body, QWidget* below)
{
    body_ = body;
    below_ = below;
    body_->setParent(this);
    // The body gives way when the card meets its height limit.
    body_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    body_->setMinimumHeight(0);
    layout_->addWidget(body_, 1);
    if (below_) {
        below_->setParent(this);
        layout_->addWidget(below_, 0);
    }
    updateGeometry();
}

// heightForWidth returns -1 when the body cannot answer, so the body's sizeHint height is used
// instead. A hidden bar below adds nothing. A visible one adds the layout spacing (14) plus its
// sizeHint height.
int MediaLightbox::bodyHeightForWidth(int width) const
{
    int h = 0;
    if (body_) {
        const int b = body_->hasHeightForWidth() ? body_->heightForWidth(width) : -1;
        h += b >= 0 ? b : body_->sizeHint().height();
    }
    if (below_ && !below_->isHidden())
        h += layout_->spacing() + below_->sizeHint().height();
    return h;
}

// Example: for width 600, inner is 600 − 40 = 560. The base is 16 + 36 + 20 = 72. A body answering
// 400 at 560 brings the total to 72 + 14 + 400 = 486. The max keeps inner at 0 or more for narrow
// widths.
int MediaLightbox::heightForWidth(int width) const
{
    const int inner = std::max(0, width - kCardPadding.left() - kCardPadding.right());
    int h = kCardPadding.top() + kHeaderHeight + kCardPadding.bottom();
    if (body_)
        h += kHeaderSpacing + bodyHeightForWidth(inner);
    return h;
}

QSize MediaLightbox::sizeHint() const
{
    const QSize limit = media_viewer::viewerTexts(kind_).cardLimit;
    // A card limit with no positive width falls back to 600 wide; the height always comes from
    // heightForWidth.
    const int w = limit.width() > 0 ? limit.width() : 600;
    return {w, heightForWidth(w)};
}

void MediaLightbox::openInDefaultApplication()
{
    // A false return means no application took the file, and the failure text is shown as a notice
    // on the card.
    if (!media_viewer::_openInDefaultApplication(filePath_))
        showErrorNotice(media_viewer::openFailedText(filePath_));
}

void MediaLightbox::showErrorNotice(const QString& text)
{
    // No notice appears after the route has left.
    if (closed_)
        return;
    NoticeOptions n;
    n.text = text;
    n.background = ui_kit::style::dangerNotice;
    n.foreground = Qt::white;
    n.width = kErrorNoticeWidth;
    n.durationMs = kErrorNoticeMs;
    Notices::show(this, n);
}

void MediaLightbox::saveCopy()
{
    // The QPointer lets notify skip the notice if the card has been deleted by the time the save
    // reports.
    QPointer<QWidget> self(this);
    auto notify = [self](const QString& text) {
        if (!self)
            return;
        NoticeOptions n;
        n.text = text;
        n.background = ui_kit::style::savedNotice;
        n.foreground = Qt::white;
        n.durationMs = kSavedNoticeMs;
        Notices::show(self, n);
    };
    // Runs on by itself; it reports only while the token (and so the viewer) is shown.
    media_viewer::saveCopyAndReport(kind_, filePath_, shownToken_, std::move(notify));
}

void MediaLightbox::share() { AdHelper::showDownloadAdAndShare(filePath_); }

void MediaLightbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it is not clipped at the
    // widget's edges.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ui_kit::style::shade(22), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, kCardRadius, kCardRadius);
}

// A click on the card is the card's: it neither closes the viewer nor reaches the
// barrier behind it.
void MediaLightbox::mousePressEvent(QMouseEvent* event)
{
    // Accepting stops the press from reaching the backdrop behind the card. Taking focus returns
    // the viewer's keys to the card after a click.
    event->accept();
    setFocus(Qt::MouseFocusReason);
}
// Release and double-click are accepted for the same reason, so none of the three reach the
// barrier.
void MediaLightbox::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void MediaLightbox::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

LightboxPanel::LightboxPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

// A borderless rounded fill in the stage colour, radius 14, under the viewer's body.
void LightboxPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui_kit::style::lightboxStage);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

} // namespace dovrin
