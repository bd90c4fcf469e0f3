/*
 * Tests the Navigator route stack inside a shown window: push, pushNamed, pushReplacement, pop,
 * maybePop and routes closing themselves, how completion results reach callbacks and coroutines,
 * RouteObserver notices to RouteAware subscribers, StillShown, owner lookups, animated transitions
 * and runAfterFirstFrame. NavigatorTest's SetUp builds an 800x600 window, registers the "/" and
 * "storage" routes, attaches an observer and pushes "/" with no transition, so each test starts
 * with exactly one route, "root". Each page widget carries its name as objectName so names() can
 * read the stack back. Results and deletions arrive on a later event-loop turn, so many checks
 * come only after deliverEvents().
 */
#include "framework/navigator.h"
#include "support/host_window.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"
#include "framework/route_observer.h"
#include "framework/still_shown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace dovrin;
using dovrin::testing::deliverEvents;
using dovrin::testing::NavigatorWindowTest;

namespace {

// The name is both the label text and the objectName; names() reads the objectName back.
std::unique_ptr<QWidget> page(const QString& name)
{
    auto w = std::make_unique<QLabel>(name);
    w->setObjectName(name);
    return w;
}

class NavigatorTest : public NavigatorWindowTest {
protected:
    void SetUp() override
    {
        buildWindow(QSize(800, 600));
        // Only these two names resolve; pushNamed with any other name returns nullptr, as the
        // first test shows with "nowhere".
        nav->setRoutes({{"/", [] { return page("root"); }}, {"storage", [] { return page("storage"); }}});
        nav->addObserver(&observer);
        // No transition, so the root page is in place and current before the window is shown.
        nav->pushNamed("/", RouteTransition::none());
        ASSERT_TRUE(showWindow());
    }

    // Lists the stack from bottom to top, giving an empty string for a route that has no content
    // widget.
    std::vector<QString> names() const
    {
        std::vector<QString> out;
        for (Route* r : nav->routeStack())
            out.push_back(r->content() ? r->content()->objectName() : QString());
        return out;
    }

    RouteObserver observer;
};

// Records notices in the order they arrive, so tests can compare exact sequences.
struct Recorder : RouteAware {
    std::vector<std::string> events;
    void didPush() override { events.push_back("push"); }
    void didPushNext() override { events.push_back("pushNext"); }
    void didPopNext() override { events.push_back("popNext"); }
    void didPop() override { events.push_back("pop"); }
};

TEST_F(NavigatorTest, PushPopAndReplaceKeepTheStackAndShowOnlyTheTopPage)
{
    EXPECT_EQ(names(), (std::vector<QString>{"root"}));
    // The root widget pointer is kept to check its visibility as pages cover and uncover it.
    QWidget* root = nav->currentRoute()->widget();

    Route* storage = nav->pushNamed("storage");
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(names(), (std::vector<QString>{"root", "storage"}));
    EXPECT_TRUE(storage->widget()->isVisible());
    EXPECT_FALSE(root->isVisible()) << "a covered page is hidden";
    // The top page fills the navigator's whole rect.
    EXPECT_EQ(storage->widget()->geometry(), nav->rect());

    // Replaces the top route only, so the stack stays at two: storage stops being active and
    // detail becomes current.
    Route* detail = nav->pushReplacement(page("detail"));
    EXPECT_EQ(names(), (std::vector<QString>{"root", "detail"}));
    EXPECT_FALSE(storage->isActive());
    EXPECT_TRUE(detail->isCurrent());

    // A QPointer becomes null when the widget is deleted, which lets the test see the deferred
    // deletion.
    QPointer<QWidget> detailWidget = detail->widget();
    EXPECT_TRUE(nav->pop());
    EXPECT_EQ(names(), (std::vector<QString>{"root"}));
    EXPECT_TRUE(root->isVisible()) << "the page below shows again";
    deliverEvents();
    EXPECT_TRUE(detailWidget.isNull()) << "a popped page is deleted";

    EXPECT_FALSE(nav->pop()) << "the only route stays";
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->pushNamed("nowhere"), nullptr);
}

