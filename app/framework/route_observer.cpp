/*
 * Keeps a flat list of route and subscriber pairs, and turns the Navigator's push and pop reports
 * into callbacks on the subscribers of the routes involved. Each RouteAware also records which
 * observers it joined, so its destructor can drop its pairs; unsubscribe clears both sides.
 */
#include "framework/route_observer.h"

#include "framework/navigator.h"

#include <algorithm>

namespace dovrin {

RouteAware::~RouteAware()
{
    for (auto& o : observers_)
        if (o)
            o->unsubscribe(this);
}

RouteObserver::RouteObserver(QObject* parent) : QObject(parent) {}

RouteObserver::~RouteObserver() = default;

void RouteObserver::subscribe(RouteAware* aware, Route* route)
{
    if (!aware || !route || isSubscribed(aware, route))
        return;
    // Reached only for a new pair, so didPush below fires once per route and subscriber.
    entries_.push_back({route, aware});
    auto& list = aware->observers_;
    // One back-pointer per observer, however many routes the subscriber joins, because unsubscribe
    // drops all of its pairs at once.
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    aware->didPush();
}

void RouteObserver::unsubscribe(RouteAware* aware)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [aware](const Entry& e) { return e.aware == aware; }),
                   entries_.end());
    auto& list = aware->observers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool RouteObserver::isSubscribed(const RouteAware* aware, const Route* route) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.aware == aware && e.route == route; });
}

std::vector<RouteAware*> RouteObserver::subscribersOf(const Route* route) const
{
    std::vector<RouteAware*> out;
    // A destroyed route's QPointer reads null, and returning here keeps such stale entries from
    // ever being reported.
    if (!route)
        return out;
    for (const auto& e : entries_)
        if (e.route == route)
            out.push_back(e.aware);
    return out;
}

void RouteObserver::didPush(Route* route, Route* previousRoute)
{
    // A subscriber may unsubscribe (or be destroyed) from inside a callback: re-check.
    for (RouteAware* a : subscribersOf(previousRoute))
        if (isSubscribed(a, previousRoute))
            a->didPushNext();
}

void RouteObserver::didPop(Route* route, Route* previousRoute)
{
    // The route below hears didPopNext before the popped route's own subscribers hear didPop.
    for (RouteAware* a : subscribersOf(previousRoute))
        if (isSubscribed(a, previousRoute))
            a->didPopNext();
    for (RouteAware* a : subscribersOf(route))
        if (isSubscribed(a, route))
            a->didPop();
}

RouteObserver& routeObserver()
{
    static RouteObserver* observer = new RouteObserver;  // lives as long as the process
    return *observer;
}

} // namespace dovrin
