#pragma once
// What the UI-loop benchmarks share: a meter of the loop's longest stand-still, the loop
// run under it, the peak resident memory, and a main that sets up the application.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>

namespace dovrin::bench {

// The longest time between two turns of the UI loop, seen by a 1 ms repeating timer,
// with the UI thread's own CPU time in that gap: a gap with little CPU time in it was
// the machine's (another process ran), not the program's.
class LoopGapMeter {
public:
    // Gaps longer than `countOverMs` are also counted: with the machine shared, one long
    // gap can be the scheduler's, and a count tells a habit from an accident.
    explicit LoopGapMeter(double countOverMs = 17);
    // Forgets what was measured and starts measuring now.
    void restart();
    // Stops measuring; the longest gap (ms), the one still open included.
    double stop();
    // A gap still open counts too.
    double longestMs();
    double longestCpuMs() const { return double(longestCpuNs_) / 1e6; }
    // When the longest gap began, in seconds from the restart.
    double longestAtSeconds() const { return double(longestAtNs_) / 1e9; }
    int gapsOver() const { return gapsOver_; }

private:
    void tick();

    QTimer timer_;
    QElapsedTimer clock_;
    double countOverNs_;
    qint64 lastNs_ = 0;
    qint64 lastCpuNs_ = 0;
    qint64 longestNs_ = 0;
    qint64 longestCpuNs_ = 0;
    qint64 longestAtNs_ = 0;
    int gapsOver_ = 0;
};

// The frames a top-level window paints: each update request of the window, in which Qt
// paints every dirty widget into the backing store (the offscreen platform's is a real
// image) and flushes it, is timed from the meter's clock. What a user waits for is on
// screen when the first frame that began after it changed has ended.
class FrameMeter : public QObject {
public:
    explicit FrameMeter(QWidget* window);
    ~FrameMeter() override;

    // Frames ended so far, and when the last one ended (ns on clock()).
    int frames() const { return frames_; }
    qint64 lastFrameNs() const { return lastFrameNs_; }
    // The longest a frame took to paint.
    double longestFrameMs() const { return double(longestNs_) / 1e6; }
    const QElapsedTimer& clock() const { return clock_; }
    qint64 nowNs() const { return clock_.nsecsElapsed(); }

    // Serves the loop until `shown` holds and then a whole frame has been painted; returns
    // when that frame ended (ns on clock()). Gives -1 when `timeoutMs` passed first.
    qint64 untilShown(const std::function<bool()>& shown, const std::function<void()>& step = {},
                      int timeoutMs = 120000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QObject> handle_;
    QElapsedTimer clock_;
    int frames_ = 0;
    qint64 lastFrameNs_ = 0;
    qint64 longestNs_ = 0;
    bool inFrame_ = false;
};

// Runs the event loop until `done` says so, checked at every millisecond tick; `step`
// (optional) runs at each tick and its time counts. Gives false when `timeoutMs` passed
// first (negative: no limit).
bool runLoopUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                  int timeoutMs = -1);
void runLoopFor(int ms);

// The peak resident set, started afresh from the current one (Linux; elsewhere nothing
// is measured and the figures read 0).
void resetPeakMemory();
// A figure of /proc/self/status in bytes, such as "VmRSS" or "VmHWM" (the peak).
long long statusBytes(const char* field);
inline double peakMemoryMb() { return double(statusBytes("VmHWM")) / (1024 * 1024); }

// Sets up the offscreen application, runs `setUp` (optional) in it, prints the targets
// and runs the benchmarks; `tearDown` (optional) runs after them while the application
// still stands, for widgets the benchmarks kept across cases. With DOVRIN_BENCH_PROBE=<ms>
// in the environment, every event that took longer is written to stderr (its receiver,
// its CPU time and when it began on CLOCK_MONOTONIC, as `perf record -k CLOCK_MONOTONIC`
// stamps samples): how to find which step of an action holds the loop.
int runBenchmarks(int argc, char** argv, const std::string& targets, const std::function<void()>& setUp = {},
                  const std::function<void()>& tearDown = {});

} // namespace dovrin::bench
