#include "framework/backdrop_blur.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPaintEvent>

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
    for (int line = 0; line < lines; ++line) {
        const quint32* in = src + size_t(line) * lineStep;
        quint32* out = dst + size_t(line) * lineStep;
        auto at = [&](int i) { return in[size_t(std::clamp(i, 0, len - 1)) * step]; };
        int sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            const quint32 p = at(i);
            sa += p >> 24, sr += (p >> 16) & 0xff, sg += (p >> 8) & 0xff, sb += p & 0xff;
        }
        for (int i = 0; i < len; ++i) {
            out[size_t(i) * step] = (quint32((sa + w / 2) / w) << 24) | (quint32((sr + w / 2) / w) << 16) |
                                    (quint32((sg + w / 2) / w) << 8) | quint32((sb + w / 2) / w);
            const quint32 add = at(i + r + 1), sub = at(i - r);
            sa += int(add >> 24) - int(sub >> 24);
            sr += int((add >> 16) & 0xff) - int((sub >> 16) & 0xff);
            sg += int((add >> 8) & 0xff) - int((sub >> 8) & 0xff);
            sb += int(add & 0xff) - int(sub & 0xff);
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

} // namespace

QImage gaussianBlur(const QImage& source, double sigma)
{
    if (source.isNull() || sigma <= 0.0)
        return source;
    const double dpr = source.devicePixelRatio();
    // A blur this wide keeps no detail finer than a few pixels: work on a smaller copy.
    const int factor = std::clamp(int(sigma / 3.0), 1, 8);
    QImage out;
    if (factor > 1 && source.width() >= 2 * factor && source.height() >= 2 * factor) {
        const QSize small((source.width() + factor - 1) / factor, (source.height() + factor - 1) / factor);
        QImage reduced = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Smooth downscaling itself averages about one reduced pixel; take that from sigma.
        const double rest = std::sqrt(std::max(0.25, sigma * sigma / double(factor * factor) - 0.25));
        out = blurFullResolution(reduced, rest).scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        out = blurFullResolution(source, sigma);
    }
    out.setDevicePixelRatio(dpr);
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

QImage renderBehind(QWidget* widget, const QRect& rect)
{
    const double dpr = widget->devicePixelRatioF();
    QImage img(QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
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
    return img;
}

void BackdropSampler::invalidateAll() { ++g_generation; }

bool BackdropSampler::isReady(QWidget* widget, const QRect& rect, double sigma) const
{
    return valid_ && cacheGeneration_ == g_generation && cacheRect_.size() == rect.size() &&
           cacheOrigin_ == widget->mapTo(widget->window(), rect.topLeft()) && cacheSigma_ == sigma &&
           cache_.devicePixelRatio() == widget->devicePixelRatioF();
}

QImage BackdropSampler::image(QWidget* widget, const QRect& rect, double sigma)
{
    if (isReady(widget, rect, sigma))
        return cache_;
    const QPoint origin = widget->mapTo(widget->window(), rect.topLeft());

    // Grab a margin around the rect so the blur draws on what lies just outside it, but
    // no further than the window reaches; the blur repeats the window's edge pixels.
    const int reach = int(std::ceil(3 * std::max(0.0, sigma)));
    QWidget* top = widget->window();
    const QRect windowInWidget(widget->mapFrom(top, QPoint(0, 0)), top->size());
    QRect grabRect = rect.adjusted(-reach, -reach, reach, reach).intersected(windowInWidget);
    if (!grabRect.contains(rect))
        grabRect = grabRect.united(rect);
    const QImage behind = renderBehind(widget, grabRect);
    const double dpr = behind.devicePixelRatio();
    QImage blurred = gaussianBlur(behind, sigma * dpr);
    const QPoint offset = rect.topLeft() - grabRect.topLeft();
    cache_ = blurred.copy(QRect(QPoint(int(offset.x() * dpr), int(offset.y() * dpr)),
                                QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr)))));
    cache_.setDevicePixelRatio(dpr);
    cacheRect_ = rect;
    cacheOrigin_ = origin;
    cacheSigma_ = sigma;
    cacheGeneration_ = g_generation;
    valid_ = true;
    return cache_;
}

void BackdropSampler::paint(QPainter& painter, QWidget* widget, const QRect& rect, double sigma)
{
    if (rect.isEmpty())
        return;
    const QImage img = image(widget, rect, sigma);
    painter.drawImage(QRectF(rect), img);
}

BackdropBlur::BackdropBlur(double sigma, QWidget* parent) : QWidget(parent), sigma_(sigma)
{
    // It paints everything behind it itself, so what lies below need not repaint with it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackdropBlur::setSigma(double sigma)
{
    if (sigma == sigma_)
        return;
    sigma_ = sigma;
    invalidate();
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
