#include "framework/backdrop_blur.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace dovrin {

namespace {

quint64 g_generation = 1;
int g_renderDepth = 0;

// Widths of three boxes whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> out{};
    for (int i = 0; i < n; ++i)
        out[i] = i < m ? wl : wu;
    return out;
}

// One box pass of radius r along rows (or columns when `vertical`), edges repeated.
void boxPass(const quint32* src, quint32* dst, int width, int height, int stride, int r, bool vertical)
{
    if (r <= 0) {
        std::copy(src, src + size_t(stride) * height, dst);
        return;
    }
    const int lines = vertical ? width : height;
    const int len = vertical ? height : width;
    const int step = vertical ? stride : 1;
    const int lineStep = vertical ? 1 : stride;
    const int w = 2 * r + 1;
    // sum / w, rounded, as a multiplication: a division per channel and pixel is slow.
    const quint64 scale = ((quint64(1) << 32) + quint64(w) / 2) / quint64(w);
    auto mean = [scale](quint32 sum) { return quint32((sum * scale + (quint64(1) << 31)) >> 32); };
    for (int line = 0; line < lines; ++line) {
        const quint32* in = src + size_t(line) * lineStep;
        quint32* out = dst + size_t(line) * lineStep;
        auto at = [&](int i) { return in[size_t(std::clamp(i, 0, len - 1)) * step]; };
        quint32 sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            const quint32 p = at(i);
            sa += p >> 24, sr += (p >> 16) & 0xff, sg += (p >> 8) & 0xff, sb += p & 0xff;
        }
        const quint32 first = in[0], last = in[size_t(len - 1) * step];
        for (int i = 0; i < len; ++i) {
            out[size_t(i) * step] = (mean(sa) << 24) | (mean(sr) << 16) | (mean(sg) << 8) | mean(sb);
            const int hi = i + r + 1, lo = i - r;
            const quint32 add = hi < len ? in[size_t(hi) * step] : last;
            const quint32 sub = lo >= 0 ? in[size_t(lo) * step] : first;
            sa += (add >> 24) - (sub >> 24);
            sr += ((add >> 16) & 0xff) - ((sub >> 16) & 0xff);
            sg += ((add >> 8) & 0xff) - ((sub >> 8) & 0xff);
            sb += (add & 0xff) - (sub & 0xff);
        }
    }
}

QImage blurFullResolution(const QImage& source, double sigma)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = img.width(), height = img.height();
    const int stride = int(img.bytesPerLine() / 4);
    std::vector<quint32> tmp(size_t(stride) * height);
    auto* data = reinterpret_cast<quint32*>(img.bits());
    for (int w : boxWidths(sigma)) {
        const int r = (w - 1) / 2;
        boxPass(data, tmp.data(), width, height, stride, r, false);
        boxPass(tmp.data(), data, width, height, stride, r, true);
    }
    return img;
}

// The mean of each factor x factor block (fewer pixels at the right and bottom edges).
QImage shrink(const QImage& source, int factor, QSize small)
{
    QImage out(small, QImage::Format_ARGB32_Premultiplied);
    const int width = source.width(), height = source.height();
    std::vector<quint32> sums(size_t(small.width()) * 4);
    for (int by = 0; by < small.height(); ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = by * factor, y1 = std::min(height, y0 + factor);
        for (int y = y0; y < y1; ++y) {
            const auto* in = reinterpret_cast<const quint32*>(source.constScanLine(y));
            quint32* sum = sums.data();
            for (int x0 = 0; x0 < width; x0 += factor, sum += 4) {
                for (int x = x0, x1 = std::min(width, x0 + factor); x < x1; ++x) {
                    const quint32 px = in[x];
                    sum[0] += px >> 24, sum[1] += (px >> 16) & 0xff, sum[2] += (px >> 8) & 0xff, sum[3] += px & 0xff;
                }
            }
        }
        auto* line = reinterpret_cast<quint32*>(out.scanLine(by));
        for (int bx = 0; bx < small.width(); ++bx) {
            const quint32 n = quint32((y1 - y0) * (std::min(width, (bx + 1) * factor) - bx * factor));
            const quint32* sum = &sums[size_t(bx) * 4];
            line[bx] = ((sum[0] + n / 2) / n) << 24 | ((sum[1] + n / 2) / n) << 16 | ((sum[2] + n / 2) / n) << 8 |
                       ((sum[3] + n / 2) / n);
        }
    }
    return out;
}

