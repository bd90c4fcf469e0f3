#pragma once
// Navigator: the stack of pages and dialog routes that fills the content area.
//
// Every route's widget is a child of the Navigator, stacked in route order: a page
// covers what lies below it (covered pages are hidden but keep their state), a dialog
// route lies over the routes below it with a barrier and, optionally, a blur of them.
// Floating notices (notices.h) float above all routes. Escape closes the top dialog
// (where its options allow) wherever in the window the keyboard focus is.
//
//   Navigator* nav = Navigator::of(this);                 // from any widget inside it
//   nav->push(std::make_unique<ChatPreview>(path));        // standard page transition
//   nav->pushReplacement(std::make_unique<MacOSHome>(), RouteTransition::fade(260));
//   nav->pushNamed("storage");                             // from the route table
//   nav->pop();                                            // or pop(result)
//
//   // A dialog whose answer is awaited (see StillShown for the guard):
//   DialogOptions o;
//   o.barrierColor = shadowTint(97);  o.blurSigma = 10;  o.maxSize = {420, 0};
//   o.barrierLabel = "Sign Out Confirmation";  o.transition = RouteTransition::fade(200);
//   StillShown shown(this);
//   QVariant answer = co_await showDialog(this, new ConfirmCard, o);
//   if (!shown || !answer.toBool()) co_return;
//
//   // Inside the dialog's content, a button answers:   Navigator::closeDialogOf(this, true);
//
// Results are delivered on the next event-loop turn after the pop, never inside it, so
// a continuation may push or pop freely. A route removed without a result, or left on
// the stack when the Navigator dies, completes with an invalid QVariant.
//
// Tests: Navigator::setAnimationsEnabled(false) makes every transition end at once;
// finishTransitions() ends the running ones. Process events once to deliver results.

#include "framework/painting.h"
#include "framework/route_transition.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace dovrin {

class Navigator;
class RouteObserver;

// The awaitable end of a route: co_await it for the pop result, or attach callbacks.
class RouteCompletion {
public:
    QVariant value() const;  // invalid until done
    // Runs fn(result) once the route completes (at once, later in the loop, if it has).
    void then(std::function<void(const QVariant&)> fn) const;

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) const;
    QVariant await_resume() const;

    struct State;
    explicit RouteCompletion(std::shared_ptr<State> s) : state_(std::move(s)) {}

private:
    std::shared_ptr<State> state_;
};

enum class DialogPlacement {
    Center,  // content centred at its preferred size, bounded by maxSize and insets
    Fill,    // content fills the whole route area minus insets (lightbox pages)
};

// Not an aggregate on purpose, so `co_await showDialog(this, card, DialogOptions{})` is
// safe (the g++ 12 pitfall in framework/awaited.h).
struct DialogOptions {
    DialogOptions() {}

    // A click on the barrier (outside the content) and the Escape key run maybePop().
    bool barrierDismissible = true;
    // Barrier colour, alpha included (shadowTint(0x8A): black at 54 %, the toolkit default).
    QColor barrierColor = shadowTint(0x8A);
    // Announced to assistive technologies as the barrier's accessible name.
    QString barrierLabel;
    // Gaussian blur (sigma) of everything behind the dialog; 0 for none. What lies
    // behind is taken when the dialog first paints and again after route changes and
    // resizes (BackdropSampler::invalidateAll() forces a fresh take).
    double blurSigma = 0;
    RouteTransition transition = RouteTransition::fade(200);
    DialogPlacement placement = DialogPlacement::Center;
    // Space kept free between the route area's edges and the content.
    QMargins insets = QMargins(24, 24, 24, 24);
    // Largest content size; 0 or negative means no limit in that direction. With a
    // width limit the content takes that width (or all there is when narrower); without
    // one it takes its preferred width. Heights follow heightForWidth or the size hint.
    QSize maxSize = QSize(0, 0);
    QString name;  // the route's name, for observers and tests
};

class Route : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Dialog };

    Kind kind() const { return kind_; }
    bool isDialog() const { return kind_ == Kind::Dialog; }
    QString name() const { return name_; }
    // The widget stacked in the Navigator: the page itself, or the dialog's barrier layer.
    QWidget* widget() const { return widget_; }
    // What the caller gave: the page, or the dialog's content.
    QWidget* content() const { return content_; }
    Navigator* navigator() const { return navigator_; }
    const DialogOptions& dialogOptions() const { return dialogOptions_; }
    const RouteTransition& transition() const { return transition_; }

    bool isActive() const { return active_; }  // still on its Navigator's stack
    bool isCurrent() const;                   // the topmost route
    bool isFirst() const;                     // the bottom route

    RouteCompletion completion() const { return RouteCompletion(completion_); }

    // Leaves the stack with `result` while still on it, wherever it lies (the top route
    // with its closing transition). Returns whether it closed; a route that has gone
    // already, or the only one left, stays as it is.
    bool close(const QVariant& result = {});

    // While the predicate says false, maybePop() (back requests, barrier clicks, Escape)
    // leaves this route in place and calls onPopBlocked instead; pop() always pops.
    void setCanPop(std::function<bool()> canPop) { canPop_ = std::move(canPop); }
    void setOnPopBlocked(std::function<void()> fn) { onPopBlocked_ = std::move(fn); }
    bool canPopNow() const { return !canPop_ || canPop_(); }

    // The route whose widget holds `w` (w itself or an ancestor), or null.
    static Route* of(const QWidget* w);

