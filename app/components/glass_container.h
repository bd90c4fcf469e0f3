#pragma once
// GlassContainer: the frosted-glass panel. From the outside in: the margin, a soft
// shadow of the (square) margin box, then clipped to the rounded corners the blurred
// backdrop, a white 40 % fill with a white 50 % -> 20 % diagonal sheen, a white 50 %
// border 1.5 wide, the padding and the child.
//
//   auto* tile = new GlassContainer(row, QMargins(16, 16, 16, 16), QMargins(0, 0, 0, 16),
//                                   BorderRadius::all(24), 15);

#include "framework/backdrop_blur.h"
#include "framework/painting.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace dovrin {

class GlassContainer : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child`. No margin means the panel sits flush in its parent.
    GlassContainer(QWidget* child, QMargins padding, std::optional<QMargins> margin,
                   BorderRadius borderRadius, double blur = 15, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    QMargins padding() const { return padding_; }
    QMargins margin() const { return margin_.value_or(QMargins()); }
    BorderRadius borderRadius() const { return borderRadius_; }
    double blur() const { return blur_; }
    // The panel's own box: the widget's rectangle minus the margin.
    QRect panelRect() const;

    static BoxShadow shadow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> child_;
    QMargins padding_;
    std::optional<QMargins> margin_;
    BorderRadius borderRadius_;
    double blur_;
    BackdropSampler backdrop_;
};

} // namespace dovrin
