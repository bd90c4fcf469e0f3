#pragma once
// Results that worker threads hand to an object of the UI thread, which may go before they
// are done.
//
// A worker posts a function through a Sender; it runs on the inbox's thread, on a later turn
// of that thread's event loop, and only while the inbox is open: closing the inbox (or
// deleting it) drops whatever is on its way and whatever comes after. A Sender may outlive
// its inbox.
//
//   inbox_ = std::make_unique<WorkerInbox>();
//   pool->start([inbox = inbox_->sender(), this] { auto r = work(); inbox.post([this, r] { take(r); }); });
//
// Used instead of QFuture::then(context, …): on the Qt 6.4 this builds with, a job that ends
// while its continuation is being attached can run the continuation twice, and the second
// run starts a promise the first one took (a crash on the UI thread); it also reads its
// guard of the context on the worker while the context's thread may be deleting it.

#include "framework/thread_handover.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

namespace dovrin {

class WorkerInbox : public QObject {
    struct State {
        std::mutex mutex;
        QObject* inbox = nullptr;  // cleared, under the mutex, by the inbox's own thread
    };

public:
    class Sender {
    public:
        Sender() = default;

        // Any thread: runs `fn` on the inbox's thread unless the inbox is closed by then.
        // False when it already was (`fn` is then dropped on the calling thread).
        template <class Fn>
        bool post(Fn&& fn) const
        {
            if (!state_)
                return false;
            // Held while posting, so the inbox cannot go meanwhile: it closes first.
            const std::lock_guard lock(state_->mutex);
            if (!state_->inbox)
                return false;
            return QMetaObject::invokeMethod(
                state_->inbox,
                [state = state_, fn = std::forward<Fn>(fn)]() mutable {
                    // Taking the mutex also orders all the worker wrote before it posted
                    // before what `fn` reads; this very call came through Qt's queue.
                    markTakeOver();
                    {
                        const std::lock_guard lock(state->mutex);
                        if (!state->inbox)
                            return;
                    }
                    fn();
                },
                Qt::QueuedConnection);
        }

    private:
        friend class WorkerInbox;
        explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    explicit WorkerInbox(QObject* parent = nullptr);
    ~WorkerInbox() override;
    WorkerInbox(const WorkerInbox&) = delete;
    WorkerInbox& operator=(const WorkerInbox&) = delete;

    Sender sender() const { return Sender(state_); }
    // Nothing posted, before or after, arrives any more.
    void close();
    bool isOpen() const;

private:
    std::shared_ptr<State> state_;
};

} // namespace dovrin