TEST_F(NavigatorTest, PopDeliversTheResultToAwaitersAndCallbacks)
{
    Route* r = nav->push(page("ask"));
    QVariant viaCallback;
    r->completion().then([&](const QVariant& v) { viaCallback = v; });

    QVariant viaAwait;
    bool resumed = false;
    // The lambda is called at once with the completion and two out-pointers; resumed stays false
    // until the awaited result arrives.
    auto task = [](RouteCompletion c, QVariant* out, bool* flag) -> QCoro::Task<> {
        *out = co_await c;
        *flag = true;
    }(r->completion(), &viaAwait, &resumed);

    nav->pop(42);
    EXPECT_FALSE(resumed) << "results arrive on the next loop turn, not inside pop()";
    deliverEvents();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(viaAwait.toInt(), 42);
    EXPECT_EQ(viaCallback.toInt(), 42);

    // A replaced route completes too, with the replacement's result.
    Route* a = nav->push(page("a"));
    QVariant replacedWith;
    a->completion().then([&](const QVariant& v) { replacedWith = v; });
    // The third argument is the result handed to the replaced route's completion, here "gone".
    nav->pushReplacement(page("b"), RouteTransition::standardPage(), QStringLiteral("gone"));
    deliverEvents();
    EXPECT_EQ(replacedWith.toString(), "gone");
}

TEST_F(NavigatorTest, MaybePopRespectsAVetoAndTheLastRoute)
{
    EXPECT_FALSE(nav->maybePop()) << "nothing to pop below the first route";

    Route* guarded = nav->push(page("guarded"));
    bool allow = false;
    int blocked = 0;
    // The canPop veto is asked on each maybePop; when it declines, onPopBlocked runs and the route
    // stays.
    guarded->setCanPop([&] { return allow; });
    guarded->setOnPopBlocked([&] { ++blocked; });

    EXPECT_TRUE(nav->maybePop()) << "a declined pop is still handled";
    EXPECT_EQ(blocked, 1);
    EXPECT_TRUE(guarded->isActive());

    allow = true;
    // With the veto lifted, the same call pops the guarded route, leaving only root.
    EXPECT_TRUE(nav->maybePop());
    EXPECT_FALSE(guarded->isActive());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, ARouteClosesItselfOnceAndNeverTheRouteBelowOrAbove)
{
    // From a widget inside it: the route leaves with the result.
    Route* ask = nav->push(page("ask"));
    // The button is a child of the route's widget, so closeRouteOf(done) resolves to the ask
    // route.
    auto* done = new QPushButton("done", ask->widget());
    QVariant result;
    ask->completion().then([&](const QVariant& v) { result = v; });
    EXPECT_TRUE(Navigator::closeRouteOf(done, 5));
    EXPECT_EQ(names(), (std::vector<QString>{"root"}));

    // Asked again while its widget still exists: the root stays.
    EXPECT_FALSE(Navigator::closeRouteOf(done, 6));
    EXPECT_FALSE(ask->close(6));
    EXPECT_EQ(names(), (std::vector<QString>{"root"}));
    deliverEvents();
    EXPECT_EQ(result.toInt(), 5);

    // Covered by a newer page, it still goes; the page above stays where it is.
    Route* below = nav->push(page("below"));
    Route* above = nav->push(page("above"));
    // Closing a covered route removes only that route, and the page above keeps its place and
    // stays current and visible.
    EXPECT_TRUE(below->close());
    EXPECT_EQ(names(), (std::vector<QString>{"root", "above"}));
    EXPECT_TRUE(above->isCurrent());
    EXPECT_TRUE(above->widget()->isVisible());
    nav->pop();

    // The only route, no widget, and a widget outside any Navigator close nothing.
    EXPECT_FALSE(nav->currentRoute()->close());
    EXPECT_FALSE(Navigator::closeRouteOf(nullptr));
    QWidget lonely;
    EXPECT_FALSE(Navigator::closeRouteOf(&lonely));
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, ObserverTellsTheRouteBelowWhenTheRouteAboveIsPopped)
{
    Recorder home;
    Route* homeRoute = nav->currentRoute();
    observer.subscribe(&home, homeRoute);
    observer.subscribe(&home, homeRoute);  // repeated subscription: no second didPush
    EXPECT_EQ(home.events, (std::vector<std::string>{"push"}));

    nav->pushNamed("storage");
    nav->pop();
    // Home hears its own push once when it subscribes, then pushNext when storage covers it and
    // popNext when storage leaves.
    EXPECT_EQ(home.events, (std::vector<std::string>{"push", "pushNext", "popNext"}));

    // A dialog above counts as well.
    home.events.clear();
    nav->pushDialog(std::make_unique<QLabel>("dialog"));
    nav->maybePop();
    EXPECT_EQ(home.events, (std::vector<std::string>{"pushNext", "popNext"}));

    // Only the route directly below hears of a pop.
    home.events.clear();
    nav->push(page("one"));
    nav->push(page("two"));
    // Home heard pushNext when "one" covered it; popping "two" uncovers "one", not home, so home
    // hears nothing more.
    nav->pop();
    EXPECT_EQ(home.events, (std::vector<std::string>{"pushNext"}));

    // After unsubscribing, nothing more.
    nav->pop();
    observer.unsubscribe(&home);
    home.events.clear();
    nav->push(page("three"));
    nav->pop();
    EXPECT_TRUE(home.events.empty());
}