// a towards b by t / 256, all four channels at once.
inline quint32 mix(quint32 a, quint32 b, quint32 t)
{
    const quint32 s = 256 - t;
    const quint32 rb = (((a & 0xff00ff) * s + (b & 0xff00ff) * t) >> 8) & 0xff00ff;
    const quint32 ag = (((a >> 8) & 0xff00ff) * s + ((b >> 8) & 0xff00ff) * t) & (0xff00ffu << 8);
    return rb | ag;
}

// Bilinear enlargement of shrink()'s result back to `size`: each reduced pixel stands
// at the centre of its block; edges repeated.
QImage enlarge(const QImage& small, int factor, QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    const int sw = small.width(), sh = small.height();
    auto place = [factor](int i, int from, int& lo, int& hi, quint32& t) {
        const double at = std::clamp((i + 0.5) / factor - 0.5, 0.0, double(from - 1));
        lo = int(at);
        hi = std::min(lo + 1, from - 1);
        t = quint32(std::lround((at - lo) * 256));
    };
    const int width = size.width();
    const size_t columns = size_t(width);
    std::vector<int> x0(columns), x1(columns);
    std::vector<quint32> tx(columns);
    for (int x = 0; x < width; ++x)
        place(x, sw, x0[size_t(x)], x1[size_t(x)], tx[size_t(x)]);
    // Each reduced row widened once; an output row then mixes two of them.
    std::vector<quint32> wide(columns * size_t(sh));
    for (int y = 0; y < sh; ++y) {
        const auto* in = reinterpret_cast<const quint32*>(small.constScanLine(y));
        quint32* row = &wide[size_t(y) * width];
        for (int x = 0; x < width; ++x)
            row[x] = mix(in[x0[size_t(x)]], in[x1[size_t(x)]], tx[size_t(x)]);
    }
    for (int y = 0; y < size.height(); ++y) {
        int y0, y1;
        quint32 ty;
        place(y, sh, y0, y1, ty);
        const quint32* top = &wide[size_t(y0) * width];
        const quint32* bottom = &wide[size_t(y1) * width];
        auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
        if (ty == 0 || y0 == y1) {
            std::copy(top, top + width, line);
            continue;
        }
        for (int x = 0; x < width; ++x)
            line[x] = mix(top[x], bottom[x], ty);
    }
    return out;
}

} // namespace

namespace {

// The blur, left at the reduced resolution it was worked at (`factor` says how far
// reduced: each pixel stands for a factor x factor block of the source).
// A blur this wide keeps no detail finer than a few pixels: it can work on a copy this
// many times smaller.
int reducedFactor(double sigma) { return std::clamp(int(sigma / 3.0), 1, 8); }

// What is left to blur at the reduced size: averaging the blocks itself spreads about
// one reduced pixel.
double restSigma(double sigma, int factor)
{
    return std::sqrt(std::max(0.25, sigma * sigma / double(factor * factor) - 0.25));
}

QImage blurReduced(const QImage& source, double sigma, int& factor)
{
    factor = reducedFactor(sigma);
    if (factor > 1 && source.width() >= 2 * factor && source.height() >= 2 * factor) {
        const QSize small((source.width() + factor - 1) / factor, (source.height() + factor - 1) / factor);
        const QImage reduced = shrink(source.convertToFormat(QImage::Format_ARGB32_Premultiplied), factor, small);
        return blurFullResolution(reduced, restSigma(sigma, factor));
    }
    factor = 1;
    return blurFullResolution(source, sigma);
}

} // namespace

