// Results that worker threads post to an inbox of the UI thread: each arrives once, on the
// inbox's thread and on a later turn of its loop; an inbox closed or deleted while posts
// are on their way takes none of them, and a post after that is refused.

#include "framework/worker_inbox.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

using namespace dovrin;

namespace {

TEST(WorkerInbox, EachPostArrivesOnceOnTheInboxThreadInTheOrderOfItsSender)
{
    WorkerInbox inbox;
    constexpr int senders = 4;
    constexpr int posts = 2000;
    std::map<int, std::vector<int>> arrived;
    int total = 0;
    bool onItsThread = true;
    QThreadPool pool;
    pool.setMaxThreadCount(senders);
    for (int s = 0; s < senders; ++s)
        pool.start([&, s, sender = inbox.sender()] {
            for (int i = 0; i < posts; ++i)
                EXPECT_TRUE(sender.post([&, s, i] {
                    onItsThread = onItsThread && QThread::currentThread() == inbox.thread();
                    arrived[s].push_back(i);
                    ++total;
                }));
        });
    // Posted from the inbox's own thread, a function still waits for a turn of the loop.
    bool later = false;
    inbox.sender().post([&] { later = true; });
    EXPECT_FALSE(later);
    pool.waitForDone();
    ASSERT_EVENTUALLY(later && total == senders * posts, 10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(total, senders * posts);
    EXPECT_TRUE(onItsThread);
    for (const auto& [s, numbers] : arrived) {
        ASSERT_EQ(int(numbers.size()), posts) << "sender " << s;
        for (int i = 0; i < posts; ++i)
            ASSERT_EQ(numbers[std::size_t(i)], i) << "sender " << s;
    }
}

TEST(WorkerInbox, NothingArrivesOnceItIsClosedOrGone)
{
    for (const bool deleted : {false, true}) {
        auto inbox = std::make_unique<WorkerInbox>();
        const WorkerInbox::Sender sender = inbox->sender();
        auto arrived = std::make_shared<std::atomic<int>>(0);
        std::atomic<bool> stop{false};
        std::atomic<int> refused{0};
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        for (int s = 0; s < 3; ++s)
            pool.start([&, arrived] {
                // Posting on while the inbox goes.
                while (!stop.load())
                    if (!sender.post([arrived] { ++*arrived; }))
                        ++refused;
            });
        ASSERT_EVENTUALLY(*arrived > 100, 10000);
        if (deleted)
            inbox.reset();
        else
            inbox->close();
        const int before = *arrived;
        ASSERT_EVENTUALLY(refused.load() > 100, 10000);
        stop = true;
        pool.waitForDone();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(*arrived, before) << (deleted ? "deleted" : "closed");
        EXPECT_FALSE(sender.post([] {}));
        if (inbox) {
            EXPECT_FALSE(inbox->isOpen());
        }
    }
}

} // namespace
