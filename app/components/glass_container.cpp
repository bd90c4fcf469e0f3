/*
 * Paints a frosted-glass panel in two layers. The constructor puts the child inside a layout and
 * gives the widget a shadow effect around the margin box. Each paint then composes an offscreen
 * image the size of the panel, at the screen's pixel ratio. Into it go the blurred backdrop, the
 * tinted sheen and the border ring, and the result is masked to the rounded corners before it is
 * drawn into the panel rectangle.
 */
#include "components/glass_container.h"

#include "ui_kit/style.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace dovrin {

namespace {
constexpr double kBorderWidth = 1.5;
}

GlassContainer::GlassContainer(QWidget* child, QMargins padding, std::optional<QMargins> margin,
                               BorderRadius borderRadius, double blur, QWidget* parent)
    : QWidget(parent), child_(child), padding_(padding), margin_(margin), borderRadius_(borderRadius), blur_(blur)
{
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The child's inset is margin plus padding: a margin of (0, 0, 0, 16) and a padding of 16 all
    // round give (16, 16, 16, 32).
    layout->setContentsMargins(this->margin() + padding_);
    if (child)
        layout->addWidget(child);

    // The shadow falls outside the widget, so an effect paints it.
    auto* effect = new BoxShadowEffect(this);
    effect->setShadows({shadow()});
    effect->setBox(this->margin(), BorderRadius::zero());
    setGraphicsEffect(effect);
}

BoxShadow GlassContainer::shadow()
{
    BoxShadow s;
    // 0.05 × 255 = 12.75, which rounds to an alpha of 13.
    s.color = ui_kit::style::shade(int(std::lround(0.05 * 255)));
    s.blurRadius = 24;
    s.spreadRadius = -4;
    s.offset = QPointF(0, 8);
    return s;
}

QRect GlassContainer::panelRect() const { return rect().marginsRemoved(margin()); }

// Resizing changes the area the backdrop is sampled from, so the sampler is invalidated on every
// resize.
void GlassContainer::resizeEvent(QResizeEvent*) { backdrop_.invalidate(); }

void GlassContainer::paintEvent(QPaintEvent*)
{
    const QRect panel = panelRect();
    // A margin that uses up the whole widget leaves nothing to paint, and this also avoids
    // creating an image of zero size.
    if (panel.isEmpty())
        return;
    const double dpr = devicePixelRatioF();
    const QRectF local(QPointF(0, 0), QSizeF(panel.size()));

    // The size is rounded up so fractional device pixels are still covered: 101 logical pixels at
    // a ratio of 1.5 give 151.5, so 152.
    QImage img(QSize(int(std::ceil(panel.width() * dpr)), int(std::ceil(panel.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing);
        // What lies behind, blurred.
        if (blur_ > 0)
            q.drawImage(local, backdrop_.image(this, panel, blur_));
        // White at 40 % carrying the white 50 % -> 20 % sheen: the fill's opacity
        // modulates its gradient.
        QLinearGradient sheen(local.topLeft(), local.bottomRight());
        // The sheen stops have alphas of 128 (0.5 × 255 = 127.5, rounded) and 51. The opacity of
        // 0.4 below scales them to about 51 and 20.
        sheen.setColorAt(0, ui_kit::style::glass(int(std::lround(0.5 * 255))));
        sheen.setColorAt(1, ui_kit::style::glass(int(std::lround(0.2 * 255))));
        q.setOpacity(0.4);
        q.fillRect(local, sheen);
        q.setOpacity(1.0);
        // The border lies inside the box edge.
        QPainterPath ring = roundedRectPath(local, borderRadius_);
        // Each inner corner radius is the outer one minus the border width, floored at zero: 24
        // becomes 22.5, and 1 becomes 0.
        const BorderRadius inner{std::max(0.0, borderRadius_.topLeft - kBorderWidth),
                                 std::max(0.0, borderRadius_.topRight - kBorderWidth),
                                 std::max(0.0, borderRadius_.bottomRight - kBorderWidth),
                                 std::max(0.0, borderRadius_.bottomLeft - kBorderWidth)};
        ring = ring.subtracted(roundedRectPath(local.adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth), inner));
        q.fillPath(ring, ui_kit::style::glass(int(std::lround(0.5 * 255))));
        // Everything clipped to the rounded corners, with smooth edges.
        if (!borderRadius_.isZero()) {
            QImage mask(img.size(), QImage::Format_ARGB32_Premultiplied);
            mask.setDevicePixelRatio(dpr);
            mask.fill(Qt::transparent);
            {
                QPainter m(&mask);
                m.setRenderHint(QPainter::Antialiasing);
                m.fillPath(roundedRectPath(local, borderRadius_), Qt::black);
            }
            // DestinationIn keeps the image only where the antialiased mask is opaque, which
            // smooths the edges of the corners.
            q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            q.drawImage(0, 0, mask);
        }
    }
    QPainter p(this);
    p.drawImage(QRectF(panel), img);
}

} // namespace dovrin