QImage gaussianBlur(const QImage& source, double sigma)
{
    if (source.isNull() || sigma <= 0.0)
        return source;
    int factor = 1;
    QImage out = blurReduced(source, sigma, factor);
    if (factor > 1)
        out = enlarge(out, factor, source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

namespace {

// Paints `w` and its visible children where they meet `want` (w's coordinates) into
// `p`, at `want`'s top-left = `at`. Qt's own DrawChildren misplaces descendants that
// carry a graphics effect, so the tree is walked here and such widgets are grabbed.
void renderTree(QPainter& p, QWidget* w, const QRect& want, const QPoint& at, bool asWindow)
{
    const QRect part = want.intersected(w->rect());
    if (part.isEmpty())
        return;
    const QPoint target = at + (part.topLeft() - want.topLeft());
    if (w->graphicsEffect() && w->graphicsEffect()->isEnabled()) {
        p.drawPixmap(target, w->grab(part));
        return;
    }
    w->render(&p, target, QRegion(part), asWindow ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow() || !child->isVisibleTo(w))
            continue;
        renderTree(p, child, want.translated(-child->pos()), at, false);
    }
}

} // namespace

namespace {

// Whole pixels that cover `extent`, forgiving the rounding of the scale.
constexpr double kWhole = 1e-6;
int pixelsCovering(double extent) { return int(std::ceil(extent - kWhole)); }

// Where the rect's extent in image pixels is not whole, its last column (row) is only
// partly covered by what was painted, and in part or wholly transparent: a blur would
// spread that inwards as a dark fringe. Such an edge repeats its inner neighbour.
void repeatPartialEdges(QImage& img, double extentX, double extentY)
{
    const int w = img.width(), h = img.height();
    if (w >= 2 && w - extentX > kWhole) {
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
            line[w - 1] = line[w - 2];
        }
    }
    if (h >= 2 && h - extentY > kWhole)
        std::copy_n(img.constScanLine(h - 2), img.bytesPerLine(), img.scanLine(h - 1));
}

// renderBehind() into an image `reduce` times smaller than the device pixels.
QImage renderBehindReduced(QWidget* widget, const QRect& rect, int reduce)
{
    const double dpr = widget->devicePixelRatioF();
    const double scale = dpr / reduce;
    const double extentX = rect.width() * dpr / reduce, extentY = rect.height() * dpr / reduce;
    QImage img(QSize(pixelsCovering(extentX), pixelsCovering(extentY)), QImage::Format_ARGB32_Premultiplied);
    // Reduced, the image keeps ratio 1 and the painter scales (widgets do not render
    // into ratios below 1).
    img.setDevicePixelRatio(reduce > 1 ? 1.0 : dpr);
    img.fill(Qt::transparent);
    if (rect.isEmpty() || g_renderDepth > 3)
        return img;

    QWidget* top = widget->window();
    // The chain from the window down to the widget.
    std::vector<QWidget*> chain;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        chain.push_back(w);
        if (w == top)
            break;
    }
    std::reverse(chain.begin(), chain.end());
    const QPoint rectInTop = widget->mapTo(top, rect.topLeft());

    // An ancestor that paints every pixel of its own hides whatever lies below it: start
    // there (a dialog's blurred barrier spares its children a render of the whole page).
    size_t first = 0;
    for (size_t i = chain.size() - 1; i-- > 1;) {
        QWidget* ancestor = chain[i];
        const QRect want(rectInTop - ancestor->mapTo(top, QPoint(0, 0)), rect.size());
        if (ancestor->testAttribute(Qt::WA_OpaquePaintEvent) && ancestor->rect().contains(want)) {
            first = i;
            break;
        }
    }

    ++g_renderDepth;
    QPainter p(&img);
    if (reduce > 1) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
    }
    for (size_t i = first; i + 1 < chain.size(); ++i) {
        QWidget* ancestor = chain[i];
        QWidget* next = chain[i + 1];
        const QPoint ancestorInTop = ancestor == top ? QPoint(0, 0) : ancestor->mapTo(top, QPoint(0, 0));
        const QRect want(rectInTop - ancestorInTop, rect.size());
        // The ancestor's own painting, then the siblings stacked below the next link.
        const QRect part = want.intersected(ancestor->rect());
        if (!part.isEmpty())
            ancestor->render(&p, part.topLeft() - want.topLeft(), QRegion(part),
                             ancestor == top ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        for (QObject* o : ancestor->children()) {
            if (o == next)
                break;
            auto* sibling = qobject_cast<QWidget*>(o);
            if (!sibling || sibling->isWindow() || !sibling->isVisibleTo(ancestor))
                continue;
            renderTree(p, sibling, want.translated(-sibling->pos()), QPoint(0, 0), false);
        }
    }
    p.end();
    --g_renderDepth;
    repeatPartialEdges(img, extentX, extentY);
    return img;
}

} // namespace

QImage renderBehind(QWidget* widget, const QRect& rect) { return renderBehindReduced(widget, rect, 1); }

