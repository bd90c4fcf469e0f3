#pragma once
// The still-shown guard every coroutine of a screen uses after each co_await.
//
//   QCoro::Task<> ChatsPage::reload()
//   {
//       StillShown shown(this);                       // before the first co_await
//       auto entries = co_await QtConcurrent::run(readIndex, path);
//       if (!shown)                                   // page deleted or popped meanwhile
//           co_return;                                // touch no member, navigate nowhere
//       entries_ = std::move(entries);
//       ...
//   }
//
// The guard lives in the coroutine frame, so checking it is safe even when `this` is
// gone. It says false once the widget is destroyed, or once the route that holds it
// was popped, replaced or removed from its Navigator (the widget may still exist while
// its closing transition runs). A page merely covered by another page stays shown.
//
// Values handed across a co_await follow the g++ 12 rule in framework/awaited.h.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace dovrin {

class StillShown {
public:
    explicit StillShown(QWidget* widget) : widget_(widget) {}

    bool isShown() const;
    explicit operator bool() const { return isShown(); }
    QWidget* widget() const { return widget_.data(); }

private:
    QPointer<QWidget> widget_;
};

// True when the widget exists and no route holding it has left its Navigator.
bool isStillShown(const QWidget* widget);

// True while `widget` is part of the page tree: it exists and its route is on its
// Navigator's stack, or has left it but is still on screen during its closing
// transition. A page merely covered by another page is mounted.
bool isMountedInPageTree(const QWidget* widget);

// Runs `callback` once, on the event loop turn after `widget` was first painted (the
// "after the first frame" hook). Nothing runs if the widget dies first.
void runAfterFirstFrame(QWidget* widget, std::function<void()> callback);

} // namespace dovrin
