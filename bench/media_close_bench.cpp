// The media library of a chat with thousands of files, in a real window (offscreen): its
// dialog opened over the root navigator as the chat viewer opens it, scrolled and closed.
//
// The folder holds six 50 MB PNGs (4096 x 4096 noise, stored uncompressed) listed first,
// so they are the first tiles on screen, then 3000 small photos, 600 videos and 600
// documents. The library opens over a page that has already painted text in the look's
// font, as every page it is opened from has. A repeating 1 ms timer runs all along; the
// longest gap between two of its ticks is how long the UI loop stood still.
//
// BM_CloseWhileDecoding: opens the library and, as soon as its fade is over with the big
//   pictures still decoding, closes it (its back control) and keeps the loop running for
//   half a second.
//   close_max_gap_ms  Target: under 50 ms (closing never waits for a decode).
//   open_max_gap_ms   the open, from the click to the end of its fade. Target: 20 ms.
// BM_OpenAndScroll: opens the library, lets the big pictures arrive, scrolls the photo
//   list from top to bottom in wheel steps, each painted at once, then closes it.
//   open_max_gap_ms, scroll_max_gap_ms, close_max_gap_ms  Target: no gap over a frame
//   (17 ms) from the library's own work.
// Each *_max_gap_cpu_ms is the UI thread's own CPU time within that gap: far below it,
// and another process held the machine.

#include "components/chat_viewer/lazy_list_view.h"
#include "components/chat_viewer/library_thumbnails.h"
#include "components/chat_viewer/media_library_screen.h"
#include "components/chat_viewer/picture_decoder.h"
#include "framework/navigator.h"
#include "support/ui_loop.h"
#include "utils/theme.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace dovrin;

namespace {

// Gaps over a frame in the whole run: with the machine shared, one long gap can be the
// scheduler's; a count of them tells a habit from an accident.
int gapsOverFrame = 0;

constexpr double closeTargetMs = 50;
constexpr double frameMs = 17;
constexpr int bigPictures = 6;
constexpr int smallPhotos = 3000;
constexpr int videos = 600;
constexpr int documents = 600;

struct Folder {
    QTemporaryDir dir;
    QStringList names;
};

const Folder& folder()
{
    static const auto f = [] {
        auto out = std::make_unique<Folder>();
        const QString root = out->dir.path();
        QImage noise(4096, 4096, QImage::Format_RGB888);
        std::uint32_t seed = 7;
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
            for (int x = 0; x < noise.bytesPerLine() / 4; ++x) {
                seed = seed * 1664525u + 1013904223u;
                line[x] = seed;
            }
        }
        // Quality 100 stores the rows uncompressed: noise would not shrink anyway.
        const QString first = root + QStringLiteral("/BIG-0.png");
        if (!noise.save(first, "PNG", 100))
            qFatal("cannot write the benchmark pictures");
        out->names << QStringLiteral("BIG-0.png");
        for (int i = 1; i < bigPictures; ++i) {
            const QString name = QStringLiteral("BIG-%1.png").arg(i);
            QFile::copy(first, root + u'/' + name);
            out->names << name;
        }
        QImage small(160, 120, QImage::Format_RGB32);
        small.fill(QColor(40, 120, 200));
        const QString smallFirst = root + QStringLiteral("/IMG-0000.jpg");
        small.save(smallFirst, "JPG");
        out->names << QStringLiteral("IMG-0000.jpg");
        for (int i = 1; i < smallPhotos; ++i) {
            const QString name = QStringLiteral("IMG-%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            QFile::copy(smallFirst, root + u'/' + name);
            out->names << name;
        }
        for (int i = 0; i < videos; ++i)
            out->names << QStringLiteral("VID-%1.mp4").arg(i, 4, 10, QLatin1Char('0'));
        for (int i = 0; i < documents; ++i)
            out->names << QStringLiteral("DOC-%1.pdf").arg(i, 4, 10, QLatin1Char('0'));
        return out;
    }();
    return *f;
}

// The longest gap of the loop (ms) and the UI thread's own CPU time within it: far less
// than the gap, and another process held the machine.
struct Gap {
    double ms = 0;
    double cpuMs = 0;
    Gap& operator|=(const Gap& other)
    {
        if (other.ms > ms)
            *this = other;
        return *this;
    }
};

// Runs the event loop until `done` says so under a fresh meter; `step` (optional) runs
// at every tick and its time counts. What never comes ends the run instead of hanging it.
Gap runMeasured(const std::function<bool()>& done, const std::function<void()>& step = {})
{
    bench::LoopGapMeter meter(frameMs);
    if (!bench::runLoopUntil(done, step, 120000))
        qFatal("the media library never reached the state the benchmark waits for");
    const Gap longest{meter.longestMs(), meter.longestCpuMs()};
    gapsOverFrame += meter.gapsOver();
    return longest;
}

Gap runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    return runMeasured([&] { return t.elapsed() >= ms; });
}

