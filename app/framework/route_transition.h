#pragma once
// How a route enters and leaves the screen. The Navigator animates a snapshot of the
// route's widget and shows the live widget once the animation ends; the closing
// animation plays the same curve backwards.

#include <QEasingCurve>

#include <utility>

namespace dovrin {

struct RouteTransition {
    enum class Kind {
        None,       // appears and disappears at once
        Slide,      // the platform's standard page transition: slides in from the right
        Fade,       // opacity follows the curved animation value
        FadeScale,  // opacity as Fade, scaled about the centre from scaleFrom to 1
    };

    // Constructors rather than an aggregate: the g++ 12 pitfall in framework/awaited.h.
    RouteTransition() {}
    RouteTransition(Kind k, int ms, QEasingCurve c, double from)
        : kind(k), durationMs(ms), curve(std::move(c)), scaleFrom(from)
    {
    }

    Kind kind = Kind::Slide;
    int durationMs = 300;
    QEasingCurve curve = QEasingCurve::OutCubic;
    double scaleFrom = 1.0;

    static RouteTransition none() { return {Kind::None, 0, QEasingCurve::Linear, 1.0}; }
    static RouteTransition standardPage() { return {Kind::Slide, 300, QEasingCurve::OutCubic, 1.0}; }
    // A linear fade, as the screen swaps (260 ms, 220 ms) use.
    static RouteTransition fade(int durationMs, QEasingCurve curve = QEasingCurve::Linear)
    {
        return {Kind::Fade, durationMs, curve, 1.0};
    }
    // The lightbox transition: fade in while growing from 0.96 to full size.
    static RouteTransition fadeScale(int durationMs, QEasingCurve curve = QEasingCurve::OutCubic,
                                     double scaleFrom = 0.96)
    {
        return {Kind::FadeScale, durationMs, curve, scaleFrom};
    }
};

} // namespace dovrin
