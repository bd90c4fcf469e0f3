#pragma once
// What the UI-loop benchmarks share: a meter of the loop's longest stand-still, the loop
// run under it, the peak resident memory, and a main that sets up the application.

#include <QElapsedTimer>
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
// and runs the benchmarks.
int runBenchmarks(int argc, char** argv, const std::string& targets, const std::function<void()>& setUp = {});

} // namespace dovrin::bench
