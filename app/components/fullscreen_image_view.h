#pragma once
// The image viewer: one image of the chat in the lightbox, fitted into the card with
// its aspect ratio kept, zoomable from 0.8 to 4 times its fitted size and pannable
// within the view's edges. Each opening starts unzoomed.
//
//   FullScreenImageView::open(bubble, "/path/chat/IMG-0001.jpg");   // not awaited

#include "components/chat_viewer/media/media_lightbox.h"
#include "framework/observable.h"

#include <QImage>
#include <QTransform>

#include <atomic>
#include <memory>

namespace dovrin {

// A zoom-and-pan view bound to a transformation (scale and offset of the fitted image
// in view coordinates). The wheel and pinch gestures zoom about the pointer, a drag or
// a two-finger scroll pans; the scale stays within [minScale, maxScale] and the image
// cannot be dragged beyond the view's edges.
class ZoomPanView : public QWidget {
    Q_OBJECT
public:
    ZoomPanView(Observable<QTransform>& controller, double minScale, double maxScale, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    double minScale() const { return minScale_; }
    double maxScale() const { return maxScale_; }

    double scale() const;
    // The image scaled to fit the view entirely, centred, at scale 1.
    QRectF fittedRect() const;
    // Where the image is drawn now, zoom and pan applied.
    QRectF displayedRect() const;

    // The gestures end here: zoom by a factor about a point of the view, pan by a delta.
    void zoomAt(const QPointF& anchor, double factor);
    void panBy(const QPointF& delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The transformation kept within the scale limits and the view's edges.
    QTransform bounded(double scale, QPointF offset) const;

    Observable<QTransform>& controller_;
    double minScale_;
    double maxScale_;
    QImage image_;
    bool dragging_ = false;
    QPointF lastDragPos_;
};

class FullScreenImageView : public MediaLightbox {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 4.0;

    explicit FullScreenImageView(QString filePath, QWidget* parent = nullptr);
    ~FullScreenImageView() override;

    // Pushes a new viewer for the file; completes once it has closed.
    static QCoro::Task<> open(QWidget* context, const QString& filePath);

    Observable<QTransform>& transformationController() { return _transformationController; }
    ZoomPanView* zoomView() const { return zoomView_; }
    // True once decoding ended, whether or not an image came of it.
    bool isDecoded() const { return decoded_; }

    void _saveImageCopyOnMac() { saveCopy(); }

Q_SIGNALS:
    void imageDecoded();

protected:
    int bodyHeightForWidth(int width) const override;
    void saveFile() override { _saveImageCopyOnMac(); }

private:
    void _buildMacOSLightbox();
    QCoro::Task<> loadImage();

    Observable<QTransform> _transformationController{QTransform()};
    ZoomPanView* zoomView_ = nullptr;
    bool decoded_ = false;
    std::shared_ptr<std::atomic<bool>> decodeCancel_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace dovrin