namespace {

quint64 g_nextSerial = 1;

// Every sampler that has taken a backdrop, for the watch below.
std::vector<BackdropSampler*>& liveSamplers()
{
    static std::vector<BackdropSampler*> samplers;
    return samplers;
}

bool isLive(const BackdropSampler* sampler)
{
    const auto& live = liveSamplers();
    return std::find(live.begin(), live.end(), sampler) != live.end();
}

// Whether `w` paints under `panel`: an ancestor's own painting, or a widget of a branch
// stacked below the panel's branch where the two branches meet.
bool liesBehind(const QWidget* w, const QWidget* panel)
{
    if (w == panel || panel->isAncestorOf(w))
        return false;
    if (w->isAncestorOf(panel))
        return true;
    for (const QWidget* branch = panel; const QWidget* parent = branch->parentWidget(); branch = parent) {
        if (branch->isWindow())
            return false;
        if (!parent->isAncestorOf(w))
            continue;
        const QWidget* other = w;
        while (other->parentWidget() != parent)
            other = other->parentWidget();
        const QObjectList& children = parent->children();
        return children.indexOf(other) < children.indexOf(branch);
    }
    return false;
}

// The device that a widget's paint event draws into (QWidget tells its subclasses only).
struct PaintTarget : QWidget {
    static QPaintDevice* of(const QWidget* w) { return (w->*(&PaintTarget::redirected))(nullptr); }
};

// Whether `w` is about to paint into its window's pixels, not into a grab or render.
bool paintsOnScreen(const QWidget* w)
{
    QBackingStore* store = w->window()->backingStore();
    return store && PaintTarget::of(w) == store->paintDevice();
}

// Tells the samplers about every paint on screen (not those of grabs and renders).
class BackdropWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || g_renderDepth > 0 || !watched->isWidgetType())
            return false;
        auto& live = liveSamplers();
        if (live.empty())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!paintsOnScreen(w))
            return false;
        const QRect inWindow = static_cast<QPaintEvent*>(event)->rect().translated(w->mapTo(w->window(), QPoint(0, 0)));
        for (size_t i = 0; i < live.size(); ++i)
            live[i]->noticePaint(w, inWindow);
        return false;
    }
};

void watchPaints()
{
    static QPointer<BackdropWatch> watch;
    if (watch || !QCoreApplication::instance())
        return;
    watch = new BackdropWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

} // namespace

BackdropSampler::BackdropSampler() : serial_(g_nextSerial++) {}

