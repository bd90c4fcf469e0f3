#pragma once
// Small painting helpers shared by panels and cards: per-corner radii, box shadows with
// the toolkit's blur-radius convention, and an effect that paints such shadows outside
// a widget's own rectangle (where a paintEvent cannot reach).

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;

namespace dovrin {

// Black at `alpha` (0..255): the shadows, slide edges and default barrier the framework
// paints on its own, below the kit and its colours. Only their strength differs.
QColor shadowTint(int alpha);

struct BorderRadius {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

    static BorderRadius all(double r) { return {r, r, r, r}; }
    static BorderRadius zero() { return {}; }
    bool isZero() const { return topLeft <= 0 && topRight <= 0 && bottomRight <= 0 && bottomLeft <= 0; }
    bool operator==(const BorderRadius&) const = default;
};

// A rounded rectangle path; radii larger than the rectangle allows are scaled down
// together, as CSS does.
QPainterPath roundedRectPath(const QRectF& rect, const BorderRadius& radius);

struct BoxShadow {
    QColor color = shadowTint(64);
    double blurRadius = 0;  // as the toolkit gives it; sigma = blurRadius * 0.57735 + 0.5
    double spreadRadius = 0;
    QPointF offset;

    static double sigmaFor(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
};

// Paints `shadow` of the rounded box `box` (the box itself is not filled).
void paintBoxShadow(QPainter& painter, const QRectF& box, const BorderRadius& radius, const BoxShadow& shadow);

// Draws box shadows around a widget and then the widget. The shadowed box is the
// widget's rectangle minus `boxMargins`. Install with widget->setGraphicsEffect().
class BoxShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit BoxShadowEffect(QObject* parent = nullptr);

    void setShadows(std::vector<BoxShadow> shadows);
    void setBox(const QMargins& boxMargins, const BorderRadius& radius);
    const std::vector<BoxShadow>& shadows() const { return shadows_; }

    QRectF boundingRectFor(const QRectF& sourceRect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    std::vector<BoxShadow> shadows_;
    QMargins boxMargins_;
    BorderRadius radius_;
    QImage cache_;
    QRectF cacheRect_;  // where cache_ is drawn, in source coordinates
    QSizeF cacheSize_;
};

// Installs one shadow under `widget`'s whole rectangle, with `radius` rounded corners.
BoxShadowEffect* dropShadow(QWidget* widget, const QColor& color, double blurRadius, QPointF offset,
                            const BorderRadius& radius = BorderRadius::zero());

} // namespace dovrin
