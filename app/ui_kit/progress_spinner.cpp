/*
 * Animates an arc: a 16 ms timer runs only between show and hide events, advances phase_ and
 * schedules a repaint, and paintEvent derives the arc's start angle and length from phase_.
 */
#include "ui_kit/progress_spinner.h"

#include <QPainter>

#include <cmath>

namespace dovrin {

namespace {
constexpr int kTickMs = 16;
constexpr int kStepsPerTurn = 90;  // about 1.4 s for one turn
}

ProgressSpinner::ProgressSpinner(const QColor& color, int diameter, double strokeWidth, QWidget* parent)
    : QWidget(parent), color_(color), strokeWidth_(strokeWidth)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps after four turns (360 steps), where the start is a whole number of turns and the
        // sweep is back at its minimum, so the wrap doesn't jump.
        phase_ = (phase_ + 1) % (kStepsPerTurn * 4);
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent*) { timer_.start(); }

void ProgressSpinner::hideEvent(QHideEvent*) { timer_.stop(); }

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, strokeWidth_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half the stroke plus half a pixel keeps the round-capped pen inside the widget.
    const double inset = strokeWidth_ / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc turns while its length breathes between a short and a long sweep.
    const double t = double(phase_) / kStepsPerTurn;  // turns
    const double start = -t * 360.0;
    // The length cycles once every two turns: phase 45 gives t 0.5 and 150°, phase 90 gives 260°.
    const double sweep = 40.0 + 220.0 * (0.5 - 0.5 * std::cos(t * M_PI));
    // Qt takes angles in sixteenths of a degree; negative values run clockwise.
    p.drawArc(box, int(start * 16), int(-sweep * 16));
}

} // namespace dovrin