// A subscriber that destroys another in the middle of a notice.
struct Destroyer : Recorder {
    std::unique_ptr<Recorder> victim;
    void didPushNext() override
    {
        Recorder::didPushNext();
        // Destroys the victim while the observer is still sending the same notice.
        victim.reset();
    }
};

TEST_F(NavigatorTest, ADestroyedSubscriberIsForgotten)
{
    // Reaching a destroyed subscriber is a use after free, which the address sanitizer
    // build reports; the live subscribers show that the notices did go out.
    Route* homeRoute = nav->currentRoute();
    // The before and after subscribers, one on each side of the destroyer, show that notices kept
    // going past the subscriber destroyed mid-notice.
    Recorder before;
    observer.subscribe(&before, homeRoute);

    auto gone = std::make_unique<Recorder>();
    // The address is kept only to compare against in isSubscribed after the object is gone; it is
    // never dereferenced.
    const RouteAware* goneAddress = gone.get();
    observer.subscribe(gone.get(), homeRoute);
    // Destroying a subscriber drops its subscription without an explicit unsubscribe.
    gone.reset();
    EXPECT_FALSE(observer.isSubscribed(goneAddress, homeRoute));

    Destroyer destroyer;
    observer.subscribe(&destroyer, homeRoute);
    destroyer.victim = std::make_unique<Recorder>();
    const RouteAware* victimAddress = destroyer.victim.get();
    observer.subscribe(destroyer.victim.get(), homeRoute);
    Recorder after;
    observer.subscribe(&after, homeRoute);

    nav->push(page("above"));
    // The destroyer's didPushNext ran during this push and destroyed the victim.
    EXPECT_EQ(destroyer.victim, nullptr);
    EXPECT_FALSE(observer.isSubscribed(victimAddress, homeRoute));
    nav->pop();

    // Each live subscriber heard push when it subscribed, pushNext from the page above and popNext
    // when it left.
    const std::vector<std::string> heard{"push", "pushNext", "popNext"};
    EXPECT_EQ(before.events, heard);
    EXPECT_EQ(destroyer.events, heard);
    EXPECT_EQ(after.events, heard);
}

