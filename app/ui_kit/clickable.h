#pragma once
// A widget that runs an action on a left click released over it, so a press that
// is dragged off it does nothing. It shows the pointing hand; one that should not
// unsets the cursor.

#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <utility>

namespace dovrin::ui_kit {

class Clickable : public QWidget {
public:
    explicit Clickable(std::function<void()> onClick, QWidget* parent = nullptr)
        : QWidget(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

} // namespace dovrin::ui_kit
