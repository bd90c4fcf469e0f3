/*
 * Shows one image in a lightbox card that can be zoomed and panned. FullScreenImageView builds a
 * panel holding a ZoomPanView, decodes the file on the picture-decoder pool, and then hands the
 * image to the view and asks for new geometry. The card's height then follows the image's shape.
 * ZoomPanView keeps no transform of its own: it reads and writes a shared Observable<QTransform>
 * and repaints whenever it changes. Every change goes through `bounded`, and wheel, trackpad, drag
 * and pinch input all end in zoomAt or panBy.
 */
#include "components/fullscreen_image_view.h"

#include "components/chat_viewer/picture_decoder.h"
#include "framework/still_shown.h"

#include <QCoroFuture>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace dovrin {
namespace {

// Zooming stops at four times the card's size, so larger pictures are decoded no
// larger than this on their longer side.
constexpr int kMaxDecodedSide = 4096;
constexpr double kImageRadius = 12;
// Until the picture's shape is known, and when it cannot be read, the body takes this
// share of its width in height.
constexpr double kPlaceholderAspect = 0.62;

// Returns a null image when the file cannot be opened, cannot be decoded or was cancelled through
// `cancel`.
QImage decodeForViewer(const QString& path, const chat_viewer::DecodeCancel& cancel)
{
    chat_viewer::CancellableFile file(path, cancel);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // An invalid size, one the reader cannot tell beforehand, skips scaling. For example,
    // 8000x6000 is decoded as 4096x3072.
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxDecodedSide) {
        // EXIF rotation is applied after scaling, so the bound holds for either side.
        size.scale(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    if (image.isNull() || file.isCancelled())
        return {};
    // The conversion runs here on the worker, not on the UI thread when it paints.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

} // namespace

// ---------------------------------------------------------------------------------------

ZoomPanView::ZoomPanView(Observable<QTransform>& controller, double minScale, double maxScale, QWidget* parent)
    : QWidget(parent), controller_(controller), minScale_(minScale), maxScale_(maxScale)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMinimumSize(1, 1);
    // Any holder of the shared transform, not only this view, triggers a repaint by setting it.
    controller_.subscribe([this](const QTransform&) { update(); }, this);
}

void ZoomPanView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

// Transforms are always built by `bounded` as a uniform scale plus a translation, so m11 is the
// scale on both axes.
double ZoomPanView::scale() const { return controller_.value().m11(); }

// The image is fitted inside the view keeping its aspect ratio, then centred. For example, an
// 800x400 image in a 400x300 view gives 400x200 at (0, 50).
QRectF ZoomPanView::fittedRect() const
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return {};
    QSizeF s = QSizeF(image_.size());
    s.scale(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - s.width()) / 2.0, (height() - s.height()) / 2.0), s);
}

QRectF ZoomPanView::displayedRect() const { return controller_.value().mapRect(fittedRect()); }

// The translation is of the whole view, not of the image. With a 400-wide view at s = 2, spare is
// -400, so dx is clamped to [-400, 0]. At s = 0.5, spare is 200 and dx becomes 100, centring it.
QTransform ZoomPanView::bounded(double s, QPointF t) const
{
    s = std::clamp(s, minScale_, maxScale_);
    // The zoomed content is the whole view scaled; at scale 1 or more it must keep
    // covering the view, below 1 it sits in the middle.
    auto axis = [s](double offset, double extent) {
        const double spare = extent - s * extent;
        if (spare >= 0)
            return spare / 2.0;
        return std::clamp(offset, spare, 0.0);
    };
    return QTransform(s, 0, 0, s, axis(t.x(), width()), axis(t.y(), height()));
}

void ZoomPanView::zoomAt(const QPointF& anchor, double factor)
{
    // This rejects zero, negative and NaN factors.
    if (!(factor > 0))
        return;
    const QTransform& m = controller_.value();
    const double s = m.m11();
    const double target = std::clamp(s * factor, minScale_, maxScale_);
    // The ratio actually applied after clamping, so the anchor stays put even at the scale limits.
    const double applied = target / s;
    // Keep the point under the anchor where it is.
    const QPointF t(m.dx(), m.dy());
    // For example, s = 1, t = (0, 0), anchor (100, 100) and factor 2 give moved = (-100, -100).
    // The anchor then maps to -100 + 2 * 100 = 100, where it was.
    const QPointF moved = anchor - (anchor - t) * applied;
    controller_.set(bounded(target, moved));
}

