/*
 * Provides the spinner arc as a free painting function that the ProgressSpinner widget and other
 * painting code share, plus two fraction bars: a style-sheeted QProgressBar factory and
 * ProgressLine, which paints a track and a fill. The widget's timer runs only while it is shown,
 * advancing phase_ one step per 16 ms tick and repainting through paintSpinner.
 */
#include "ui_kit/spinner.h"

#include "ui_kit/style.h"

#include <QPainter>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dovrin::ui_kit {

namespace {
constexpr int kTickMs = 16;
constexpr int kStepsPerTurn = 90;  // about 1.4 s for one turn
}

void paintSpinner(QPainter& painter, const QRectF& box, const QColor& color, double turns, double strokeWidth)
{
    // save and restore leave the caller's pen, brush and render hints as they were, since the
    // painter may be drawing other things too.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = strokeWidth / 2 + 0.5;
    const QRectF arc = box.adjusted(inset, inset, -inset, -inset);
    // The arc turns while its length breathes between a short and a long sweep.
    const double start = -turns * 360.0;
    // The length cycles once per turn: turns 0 gives 40°, 0.25 gives 150° and 0.5 gives 260°. The
    // start moves clockwise, because angles are in sixteenths of a degree and negative values run
    // clockwise.
    const double sweep = 40.0 + 220.0 * (0.5 - 0.5 * std::cos(turns * 2 * std::numbers::pi));
    painter.drawArc(arc, int(start * 16), int(-sweep * 16));
    painter.restore();
}

ProgressSpinner::ProgressSpinner(const QColor& color, int diameter, double strokeWidth, QWidget* parent)
    : QWidget(parent), color_(color), strokeWidth_(strokeWidth)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Loading"));
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps at one turn, where both the angle and the sweep repeat, so phase_ stays within
        // 0..89.
        phase_ = (phase_ + 1) % kStepsPerTurn;
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent*) { timer_.start(); }

void ProgressSpinner::hideEvent(QHideEvent*) { timer_.stop(); }

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSpinner(p, QRectF(rect()), color_, double(phase_) / kStepsPerTurn, strokeWidth_);
}

QProgressBar* makeProgressBar(const QString& objectName, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setTextVisible(false);
    // A height of 6 with a 3 px corner radius gives both the track and the chunk round ends.
    bar->setFixedHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                                      "QProgressBar::chunk{background:%2;border-radius:3px;}")
                           .arg(style::css(style::border), style::css(style::accent)));
    return bar;
}

ProgressLine::ProgressLine(const QColor& track, const QColor& fill, int height, QWidget* parent)
    : QWidget(parent), track_(track), fill_(fill)
{
    setFixedHeight(height);
}

void ProgressLine::setValue(double value)
{
    value_ = std::clamp(value, 0.0, 1.0);
    update();
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    p.setBrush(track_);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    // At zero nothing covers the track. Otherwise the fill spans width times value: 50 px of a 200
    // px line at 0.25.
    if (value_ > 0) {
        p.setBrush(fill_);
        p.drawRoundedRect(QRectF(0, 0, width() * value_, height()), radius, radius);
    }
}

} // namespace dovrin::ui_kit