TEST_F(NavigatorTest, StillShownTurnsFalseWhenTheRouteLeavesOrTheWidgetDies)
{
    Route* r = nav->push(page("p"));
    auto* inner = new QLabel("inside", r->content());
    // StillShown converts to bool and tracks the given widget and whether its route is still on
    // the stack.
    StillShown pageShown(r->content());
    StillShown innerShown(inner);
    StillShown rootShown(nav->routeStack().front()->content());
    EXPECT_TRUE(pageShown);
    EXPECT_TRUE(innerShown);
    EXPECT_TRUE(rootShown) << "a covered page still counts as shown";

    nav->pop();
    EXPECT_FALSE(pageShown) << "popped: false at once, even before deletion";
    EXPECT_FALSE(innerShown);
    deliverEvents();
    // After the deferred deletion runs, the tracked widget pointer reads null.
    EXPECT_EQ(pageShown.widget(), nullptr);
    EXPECT_TRUE(rootShown);
}

TEST_F(NavigatorTest, NavigatorOfAndRouteOfFindTheirOwners)
{
    Route* r = nav->push(page("p"));
    auto* deep = new QLabel("deep", r->content());
    EXPECT_EQ(Navigator::of(deep), nav);
    // With a single navigator, of and rootOf both find nav.
    EXPECT_EQ(Navigator::rootOf(deep), nav);
    EXPECT_EQ(Route::of(deep), r);
    QWidget stranger;
    EXPECT_EQ(Navigator::of(&stranger), nullptr);
    EXPECT_EQ(Route::of(&stranger), nullptr);
}

TEST_F(NavigatorTest, AnimatedTransitionsRunAndCanBeFinished)
{
    // Animations are turned on for this test so push and pop run their transitions.
    Navigator::setAnimationsEnabled(true);
    QWidget* root = nav->currentRoute()->widget();
    Route* r = nav->push(page("fading"), RouteTransition::fade(260));
    EXPECT_TRUE(nav->isAnimating());
    EXPECT_FALSE(r->widget()->isVisible()) << "a snapshot stands for the page while it fades in";
    EXPECT_TRUE(root->isVisible()) << "the page below shows through the fade";
    // Jumps every running transition to its end state, after which only the new page is visible.
    nav->finishTransitions();
    EXPECT_FALSE(nav->isAnimating());
    EXPECT_TRUE(r->widget()->isVisible());
    EXPECT_FALSE(root->isVisible());

    // A transition ends on its own, too.
    QPointer<QWidget> w = r->widget();
    nav->pop();
    EXPECT_TRUE(nav->isAnimating());
    EXPECT_TRUE(root->isVisible());
    // Waits up to the given limit for the pop's transition to end and the popped widget to be
    // deleted.
    ASSERT_EVENTUALLY(!nav->isAnimating(), 2000);
    ASSERT_EVENTUALLY(w.isNull(), 2000);

    // pushReplacement keeps the old page under the new one until the fade is done.
    Route* a = nav->push(page("a"), RouteTransition::none());
    QPointer<QWidget> aw = a->widget();
    nav->pushReplacement(page("b"), RouteTransition::fade(220));
    EXPECT_FALSE(a->isActive());
    EXPECT_TRUE(aw->isVisible());
    EXPECT_FALSE(root->isVisible()) << "the replaced page still covers what lies below";
    nav->finishTransitions();
    deliverEvents();
    // Once the fade is done and events are delivered, the replaced page's widget is deleted.
    EXPECT_TRUE(aw.isNull());
}

} // namespace

namespace {

// Plain test without the navigator fixture; each widget is a top-level window of its own.
TEST(AfterFirstFrame, RunsOnceAfterTheFirstPaintAndNotForADeadWidget)
{
    auto w = std::make_unique<QLabel>("page");
    int runs = 0;
    runAfterFirstFrame(w.get(), [&] { ++runs; });
    // Events are processed before the widget is shown, so no first frame has happened yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "not before it is painted";
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_EVENTUALLY(runs == 1, 2000);
    // A later repaint does not run the callback again.
    w->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    auto gone = std::make_unique<QLabel>("gone");
    int goneRuns = 0;
    runAfterFirstFrame(gone.get(), [&] { ++goneRuns; });
    gone->show();
    gone->repaint();  // painted, the callback is queued...
    gone.reset();     // ...and the widget dies first
    QCoreApplication::processEvents();
    // A callback whose widget died before its turn came never runs.
    EXPECT_EQ(goneRuns, 0);
}

} // namespace
