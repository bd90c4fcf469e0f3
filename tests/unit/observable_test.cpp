/*
 * Checks dovrin::Observable, a value holder whose listeners run in subscription order when set or
 * assignment changes the value, and on notify even when it has not changed. A listener leaves when
 * its token is unsubscribed or when the QObject context it was subscribed with is destroyed. One
 * listener may remove another, or destroy the observable, while a notification is running. Once
 * removed, a listener never runs again.
 */
#include "framework/observable.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

using dovrin::Observable;

TEST(Observable, TellsListenersOfChangesOnlyAndInOrder)
{
    Observable<double> progress{0.0};
    std::vector<std::string> seen;
    progress.subscribe([&](double v) { seen.push_back("a" + std::to_string(int(v))); });
    progress.subscribe([&](double v) { seen.push_back("b" + std::to_string(int(v))); });

    // Moving from 0.0 to 42 is a change, so a then b run (a42, b42); the repeat adds nothing, and
    // assigning 50 adds a50, b50.
    progress.set(42);
    progress.set(42);  // unchanged: nobody is told
    progress = 50;
    EXPECT_EQ(progress.value(), 50);
    EXPECT_EQ(seen, (std::vector<std::string>{"a42", "b42", "a50", "b50"}));

    seen.clear();
    progress.notify();  // forced
    EXPECT_EQ(seen, (std::vector<std::string>{"a50", "b50"}));
}

TEST(Observable, UnsubscribingWorksEvenFromInsideAListener)
{
    Observable<QString> status{QStringLiteral("Please wait...")};
    int first = 0, second = 0;
    // The listener captures t2 by reference, so at 43 it unsubscribes the token that was assigned
    // at 41, not this initial 0.
    Observable<QString>::Token t2 = 0;
    const auto t1 = status.subscribe([&](const QString&) {
        ++first;
        status.unsubscribe(t2);  // drops the next listener before it runs
    });
    t2 = status.subscribe([&](const QString&) { ++second; });

    status.set(QStringLiteral("Extracting chat…"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    status.unsubscribe(t1);
    status.set(QStringLiteral("Validating chat…"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(status.listenerCount(), 0);
}

TEST(Observable, AListenerGoesWithItsContextAndTheValueMayGoFirst)
{
    auto value = std::make_unique<Observable<int>>(0);
    int calls = 0;
    auto context = std::make_unique<QObject>();
    value->subscribe([&](int) { ++calls; }, context.get());
    value->set(1);
    EXPECT_EQ(calls, 1);

    // Destroying the context alone detaches the listener: the count falls to 0 with no unsubscribe
    // call.
    context.reset();
    value->set(2);
    EXPECT_EQ(calls, 1) << "a listener never runs after its context died";
    EXPECT_EQ(value->listenerCount(), 0);

    // The value released while a context still lives: destroying the context later is safe.
    auto context2 = std::make_unique<QObject>();
    value->subscribe([&](int) { ++calls; }, context2.get());
    value.reset();
    context2.reset();
    SUCCEED();
}

TEST(Observable, AListenerMayDestroyTheObservable)
{
    auto value = std::make_unique<Observable<int>>(0);
    int after = 0;
    // The first listener deletes the observable mid-dispatch, so dispatch must stop there: the
    // second never runs.
    value->subscribe([&](int) { value.reset(); });
    value->subscribe([&](int) { ++after; });
    value->set(1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(after, 0);
}
