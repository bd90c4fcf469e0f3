#pragma once
// The circular progress spinner: an arc that turns while the widget is visible.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace dovrin {

class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    ProgressSpinner(const QColor& color, int diameter = 36, double strokeWidth = 4, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    // True while it turns (it only turns while shown).
    bool isSpinning() const { return timer_.isActive(); }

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

} // namespace dovrin
