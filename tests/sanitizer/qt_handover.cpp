// Linked into the test executables of a ThreadSanitizer build. The Qt they run is not built
// with it, so the locks under which Qt's thread pool hands a job to a worker, and a future
// hands its result back, are invisible to it: what the caller wrote before the hand-over
// then looks raced when the other thread reads it. The Qt functions through which the App
// hands work over are wrapped here (the App's calls find these first, the originals are
// called on), and mark each hand-over for ThreadSanitizer. Nothing is suppressed: a race
// that does not pass through such a hand-over is reported as ever.

#include "framework/thread_handover.h"

#include <QFutureInterfaceBase>
#include <QMetaObject>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// The App's own mark, so a hand-over marked here and one marked there meet.
void handOver() { dovrin::markHandOver(); }
void takeOver() { dovrin::markTakeOver(); }

template <class Fn>
Fn original(const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "qt_handover: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(found);
}

// Runs the job it wraps after taking the hand-over over, and deletes it when the job is
// one the pool would have deleted.
class MarkedRunnable final : public QRunnable {
public:
    explicit MarkedRunnable(QRunnable* job) : job_(job) { setAutoDelete(true); }
    void run() override
    {
        takeOver();
        QRunnable* const job = job_;
        const bool deleteAfter = job->autoDelete();
        job->run();
        if (deleteAfter)
            delete job;
    }

private:
    QRunnable* job_;
};

std::function<void()> marked(std::function<void()> fn)
{
    return [fn = std::move(fn)] {
        takeOver();
        fn();
    };
}

} // namespace

void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const auto real = original<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    QRunnable* const job = runnable ? new MarkedRunnable(runnable) : nullptr;
    handOver();
    real(this, job, priority);
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto real =
        original<void (*)(QThreadPool*, std::function<void()>, int)>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    std::function<void()> job = marked(std::move(functionToRun));
    handOver();
    real(this, std::move(job), priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    static const auto real = original<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!runnable)
        return real(this, nullptr);
    auto* wrapped = new MarkedRunnable(runnable);
    handOver();
    if (real(this, wrapped))
        return true;
    delete wrapped;  // not started: the caller keeps its job
    return false;
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    static const auto real =
        original<bool (*)(QThreadPool*, std::function<void()>)>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    std::function<void()> job = marked(std::move(functionToRun));
    handOver();
    return real(this, std::move(job));
}

// A job ends by reporting its future finished, after storing its result; whoever reads the
// result takes the future's mutex first.
void QFutureInterfaceBase::reportFinished()
{
    static const auto real =
        original<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    handOver();
    real(this);
}

// Whoever sees a job finished, or waited for it, takes over what it wrote (a future of no
// result hands over only that).
bool QFutureInterfaceBase::isFinished() const
{
    static const auto real =
        original<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = real(this);
    if (finished)
        takeOver();
    return finished;
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto real =
        original<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
    takeOver();
}

QMutex& QFutureInterfaceBase::mutex() const
{
    static const auto real =
        original<QMutex& (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase5mutexEv");
    QMutex& m = real(this);
    takeOver();
    return m;
}

// A future's results go with its last reference, which may be dropped on another thread
// than the job's (a build overtaken drops the futures of its ranges): whoever drops a
// reference hands over what it wrote, and whoever drops the last takes it all over before
// the results are destroyed. The count itself is an atomic inside Qt.
bool QFutureInterfaceBase::derefT() const noexcept
{
    static const auto real =
        original<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase6derefTEv");
    handOver();
    const bool stillHeld = real(this);
    if (!stillHeld)
        takeOver();
    return stillHeld;
}

// A function queued to an object's thread; the App's receivers take the hand-over over
// first thing (framework/thread_handover.h).
bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto real = original<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    dovrin::markHandOver();
    return real(object, slot, type, ret);
}
