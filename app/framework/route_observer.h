#pragma once
// RouteObserver tells subscribed pages what happens to the routes next to theirs.
// Added to a Navigator (MyApp adds the application's routeObserver()), it reports:
//   didPush      once, when a RouteAware first subscribes to a route;
//   didPushNext  when a route is pushed directly above theirs;
//   didPopNext   when the route directly above theirs is popped (page or dialog);
//   didPop       when their own route is popped.
// pushReplacement reports no pop. A RouteAware unsubscribes itself when destroyed.
//
//   class NewHome : public QWidget, public RouteAware {
//       void showEvent(QShowEvent*) override {
//           if (auto* r = Route::of(this)) routeObserver().subscribe(this, r);  // repeat is harmless
//       }
//       void didPopNext() override { refreshChats(); }
//   };

#include <QObject>
#include <QPointer>

#include <vector>

namespace dovrin {

class Route;
class RouteObserver;

class RouteAware {
public:
    virtual ~RouteAware();
    virtual void didPush() {}
    virtual void didPushNext() {}
    virtual void didPopNext() {}
    virtual void didPop() {}

private:
    friend class RouteObserver;
    std::vector<QPointer<RouteObserver>> observers_;
};

class RouteObserver : public QObject {
    Q_OBJECT
public:
    explicit RouteObserver(QObject* parent = nullptr);
    ~RouteObserver() override;

    // Subscribes `aware` to `route`; subscribing the same pair again does nothing.
    void subscribe(RouteAware* aware, Route* route);
    // Drops every subscription of `aware`.
    void unsubscribe(RouteAware* aware);
    bool isSubscribed(const RouteAware* aware, const Route* route) const;

    // Called by the Navigator.
    void didPush(Route* route, Route* previousRoute);
    void didPop(Route* route, Route* previousRoute);

private:
    struct Entry {
        QPointer<Route> route;
        RouteAware* aware;
    };
    std::vector<RouteAware*> subscribersOf(const Route* route) const;
    std::vector<Entry> entries_;
};

// The application's one route observer, created at its first use (MyApp's creation)
// and alive for the whole process. Pages subscribe to it to hear of pops above them.
RouteObserver& routeObserver();

} // namespace dovrin
