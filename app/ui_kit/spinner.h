#pragma once
// The progress indicators: the circular spinner, an arc that turns while the widget is
// visible (and the same arc painted into a box, for spinners drawn inside other painting),
// and the thin bars of a known fraction.

#include <QColor>
#include <QRectF>
#include <QTimer>
#include <QWidget>

class QPainter;
class QProgressBar;

namespace dovrin::ui_kit {

// The arc after `turns` turns (any real number; the look repeats every turn).
void paintSpinner(QPainter& painter, const QRectF& box, const QColor& color, double turns, double strokeWidth);

// A 6 px bar without text, green on light grey.
QProgressBar* makeProgressBar(const QString& objectName, QWidget* parent);

// A painted bar of `height` with round ends: the track, and the fill over the fraction.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    ProgressLine(const QColor& track, const QColor& fill, int height = 8, QWidget* parent = nullptr);
    // Clamped to 0..1.
    void setValue(double value);
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor track_, fill_;
    double value_ = 0;
};

class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    ProgressSpinner(const QColor& color, int diameter = 36, double strokeWidth = 4, QWidget* parent = nullptr);

    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    double strokeWidth_;
    int phase_ = 0;  // advances one step per tick
    QTimer timer_;
};

} // namespace dovrin::ui_kit
