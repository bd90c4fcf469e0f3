/*
 * Builds rounded rectangle paths and paints blurred box shadows. A shadow is made by filling its
 * shape (the box grown by the spread and moved by the offset) into an offscreen image with a
 * three-sigma margin, blurring that with gaussianBlur, and drawing it over the area it covers.
 * paintBoxShadow renders afresh on each call; BoxShadowEffect, which dropShadow sets on a widget,
 * merges all its shadows into one cached image, rebuilt only after setShadows, a changed box or
 * radius, or a new box size or device pixel ratio. The effect widens the widget's painted area by
 * the farthest shadow's reach so the blur is not clipped.
 */
#include "framework/painting.h"

#include "framework/backdrop_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dovrin {

// Black with the given alpha on the 0..255 scale, e.g. 0x8A for the default barrier shade.
QColor shadowTint(int alpha)
{
    QColor c(Qt::black);
    c.setAlpha(alpha);
    return c;
}

QPainterPath roundedRectPath(const QRectF& rect, const BorderRadius& radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    if (radius.isZero()) {
        path.addRect(rect);
        return path;
    }
    // Negative radii count as square corners.
    double tl = std::max(0.0, radius.topLeft), tr = std::max(0.0, radius.topRight);
    double br = std::max(0.0, radius.bottomRight), bl = std::max(0.0, radius.bottomLeft);
    // Scale all radii down together when two of them would overlap along a side.
    double f = 1.0;
    // Keeps the smallest factor over the four sides and scales every radius by it, so the corners
    // keep their proportions. Example: a 100x40 rect with all radii 30: the top sum 60 fits in
    // 100, but the left sum 60 exceeds 40, so f = 40/60 and each radius becomes 20.
    auto limit = [&f](double sum, double side) {
        if (sum > side && sum > 0)
            f = std::min(f, side / sum);
    };
    limit(tl + tr, rect.width());
    limit(bl + br, rect.width());
    limit(tl + bl, rect.height());
    limit(tr + br, rect.height());
    tl *= f, tr *= f, br *= f, bl *= f;

    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    // Traced clockwise on screen from the end of the top-left corner; each arcTo is a quarter turn
    // with a negative sweep, skipped for a zero radius so two sides meet square.
    path.moveTo(l + tl, t);
    path.lineTo(r - tr, t);
    if (tr > 0)
        path.arcTo(QRectF(r - 2 * tr, t, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r, b - br);
    if (br > 0)
        path.arcTo(QRectF(r - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(l + bl, b);
    if (bl > 0)
        path.arcTo(QRectF(l, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(l, t + tl);
    if (tl > 0)
        path.arcTo(QRectF(l, t, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

namespace {

// The shadow image and where it goes, for one shadow of `box`.
QImage shadowImage(const QRectF& box, const BorderRadius& radius, const BoxShadow& shadow, double dpr,
                   QRectF* where)
{
    const double sigma = BoxShadow::sigmaFor(shadow.blurRadius);
    // Three sigmas hold nearly all of a Gaussian's weight; sigma 4 gives a margin of 12 on every
    // side.
    const double reach = std::ceil(3 * sigma);
    QRectF shape = box.adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius)
                       .translated(shadow.offset);
    // A negative spread larger than half the box leaves no shape; callers skip the null image.
    if (shape.width() <= 0 || shape.height() <= 0) {
        *where = QRectF();
        return {};
    }
    const QRectF area = shape.adjusted(-reach, -reach, reach, reach);
    // Sized in device pixels: a 100x50 area at ratio 2 gives a 200x100 image, while the scale and
    // translate let the drawing use the area's logical coordinates.
    QImage img(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        BorderRadius rr = radius;
        if (!rr.isZero()) {
            // The spread grows or shrinks the corners with the box.
            auto adj = [&](double v) { return v > 0 ? std::max(0.0, v + shadow.spreadRadius) : 0.0; };
            rr = {adj(rr.topLeft), adj(rr.topRight), adj(rr.bottomRight), adj(rr.bottomLeft)};
        }
        p.fillPath(roundedRectPath(shape, rr), shadow.color);
    }
    *where = area;
    // The blur runs on device pixels, hence sigma times the ratio; setting the ratio maps the
    // image back onto `where` when drawn.
    img = gaussianBlur(img, sigma * dpr);
    img.setDevicePixelRatio(dpr);
    return img;
}

double reachOf(const BoxShadow& s)
{
    // How far past the widget a shadow can paint: blur margin, positive spread, and the larger
    // offset component applied to every side. Example: reach 6 from the blur, spread 0, offset (0,
    // 3) gives 9.
    return std::ceil(3 * BoxShadow::sigmaFor(s.blurRadius)) + std::max(0.0, s.spreadRadius) +
           std::max(std::abs(s.offset.x()), std::abs(s.offset.y()));
}

} // namespace

void paintBoxShadow(QPainter& painter, const QRectF& box, const BorderRadius& radius, const BoxShadow& shadow)
{
    QRectF where;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage img = shadowImage(box, radius, shadow, dpr, &where);
    if (!img.isNull())
        painter.drawImage(where, img);
}

BoxShadowEffect::BoxShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

BoxShadowEffect* dropShadow(QWidget* widget, const QColor& color, double blurRadius, QPointF offset,
                            const BorderRadius& radius)
{
    auto* effect = new BoxShadowEffect(widget);
    BoxShadow shadow;
    shadow.color = color;
    shadow.blurRadius = blurRadius;
    shadow.offset = offset;
    effect->setShadows({shadow});
    effect->setBox(QMargins(), radius);
    widget->setGraphicsEffect(effect);
    return effect;
}

void BoxShadowEffect::setShadows(std::vector<BoxShadow> shadows)
{
    shadows_ = std::move(shadows);
    // A null cache makes the next draw rebuild it; the bounding rect is refreshed since the reach
    // may differ.
    cache_ = QImage();
    updateBoundingRect();
    update();
}

void BoxShadowEffect::setBox(const QMargins& boxMargins, const BorderRadius& radius)
{
    // An unchanged box keeps the cache and skips the repaint.
    if (boxMargins == boxMargins_ && radius == radius_)
        return;
    boxMargins_ = boxMargins;
    radius_ = radius;
    cache_ = QImage();
    update();
}

QRectF BoxShadowEffect::boundingRectFor(const QRectF& sourceRect) const
{
    double reach = 0;
    for (const auto& s : shadows_)
        reach = std::max(reach, reachOf(s));
    return sourceRect.adjusted(-reach, -reach, reach, reach);
}

void BoxShadowEffect::draw(QPainter* painter)
{
    const QRectF src = sourceBoundingRect(Qt::LogicalCoordinates);
    // dropShadow passes empty margins, so there the box is the whole widget.
    const QRectF box = src.adjusted(boxMargins_.left(), boxMargins_.top(), -boxMargins_.right(), -boxMargins_.bottom());
    if (!shadows_.empty() && box.width() > 0 && box.height() > 0) {
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Shadows are built around a box at the origin, so moving the widget reuses the cache;
        // only size and ratio changes rebuild it.
        if (cache_.isNull() || cacheSize_ != box.size() || cache_.devicePixelRatio() != dpr) {
            // All shadows into one image, kept until the box changes size.
            QRectF total;
            std::vector<std::pair<QRectF, QImage>> parts;
            const QRectF origin(QPointF(0, 0), box.size());
            for (const auto& s : shadows_) {
                QRectF where;
                QImage img = shadowImage(origin, radius_, s, dpr, &where);
                if (img.isNull())
                    continue;
                // Parts are drawn in list order, later shadows over earlier ones, into an image
                // covering the union of their areas.
                total = total.isNull() ? where : total.united(where);
                parts.emplace_back(where, std::move(img));
            }
            cache_ = QImage();
            if (!parts.empty()) {
                cache_ = QImage(QSize(int(std::ceil(total.width() * dpr)), int(std::ceil(total.height() * dpr))),
                                QImage::Format_ARGB32_Premultiplied);
                cache_.setDevicePixelRatio(dpr);
                cache_.fill(Qt::transparent);
                QPainter p(&cache_);
                for (auto& [where, img] : parts)
                    p.drawImage(where.translated(-total.topLeft()), img);
            }
            cacheRect_ = total;
            cacheSize_ = box.size();
        }
        if (!cache_.isNull())
            painter->drawImage(cacheRect_.translated(box.topLeft()), cache_);
    }
    // The widget is drawn last, over its shadows.
    drawSource(painter);
}

} // namespace dovrin