Q_SIGNALS:
    // Emitted once when the route leaves the stack, before its closing transition.
    void removed(const QVariant& result);

private:
    friend class Navigator;
    Route(Kind kind, Navigator* navigator, QWidget* content, QWidget* widget, QString name);
    void complete(const QVariant& result);

    Kind kind_;
    Navigator* navigator_;
    QPointer<QWidget> content_;
    QPointer<QWidget> widget_;
    QString name_;
    RouteTransition transition_;
    DialogOptions dialogOptions_;
    bool active_ = true;
    std::shared_ptr<RouteCompletion::State> completion_;
    std::function<bool()> canPop_;
    std::function<void()> onPopBlocked_;
    QPointer<QWidget> focusBefore_;  // focus to give back when this route leaves
    QPointer<Route> replaced_;       // the route a pushReplacement is replacing
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<std::unique_ptr<QWidget>()>;
    using RouteTable = std::map<QString, PageBuilder>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The nearest Navigator that holds `w` (w itself included), or null.
    static Navigator* of(const QWidget* w);
    // The outermost Navigator above `w`: the application's root stack.
    static Navigator* rootOf(const QWidget* w);

    void setRoutes(RouteTable routes) { routes_ = std::move(routes); }
    const RouteTable& routes() const { return routes_; }
    // A new page from the route table, or null for an unknown name.
    std::unique_ptr<QWidget> buildNamed(const QString& name) const;

    void addObserver(RouteObserver* observer);

    // Pushes a page. Returns its route.
    Route* push(std::unique_ptr<QWidget> page, RouteTransition transition = RouteTransition::standardPage(),
                const QString& name = {});
    // Pushes the page the route table builds for `name`; null when there is none.
    Route* pushNamed(const QString& name, RouteTransition transition = RouteTransition::standardPage());
    // Pushes `page` and removes the current top route (completing it with `result`)
    // once the new page has finished entering. The removed route plays no animation.
    Route* pushReplacement(std::unique_ptr<QWidget> page, RouteTransition transition = RouteTransition::standardPage(),
                           const QVariant& result = {}, const QString& name = {});
    // Pushes a dialog route holding `content` over the current routes.
    Route* pushDialog(std::unique_ptr<QWidget> content, const DialogOptions& options = {});

    // Pops the top route, whatever it is, completing it with `result`. Popping the
    // only route is refused (the stack is never empty); returns whether it popped.
    bool pop(const QVariant& result = {});
    // Pops unless the top route declines (setCanPop) or is the only route. Returns true
    // when the request was handled (popped or declined), false when nothing could pop.
    bool maybePop(const QVariant& result = {});
    bool canPop() const;
    // Pops routes until `pred(route)` holds for the top one.
    void popUntil(const std::function<bool(Route*)>& pred);
    // Removes a route wherever it is (the top one with its closing transition).
    void removeRoute(Route* route, const QVariant& result = {});
    // Closes the route that holds `w` (Route::of) with `result` if it is still on its
    // stack; false when there is none or it has gone already (a widget that is gone
    // arrives here as null).
    static bool closeRouteOf(const QWidget* w, const QVariant& result = {});
    // The same for the dialog route that holds `w`; a page holding `w` stays.
    static bool closeDialogOf(const QWidget* w, const QVariant& result = {});

    Route* currentRoute() const;
    std::vector<Route*> routeStack() const;  // bottom first
    int depth() const { return int(stack_.size()); }

    bool isAnimating() const;
    void finishTransitions();
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();
    // Stretches every transition by this factor, so a test can act while one still runs
    // however loaded the machine is; 1 restores the real durations.
    static void setDurationScaleForTesting(int factor);

Q_SIGNALS:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Transition;
    friend class Transition;
    friend class DialogLayer;

    Route* insertRoute(Route* route);
    void startEnter(Route* route, std::function<void()> done);
    void startExit(Route* route);
    void layoutRoute(Route* route);
    void updateVisibility();
    void raiseOverlays();
    void notifyPushed(Route* route, Route* previous);
    void notifyPopped(Route* route, Route* previous);
    void retire(Route* route, const QVariant& result);

    RouteTable routes_;
    std::vector<Route*> stack_;
    std::vector<QPointer<RouteObserver>> observers_;
    std::vector<Transition*> transitions_;
};

// Shows `content` as a dialog route on the root Navigator above `context` and completes
// with the value it was popped with (invalid when dismissed by barrier or Escape).
// Without a Navigator above `context` the content is deleted and the task ends at once.
QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, const DialogOptions& options = {});
// The callback form: onClosed(result) runs once the dialog has closed. Returns the route.
Route* showDialog(QWidget* context, QWidget* content, const DialogOptions& options,
                  std::function<void(const QVariant&)> onClosed);

// `color` with its alpha replaced by `opacity` (0..1), as the barrier shades are given.
QColor withOpacity(const QColor& color, double opacity);

} // namespace dovrin
