#include "support/ui_loop.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace dovrin::bench {

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// With DOVRIN_BENCH_PROBE=<ms> set, every event handled longer than that is written to
// stderr, when it ends, with what received it; an event sent while another was handled
// is indented deeper: the way to find which step of an action holds the loop.
class ProbeApplication : public QApplication {
public:
    ProbeApplication(int& argc, char** argv) : QApplication(argc, argv)
    {
        thresholdNs_ = qint64(qEnvironmentVariable("DOVRIN_BENCH_PROBE").toDouble() * 1e6);
        clock_.start();
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (thresholdNs_ <= 0)
            return QApplication::notify(receiver, event);
        // Read now: the event may delete its receiver.
        const int type = event->type();
        const char* className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const qint64 start = clock_.nsecsElapsed();
        const qint64 cpuStart = threadCpuNs();
        const bool onUi = QThread::currentThread() == thread_;
        depth_ += onUi;
        const bool handled = QApplication::notify(receiver, event);
        depth_ -= onUi;
        const qint64 took = clock_.nsecsElapsed() - start;
        if (took >= thresholdNs_) {
            // Events of other threads pass here too; they are marked with their thread.
            QThread* thread = QThread::currentThread();
            const QString where = thread == thread_ ? QString() : QStringLiteral("[%1] ").arg(thread->objectName());
            std::fprintf(stderr, "probe %.4f %*s%s%6.1f ms (cpu %5.1f)  event %d  %s %s\n", monotonicSeconds(start),
                         depth_ * 2, "", qPrintable(where), took / 1e6, (threadCpuNs() - cpuStart) / 1e6, type,
                         className, qPrintable(name));
        }
        return handled;
    }

private:
    // On CLOCK_MONOTONIC, as `perf record -k CLOCK_MONOTONIC` stamps its samples.
    double monotonicSeconds(qint64 elapsedNs) const
    {
        return double(clock_.msecsSinceReference()) / 1e3 + double(elapsedNs) / 1e9;
    }

    QElapsedTimer clock_;
    qint64 thresholdNs_ = 0;
    QThread* thread_ = QThread::currentThread();
    int depth_ = 0;  // of the UI thread's nested events
};

} // namespace

LoopGapMeter::LoopGapMeter(double countOverMs) : countOverNs_(countOverMs * 1e6)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    restart();
}

void LoopGapMeter::restart()
{
    clock_.start();
    lastNs_ = 0;
    lastCpuNs_ = threadCpuNs();
    longestNs_ = longestCpuNs_ = longestAtNs_ = 0;
    gapsOver_ = 0;
    timer_.start();
}

double LoopGapMeter::stop()
{
    if (timer_.isActive())
        tick();
    timer_.stop();
    return double(longestNs_) / 1e6;
}

double LoopGapMeter::longestMs()
{
    if (timer_.isActive())
        tick();
    return double(longestNs_) / 1e6;
}

void LoopGapMeter::tick()
{
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    const qint64 gap = now - lastNs_;
    if (gap > longestNs_) {
        longestNs_ = gap;
        longestCpuNs_ = cpu - lastCpuNs_;
        longestAtNs_ = lastNs_;
    }
    gapsOver_ += double(gap) > countOverNs_;
    lastNs_ = now;
    lastCpuNs_ = cpu;
}

bool runLoopUntil(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs)
{
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer clock;
    clock.start();
    bool reached = true;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
            return;
        }
        if (timeoutMs >= 0 && clock.elapsed() > timeoutMs) {
            reached = false;
            loop.quit();
            return;
        }
        if (step)
            step();
    });
    ticker.start();
    loop.exec();
    return reached;
}

void runLoopFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    runLoopUntil([&] { return clock.elapsed() >= ms; });
}

FrameMeter::FrameMeter(QWidget* window) : window_(window)
{
    clock_.start();
    // Depending on the Qt version a widget window's frame is asked for through the
    // widget or through its platform window; both are watched.
    window->installEventFilter(this);
    window->winId();
    handle_ = window->windowHandle();
    if (handle_)
        handle_->installEventFilter(this);
}

FrameMeter::~FrameMeter()
{
    if (window_)
        window_->removeEventFilter(this);
    if (handle_)
        handle_->removeEventFilter(this);
}

bool FrameMeter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest || inFrame_ || (watched != window_ && watched != handle_))
        return false;
    // The frame is painted here rather than after the filter, so its end is known.
    inFrame_ = true;
    const qint64 start = clock_.nsecsElapsed();
    watched->event(event);
    inFrame_ = false;
    lastFrameNs_ = clock_.nsecsElapsed();
    longestNs_ = std::max(longestNs_, lastFrameNs_ - start);
    ++frames_;
    return true;
}

qint64 FrameMeter::untilShown(const std::function<bool()>& shown, const std::function<void()>& step, int timeoutMs)
{
    int after = -1;
    const bool reached = runLoopUntil(
        [&] {
            if (after < 0 && shown()) {
                after = frames_;
                // A frame must follow even when nothing else asks for one: one pixel of it
                // is enough, and whatever the program made dirty is painted with it.
                if (window_)
                    window_->update(QRect(0, 0, 1, 1));
            }
            return after >= 0 && frames_ > after;
        },
        step, timeoutMs);
    return reached ? lastFrameNs_ : -1;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

long long statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

int runBenchmarks(int argc, char** argv, const std::string& targets, const std::function<void()>& setUp,
                  const std::function<void()>& tearDown)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProbeApplication app(argc, argv);
    if (setUp)
        setUp();
    std::printf("%s\n", targets.c_str());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (tearDown)
        tearDown();
    benchmark::Shutdown();
    return 0;
}

} // namespace dovrin::bench
