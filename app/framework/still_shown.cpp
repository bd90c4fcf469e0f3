#include "framework/still_shown.h"

#include "framework/navigator.h"

#include <QEvent>
#include <QTimer>

namespace dovrin {

extern const char* const kRouteRemovedProperty;

bool isStillShown(const QWidget* widget)
{
    if (!widget)
        return false;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(kRouteRemovedProperty).toBool())
            return false;
    return true;
}

bool isMountedInPageTree(const QWidget* widget)
{
    if (!widget)
        return false;
    if (isStillShown(widget))
        return true;
    // A route that has left its stack stays in the tree until its transition has ended;
    // then its widget is hidden and deleted.
    const Route* route = Route::of(widget);
    return route && !route->isActive() && route->widget() && !route->widget()->isHidden();
}

bool StillShown::isShown() const { return isStillShown(widget_.data()); }

namespace {

class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWidget* widget, std::function<void()> callback)
        : QObject(widget), widget_(widget), callback_(std::move(callback))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint && callback_) {
            widget_->removeEventFilter(this);
            // After this frame is done, not inside its painting.
            QTimer::singleShot(0, widget_, std::move(callback_));
            callback_ = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    QWidget* widget_;
    std::function<void()> callback_;
};

} // namespace

void runAfterFirstFrame(QWidget* widget, std::function<void()> callback)
{
    if (widget && callback)
        new FirstFrameWatcher(widget, std::move(callback));
}

} // namespace dovrin
