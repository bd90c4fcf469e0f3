#pragma once
// Holds every thread of the global pool until release(), so work handed to a worker is
// certain to wait in the pool's queue: a coroutine that awaits it stays suspended, and a
// build cannot find its worker done before it looks.

#include <QSemaphore>
#include <QThreadPool>

#include <utility>

namespace dovrin::testing {

class PoolGate {
public:
    PoolGate()
    {
        auto* pool = QThreadPool::globalInstance();
        threads_ = pool->maxThreadCount();
        for (int i = 0; i < threads_; ++i)
            pool->start([this] {
                started_.release();
                gate_.acquire();
                left_.release();
            });
        started_.acquire(threads_);
    }
    ~PoolGate() { release(); }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    // Returns once every holding thread has let go of this object: one still inside
    // acquire() when the gate goes would wait on the next gate made in its place.
    void release()
    {
        const int held = std::exchange(threads_, 0);
        gate_.release(held);
        left_.acquire(held);
    }

private:
    int threads_ = 0;
    QSemaphore started_, gate_, left_;
};

} // namespace dovrin::testing
