#include "components/chat_viewer/viewer_widgets.h"


#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace dovrin::chat_viewer {

// The outgoing page as it last looked, fading out above the incoming one.
class CrossFadeStack::Snapshot : public QWidget {
public:
    explicit Snapshot(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QPixmap pixmap;
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(opacity);
        p.drawPixmap(0, 0, pixmap);
    }
};

CrossFadeStack::CrossFadeStack(QWidget* parent) : QWidget(parent), snapshot_(new Snapshot(this))
{
    animation_.setDuration(fadeMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onFrame(v.toDouble()); });
    connect(&animation_, &QVariantAnimation::finished, this, &CrossFadeStack::finishFade);
}

int CrossFadeStack::addPage(QWidget* page)
{
    page->setParent(this);
    page->setGeometry(rect());
    page->setVisible(pages_.empty());
    pages_.emplace_back(page);
    if (current_ < 0)
        current_ = 0;
    snapshot_->raise();
    return int(pages_.size()) - 1;
}

QWidget* CrossFadeStack::page(int index) const
{
    return index >= 0 && index < int(pages_.size()) ? pages_[std::size_t(index)].data() : nullptr;
}

QWidget* CrossFadeStack::currentPage() const { return page(current_); }

void CrossFadeStack::setCurrentIndex(int index)
{
    if (index == current_ || !page(index))
        return;
    finishFade();
    QWidget* old = currentPage();
    QWidget* next = page(index);
    current_ = index;
    next->setGeometry(rect());
    if (!isVisible() || !old || size().isEmpty()) {
        if (old)
            old->hide();
        next->show();
        return;
    }
    snapshot_->pixmap = old->grab();
    snapshot_->opacity = 1;
    snapshot_->setGeometry(rect());
    old->hide();
    fadeIn_ = new QGraphicsOpacityEffect(next);
    fadeIn_->setOpacity(0);
    next->setGraphicsEffect(fadeIn_);
    next->show();
    snapshot_->show();
    snapshot_->raise();
    animation_.start();
}

void CrossFadeStack::onFrame(double t)
{
    snapshot_->opacity = 1 - t;
    snapshot_->update();
    if (fadeIn_)
        fadeIn_->setOpacity(t);
}

void CrossFadeStack::finishFade()
{
    if (animation_.state() == QAbstractAnimation::Running)
        animation_.stop();
    snapshot_->hide();
    snapshot_->pixmap = QPixmap();
    if (QWidget* p = currentPage(); p && fadeIn_)
        p->setGraphicsEffect(nullptr);  // deletes the effect
    fadeIn_ = nullptr;
}

void CrossFadeStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (auto& p : pages_)
        if (p)
            p->setGeometry(rect());
    snapshot_->setGeometry(rect());
}

} // namespace dovrin::chat_viewer