struct Window {
    QWidget window;
    Navigator* nav = nullptr;
    QLabel* home = nullptr;

    Window()
    {
        window.resize(1200, 860);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        column->addWidget(nav);
        home = new QLabel(QStringLiteral("home"));
        // In the look's font, as every screen the library is opened from has drawn its
        // text in it long before (the look's fonts are made once, on first use).
        home->setFont(dovrinFont(14));
        nav->push(std::unique_ptr<QWidget>(home), RouteTransition::none());
        window.show();
        bench::runLoopFor(100);
    }
};

// Opens the library and serves the loop until its fade is over, the library fully on
// screen; the longest gap. The big pictures' decodes began with its first paint: how
// many are left by now is the machine's speed, so nothing here waits for them.
Gap openLibrary(Window& w, QPointer<MediaLibraryScreen>& screen)
{
    const Folder& f = folder();
    QTimer::singleShot(0, &w.window, [&] {
        Route* route = MediaLibraryScreen::show(w.home, f.names, f.dir.path());
        screen = route ? qobject_cast<MediaLibraryScreen*>(route->content()) : nullptr;
    });
    return runMeasured([&] { return screen && !w.nav->isAnimating(); });
}

Gap closeLibrary(QPointer<MediaLibraryScreen>& screen)
{
    QTimer::singleShot(0, screen, [screen] { static_cast<QAbstractButton*>(screen->backButton())->click(); });
    Gap untilGone = runMeasured([&] { return screen.isNull(); });
    return untilGone |= runFor(500);
}

void reportGap(benchmark::State& state, const char* name, const Gap& gap)
{
    state.counters[std::string(name) + "_max_gap_ms"] = gap.ms;
    state.counters[std::string(name) + "_max_gap_cpu_ms"] = gap.cpuMs;
}

void BM_CloseWhileDecoding(benchmark::State& state)
{
    folder();
    Gap openGap, closeGap;
    int decodingAtClose = 0;
    for (auto _ : state) {
        Window w;
        QPointer<MediaLibraryScreen> screen;
        openGap = openLibrary(w, screen);
        decodingAtClose = chat_viewer::pictureDecoders()->activeThreadCount();
        if (screen->thumbnails()->pendingCount() == 0)
            state.SkipWithError("the big pictures were decoded before the library's fade was over");
        else
            closeGap = closeLibrary(screen);
        // The cancelled decodes stop at their next read; let them before the next case.
        chat_viewer::pictureDecoders()->waitForDone();
    }
    reportGap(state, "open", openGap);
    reportGap(state, "close", closeGap);
    state.counters["decoding_at_close"] = decodingAtClose;
    state.SetLabel(closeGap.ms < closeTargetMs ? "within target" : "OVER TARGET");
}
BENCHMARK(BM_CloseWhileDecoding)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenAndScroll(benchmark::State& state)
{
    folder();
    Gap openGap, scrollGap, closeGap;
    int steps = 0;
    gapsOverFrame = 0;
    for (auto _ : state) {
        Window w;
        QPointer<MediaLibraryScreen> screen;
        openGap = openLibrary(w, screen);
        // The big pictures arrive; then the list is scrolled from top to bottom.
        openGap |= runFor(100);
        openGap |= runMeasured([&] { return screen->thumbnails()->pendingCount() == 0; });
        auto* list = qobject_cast<LazyListView*>(screen->page(0));
        if (!list)
            qFatal("the photo page is no list");
        QScrollBar* bar = list->verticalScrollBar();
        steps = 0;
        scrollGap = runMeasured([&] { return bar->value() >= bar->maximum(); },
                                [&] {
                                    bar->setValue(bar->value() + 120);
                                    list->viewport()->repaint();
                                    ++steps;
                                });
        closeGap = closeLibrary(screen);
        chat_viewer::pictureDecoders()->waitForDone();
    }
    reportGap(state, "open", openGap);
    reportGap(state, "scroll", scrollGap);
    reportGap(state, "close", closeGap);
    state.counters["scroll_steps"] = steps;
    state.counters["gaps_over_frame"] = gapsOverFrame;
    state.SetLabel(std::max({openGap.ms, scrollGap.ms, closeGap.ms}) < frameMs ? "within target" : "OVER TARGET");
}
BENCHMARK(BM_OpenAndScroll)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char targets[400];
    std::snprintf(targets, sizeof targets,
                  "Targets: closing the media library with six 50 MB PNGs decoding stalls the UI loop under %.0f ms "
                  "(close_max_gap_ms); opening, scrolling and closing a library of %d files stalls it no longer "
                  "than a frame (%.0f ms)",
                  closeTargetMs, bigPictures + smallPhotos + videos + documents, frameMs);
    return bench::runBenchmarks(argc, argv, targets, [] { Navigator::setAnimationsEnabled(true); });
}
