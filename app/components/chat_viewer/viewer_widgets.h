#pragma once
// Small widgets of the chat viewer: the body that cross-fades between its pages and the
// progress spinner.

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

class QGraphicsOpacityEffect;

namespace dovrin::chat_viewer {

// Pages stacked on one another; changing the page fades the old one out while the new
// one fades in.
class CrossFadeStack : public QWidget {
    Q_OBJECT
public:
    explicit CrossFadeStack(QWidget* parent = nullptr);

    int addPage(QWidget* page);
    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    QWidget* currentPage() const;
    QWidget* page(int index) const;
    bool isFading() const { return animation_.state() == QAbstractAnimation::Running; }
    void finishFade();

    static constexpr int fadeMs = 400;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Snapshot;
    void onFrame(double t);

    std::vector<QPointer<QWidget>> pages_;
    int current_ = -1;
    QVariantAnimation animation_;
    Snapshot* snapshot_ = nullptr;
    QPointer<QGraphicsOpacityEffect> fadeIn_;
};

} // namespace dovrin::chat_viewer