BackdropSampler::~BackdropSampler()
{
    auto& live = liveSamplers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void BackdropSampler::invalidateAll() { ++g_generation; }

bool BackdropSampler::isReady(QWidget* widget, const QRect& rect, double sigma) const
{
    return valid_ && cacheGeneration_ == g_generation && cacheRect_ == rect &&
           cacheOrigin_ == widget->mapTo(widget->window(), rect.topLeft()) && cacheSigma_ == sigma &&
           cacheDpr_ == widget->devicePixelRatioF();
}

void BackdropSampler::take(QWidget* widget, const QRect& rect, double sigma)
{
    // Grab a margin around the rect so the blur draws on what lies just outside it, but
    // no further than the window reaches; the blur repeats the window's edge pixels.
    const int reach = int(std::ceil(3 * std::max(0.0, sigma)));
    QWidget* top = widget->window();
    const QRect windowInWidget(widget->mapFrom(top, QPoint(0, 0)), top->size());
    QRect grabRect = rect.adjusted(-reach, -reach, reach, reach).intersected(windowInWidget);
    if (!grabRect.contains(rect))
        grabRect = grabRect.united(rect);
    const double dpr = widget->devicePixelRatioF();
    const QSize full(int(std::ceil(grabRect.width() * dpr)), int(std::ceil(grabRect.height() * dpr)));
    deviceSigma_ = std::max(0.0, sigma * dpr);
    const int factor = reducedFactor(deviceSigma_);
    // What the blur keeps needs no more pixels than it works at: paint it that small at
    // once (far cheaper than painting it whole and averaging it down).
    const bool reduced = deviceSigma_ > 0 && factor > 1 && full.width() >= 2 * factor && full.height() >= 2 * factor;
    renderFactor_ = reduced ? factor : 1;
    grabRect_ = grabRect;
    adopt(renderSource(widget));
    reducedSize_ = full;
    cacheDpr_ = dpr;
    cacheRect_ = rect;
    cacheOrigin_ = widget->mapTo(top, rect.topLeft());
    cacheSigma_ = sigma;
    cacheGeneration_ = g_generation;
    valid_ = true;
    widget_ = widget;
    if (!isLive(this)) {
        liveSamplers().push_back(this);
        watchPaints();
    }
}

QImage BackdropSampler::renderSource(QWidget* widget) const
{
    return renderFactor_ > 1 ? renderBehindReduced(widget, grabRect_, renderFactor_) : renderBehind(widget, grabRect_);
}

void BackdropSampler::adopt(QImage source)
{
    if (renderFactor_ > 1) {
        reduced_ = blurFullResolution(source, restSigma(deviceSigma_, renderFactor_));
        factor_ = renderFactor_;
    } else if (deviceSigma_ > 0) {
        reduced_ = blurReduced(source, deviceSigma_, factor_);
    } else {
        reduced_ = source;
        factor_ = 1;
    }
    source_ = std::move(source);
    cache_ = QImage();
}

void BackdropSampler::noticePaint(QWidget* painted, const QRect& inWindow)
{
    QWidget* widget = widget_.data();
    if (!valid_ || recheckPending_ || !widget || !widget->isVisible() || painted->window() != widget->window())
        return;
    const QRect grabInWindow(widget->mapTo(widget->window(), grabRect_.topLeft()), grabRect_.size());
    if (!inWindow.intersects(grabInWindow) || !liesBehind(painted, widget))
        return;
    // After the paint, not inside it: what is behind is rendered again then.
    recheckPending_ = true;
    QTimer::singleShot(0, widget, [this, serial = serial_] {
        if (isLive(this) && serial_ == serial)
            recheck();
    });
}

void BackdropSampler::recheck()
{
    recheckPending_ = false;
    QWidget* widget = widget_.data();
    if (!valid_ || !widget || !widget->isVisible())
        return;
    if (!isReady(widget, cacheRect_, cacheSigma_)) {
        widget->update();  // its next paint takes what is behind afresh
        return;
    }
    QImage now = renderSource(widget);
    if (now == source_)
        return;
    adopt(std::move(now));
    widget->update();
}

void BackdropSampler::prepare(QWidget* widget, const QRect& rect, double sigma)
{
    if (!isReady(widget, rect, sigma))
        take(widget, rect, sigma);
}

QImage BackdropSampler::image(QWidget* widget, const QRect& rect, double sigma)
{
    prepare(widget, rect, sigma);
    if (cache_.isNull()) {
        const double dpr = widget->devicePixelRatioF();
        const QImage blurred = factor_ > 1 ? enlarge(reduced_, factor_, reducedSize_) : reduced_;
        const QPoint offset = rect.topLeft() - grabRect_.topLeft();
        cache_ = blurred.copy(QRect(QPoint(int(offset.x() * dpr), int(offset.y() * dpr)),
                                    QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)))));
        cache_.setDevicePixelRatio(dpr);
    }
    return cache_;
}

void BackdropSampler::paint(QPainter& painter, QWidget* widget, const QRect& rect, double sigma)
{
    if (rect.isEmpty())
        return;
    prepare(widget, rect, sigma);
    // The blur stays at the resolution it was worked at and the painter enlarges it
    // (each reduced pixel at the centre of its block), which spares a full-size copy.
    const double dpr = widget->devicePixelRatioF();
    const QRectF target(QPointF(grabRect_.topLeft()),
                        QSizeF(reduced_.width() * factor_ / dpr, reduced_.height() * factor_ / dpr));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, factor_ > 1);
    painter.drawImage(target, reduced_);
    painter.restore();
}

BackdropBlur::BackdropBlur(double sigma, QWidget* parent) : QWidget(parent), sigma_(sigma)
{
    // It paints everything behind it itself, so what lies below need not repaint with it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackdropBlur::invalidate()
{
    sampler_.invalidate();
    update();
}

void BackdropBlur::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    sampler_.paint(p, this, rect(), sigma_);
}

void BackdropBlur::resizeEvent(QResizeEvent*) { sampler_.invalidate(); }
void BackdropBlur::moveEvent(QMoveEvent*) { sampler_.invalidate(); }

} // namespace dovrin