void ZoomPanView::panBy(const QPointF& delta)
{
    const QTransform& m = controller_.value();
    controller_.set(bounded(m.m11(), QPointF(m.dx(), m.dy()) + delta));
}

void ZoomPanView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    const QRectF target = displayedRect();
    QPainterPath rounded;
    // The radius grows with the zoom, so the corners stay the same relative to the image.
    rounded.addRoundedRect(target, kImageRadius * scale(), kImageRadius * scale());
    p.setClipPath(rounded, Qt::IntersectClip);
    p.drawImage(target, image_);
}

void ZoomPanView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QTransform& m = controller_.value();
    // The limits in `bounded` depend on the view's size, so the current transform is bounded
    // again.
    controller_.set(bounded(m.m11(), QPointF(m.dx(), m.dy())));
}

void ZoomPanView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A trackpad scroll, with pixel deltas, a phase and no Ctrl, pans. Otherwise a wheel with Ctrl
    // zooms by 120 units per notch.
    const bool trackpadScroll = !event->pixelDelta().isNull() && !(event->modifiers() & Qt::ControlModifier) &&
                                event->phase() != Qt::NoScrollPhase;
    if (trackpadScroll) {
        panBy(QPointF(event->pixelDelta()));
        return;
    }
    const double notches = event->angleDelta().y() / 120.0;
    // exp(0.2 per notch) is about 1.22 for one notch up, and one notch down undoes it exactly. A
    // purely horizontal wheel does nothing.
    if (notches != 0)
        zoomAt(event->position(), std::exp(0.2 * notches));
}

void ZoomPanView::mousePressEvent(QMouseEvent* event)
{
    // Accepted either way: a press in the image area belongs to the card.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    lastDragPos_ = event->position();
    // The closed hand shows only when zoomed in. Below scale 1, `bounded` keeps the image centred,
    // so a drag does not move it.
    if (scale() > 1.0)
        setCursor(Qt::ClosedHandCursor);
}

void ZoomPanView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!dragging_)
        return;
    const QPointF pos = event->position();
    panBy(pos - lastDragPos_);
    lastDragPos_ = pos;
}

void ZoomPanView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    dragging_ = false;
    unsetCursor();
}

bool ZoomPanView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // A pinch gives the change in scale since its previous event, so 1 + value is the
            // factor.
            zoomAt(g->position(), 1.0 + g->value());
            return true;
        }
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------

FullScreenImageView::FullScreenImageView(QString filePath, QWidget* parent)
    : MediaLightbox(media_viewer::ViewerKind::Image, std::move(filePath), parent)
{
    _buildMacOSLightbox();
    loadImage();
}

FullScreenImageView::~FullScreenImageView()
{
    // A picture still decoding stops at its next read; closing never waits for it.
    decodeCancel_->store(true);
    // The view refers to the transformation, which goes before the base's children.
    delete zoomView_;
}

QCoro::Task<> FullScreenImageView::open(QWidget* context, const QString& filePath)
{
    // The viewer is made without a parent; present shows it over `context`.
    auto* viewer = new FullScreenImageView(filePath);
    co_await present(context, viewer);
}

void FullScreenImageView::_buildMacOSLightbox()
{
    auto* panel = new LightboxPanel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    zoomView_ = new ZoomPanView(_transformationController, kMinScale, kMaxScale, panel);
    zoomView_->setObjectName(QStringLiteral("imageZoomView"));
    column->addWidget(zoomView_);
    setBody(panel);
}

int FullScreenImageView::bodyHeightForWidth(int width) const
{
    // zoomView_ is still null if this runs before _buildMacOSLightbox.
    const QImage& image = zoomView_ ? zoomView_->image() : QImage();
    if (image.isNull() || image.width() <= 0)
        return int(std::lround(width * kPlaceholderAspect));
    return int(std::lround(double(width) * image.height() / image.width()));
}

QCoro::Task<> FullScreenImageView::loadImage()
{
    StillShown shown(this);
    const QString path = filePath();
    QFuture<QImage> decoding = QtConcurrent::run(chat_viewer::pictureDecoders(), decodeForViewer, path, decodeCancel_);
    QImage image = co_await decoding;
    // The viewer was closed during decoding, so nothing is touched.
    if (!shown)
        co_return;
    // This is set even for a null image that failed to decode; the placeholder shape then stays.
    decoded_ = true;
    zoomView_->setImage(image);
    // bodyHeightForWidth now uses the image's own ratio.
    updateGeometry();
    Q_EMIT imageDecoded();
}

} // namespace dovrin
