#pragma once
// Backdrop blur: show what lies behind a widget, Gaussian-blurred.
//
// "Behind" means what the window paints under the widget: its ancestors' own painting
// and the siblings stacked below it (and below each ancestor), never the widget
// itself or anything above it. The result is cached and re-grabbed only when the
// widget's size or place in the window changes, when invalidate() is called, after
// BackdropSampler::invalidateAll() (the Navigator calls it whenever routes change), or
// when what lies behind has changed: something behind that repaints within the blur's
// reach has it rendered again at the next turn of the event loop, and when that differs
// from what was blurred the widget repaints with the new blur.
// An ancestor with Qt::WA_OpaquePaintEvent that covers the rect hides everything below
// it, so the render starts there (a dialog's blurred barrier is such an ancestor).
//
// Use BackdropBlur as a panel, or a BackdropSampler from your own paintEvent:
//
//   void MyBar::paintEvent(QPaintEvent*) {
//       QPainter p(this);
//       backdrop_.paint(p, this, rect(), /*sigma=*/15);   // clip first for round corners
//       ...
//   }

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;

namespace dovrin {

// Separable Gaussian blur of `source`, approximated by three box passes per axis,
// with edge pixels repeated beyond the border. sigma <= 0 returns the source.
// Large sigmas are blurred at a reduced resolution: the result cannot be told apart
// and stays cheap.
QImage gaussianBlur(const QImage& source, double sigma);

// What lies behind `widget` within `rect` (widget coordinates), at the device pixel
// ratio of the widget's window. Areas outside the window stay transparent.
QImage renderBehind(QWidget* widget, const QRect& rect);

class BackdropSampler {
public:
    BackdropSampler();
    ~BackdropSampler();
    BackdropSampler(const BackdropSampler&) = delete;
    BackdropSampler& operator=(const BackdropSampler&) = delete;

    // Paints the blurred backdrop of `rect` (widget coordinates) at that rect.
    void paint(QPainter& painter, QWidget* widget, const QRect& rect, double sigma);
    // The blurred backdrop for `rect` (cached).
    QImage image(QWidget* widget, const QRect& rect, double sigma);
    // Whether paint() and image() would answer from the cache, without grabbing.
    bool isReady(QWidget* widget, const QRect& rect, double sigma) const;
    // Grabs and blurs now unless the cache holds it, so a later paint() is cheap.
    void prepare(QWidget* widget, const QRect& rect, double sigma);
    void invalidate() { valid_ = false; }

    static void invalidateAll();

    // `painted` repaints `inWindow` (window coordinates): when that lies behind the
    // widget and within the blur's reach, what is behind is looked at again soon.
    void noticePaint(QWidget* painted, const QRect& inWindow);

private:
    // Grabs and blurs what lies behind `rect`.
    void take(QWidget* widget, const QRect& rect, double sigma);
    // What lies behind the grab, as it is rendered for the blur.
    QImage renderSource(QWidget* widget) const;
    // Blurs `source` into reduced_.
    void adopt(QImage source);
    // Renders what is behind again and takes it when it changed.
    void recheck();

    QImage reduced_;     // the blur of grabRect_, reduced by factor_ (device pixels)
    int factor_ = 1;
    QSize reducedSize_;  // the grab's full size in device pixels
    QRect grabRect_;     // widget coordinates
    QImage cache_;       // the full-size blur of the rect, made when image() asks
    QRect cacheRect_;
    QPoint cacheOrigin_;
    double cacheSigma_ = -1;
    double cacheDpr_ = 1;
    quint64 cacheGeneration_ = 0;
    bool valid_ = false;
    QPointer<QWidget> widget_;  // whose backdrop this is, since the first take
    QImage source_;             // what was behind, unblurred, as rendered for the blur
    int renderFactor_ = 1;      // how far reduced source_ was rendered (1: device pixels)
    double deviceSigma_ = 0;
    bool recheckPending_ = false;
    quint64 serial_;
};

// A panel that paints its backdrop blurred and nothing else; children go on top.
class BackdropBlur : public QWidget {
    Q_OBJECT
public:
    explicit BackdropBlur(double sigma, QWidget* parent = nullptr);

    double sigma() const { return sigma_; }
    // Re-grab the backdrop on the next paint (call when what lies behind has changed).
    void invalidate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    double sigma_;
    BackdropSampler sampler_;
};

} // namespace dovrin
