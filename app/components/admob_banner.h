#pragma once
// An ad slot. Nothing is loaded and nothing is drawn: the slot is the empty space of
// the box its caller puts it in.

#include <QSize>
#include <QWidget>

#include <optional>

namespace dovrin {

class AdMobBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize mediumRectangle{300, 250};

    explicit AdMobBanner(std::optional<QSize> adSize = std::nullopt, QWidget* parent = nullptr);

    // Kept for the caller's sake; the banner itself never uses it.
    std::optional<QSize> adSize() const { return adSize_; }

    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QSize> adSize_;
};

} // namespace dovrin
