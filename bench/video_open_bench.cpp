// Opening and closing a large video in the video player, as a click on a video bubble
// and the close button do, with the host's real player.
//
// BM_OpenAndCloseLargeVideo: the longest gap of the UI loop, seen by a 1 ms repeating
//   timer, while the viewer opens a 1.9 GB clip and plays it for a while (open_gap_ms)
//   and while it closes and lets the player go (close_gap_ms), with the lightbox's
//   animations on and every frame painted. Target: each under 20 ms on a quiet machine,
//   so the window keeps repainting. The *_cpu_ms counters give the
//   UI thread's own CPU time within that gap (on a busy machine the rest is other
//   processes running); the time is from open() until the clip plays
//   (open_to_playing_ms, shown for information).
//
// The clip is an uncompressed AVI written once into a temporary folder (about 1.9 GB of
// 1280 x 720 frames) and removed when the run ends or is interrupted; set
// DOVRIN_BENCH_VIDEO to a file of your own to use that instead.

#include "components/chat_viewer/media/video_player_screen.h"
#include "framework/app_engine.h"
#include "framework/navigator.h"
#include "host/plugins/native_plugins.h"
#include "platform/binary_messenger.h"
#include "platform/plugin_registry.h"
#include "support/media_files.h"
#include "support/ui_loop.h"
#include "utils/theme.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

using namespace dovrin;

namespace {

constexpr double kTargetGapMs = 20;
// Enough playing time after the start, and after the close, for what the back end does
// late (the first frames, the pipeline's teardown) to fall inside the measurement.
constexpr int kSettleMs = 1500;
constexpr int kTimeoutMs = 30000;

using bench::LoopGapMeter;

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    return bench::runLoopUntil(done, {}, timeoutMs);
}

void spinFor(int ms) { bench::runLoopFor(ms); }

struct Fixture {
    QTemporaryDir dir;
    QString video;
    platform::PluginRegistry registry;
    platform::LocalBinaryMessenger messenger;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QLabel* home = nullptr;
};

// A run stopped with Ctrl+C or a kill still takes its clip away (its empty folder stays).
char g_clipPath[4096];

void removeClipAndExit(int)
{
    ::unlink(g_clipPath);
    ::_exit(130);
}

void removeClipOnInterrupt(const QString& path)
{
    std::snprintf(g_clipPath, sizeof g_clipPath, "%s", QFile::encodeName(path).constData());
    std::signal(SIGINT, removeClipAndExit);
    std::signal(SIGTERM, removeClipAndExit);
}

// Held here rather than leaked, so that the clip's folder goes when the run ends
// (releaseFixture), before the application does.
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> f;
    return f;
}

Fixture& fixture()
{
    auto& slot = fixtureSlot();
    if (!slot) {
        slot = std::make_unique<Fixture>();
        Fixture* fx = slot.get();
        fx->video = qEnvironmentVariable("DOVRIN_BENCH_VIDEO");
        if (fx->video.isEmpty()) {
            fx->video = fx->dir.filePath(QStringLiteral("large.avi"));
            removeClipOnInterrupt(fx->video);
            std::fprintf(stderr, "writing the large clip...\n");
            // 700 frames of 1280 x 720 at 25 frames per second: 28 s, 1.9 GB.
            if (!fx->dir.isValid() || !testing::writeAviFile(fx->video, QSize(1280, 720), 700, 25))
                qFatal("cannot write the benchmark clip");
        }
        fx->registry.registerPlugin<platform::VideoPlayer>(host::plugins::createVideoPlayer());
        platform::EngineContext ctx;
        ctx.registry = &fx->registry;
        ctx.messenger = &fx->messenger;
        AppEngine::install(ctx);

        fx->window = std::make_unique<QWidget>();
        fx->window->resize(1200, 860);
        auto* layout = new QVBoxLayout(fx->window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        fx->nav = new Navigator;
        layout->addWidget(fx->nav);
        fx->home = new QLabel(QStringLiteral("home"));
        // In the look's font, as every screen a video is opened from has drawn its text in
        // it long before (the look's fonts are made once, on first use).
        fx->home->setFont(dovrinFont(14));
        fx->nav->push(std::unique_ptr<QWidget>(fx->home), RouteTransition::none());
        fx->window->show();
        spinFor(200);
        std::fprintf(stderr, "clip: %s (%.2f GB)\n", qPrintable(QFileInfo(fx->video).fileName()),
                     QFileInfo(fx->video).size() / 1e9);
    }
    return *slot;
}

void releaseFixture()
{
    auto& slot = fixtureSlot();
    if (!slot)
        return;
    slot->window.reset();
    AppEngine::reset();
    slot.reset();
}

struct Figures {
    double openGapMs = 0;
    double openGapCpuMs = 0;
    double closeGapMs = 0;
    double closeGapCpuMs = 0;
};
Figures g_worst;

void BM_OpenAndCloseLargeVideo(benchmark::State& state)
{
    Fixture& f = fixture();
    LoopGapMeter meter;
    double openGap = 0, openGapCpu = 0, closeGap = 0, closeGapCpu = 0, toPlaying = 0;
    for (auto _ : state) {
        spinFor(200);
        meter.restart();
        QElapsedTimer opening;
        opening.start();
        auto task = VideoPlayerScreen::open(f.home, f.video);
        Q_UNUSED(task);
        QPointer<VideoPlayerScreen> screen = qobject_cast<VideoPlayerScreen*>(f.nav->currentRoute()->content());
        const bool playing = spinUntil(
            [&] {
                return !screen || (!screen->isLoading() && (screen->errorMessage() ||
                                                            (screen->controller() && screen->controller()->isPlaying() &&
                                                             screen->controller()->positionMs() > 0)));
            },
            kTimeoutMs);
        if (!playing || !screen || screen->errorMessage()) {
            state.SkipWithError(screen && screen->errorMessage() ? screen->errorMessage()->toUtf8().constData()
                                                                 : "the clip never played");
            break;
        }
        const double ms = opening.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000);
        toPlaying = std::max(toPlaying, ms);
        spinFor(kSettleMs);
        if (meter.longestMs() > openGap) {
            openGap = meter.longestMs();
            openGapCpu = meter.longestCpuMs();
        }

        meter.restart();
        screen->closeViewer();
        spinFor(kSettleMs);
        if (meter.longestMs() > closeGap) {
            closeGap = meter.longestMs();
            closeGapCpu = meter.longestCpuMs();
        }
    }
    state.counters["open_gap_ms"] = openGap;
    state.counters["open_gap_cpu_ms"] = openGapCpu;
    state.counters["close_gap_ms"] = closeGap;
    state.counters["close_gap_cpu_ms"] = closeGapCpu;
    state.counters["open_to_playing_ms"] = toPlaying;
    g_worst = {openGap, openGapCpu, closeGap, closeGapCpu};
}

} // namespace

BENCHMARK(BM_OpenAndCloseLargeVideo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

int main(int argc, char** argv)
{
    char targets[200];
    std::snprintf(targets, sizeof targets,
                  "Target: the UI loop never stands still for %.0f ms while the viewer opens a large clip and plays "
                  "it, nor while it closes it (open_gap_ms, close_gap_ms)",
                  kTargetGapMs);
    return bench::runBenchmarks(
        argc, argv, targets, [] { Navigator::setAnimationsEnabled(true); },
        [] {
            if (!fixtureSlot())
                return;
            std::printf("Longest UI-loop gap while the viewer opens the clip: %.1f ms, %.1f ms of it the UI "
                        "thread's own work (target under %.0f ms)\n",
                        g_worst.openGapMs, g_worst.openGapCpuMs, kTargetGapMs);
            std::printf("Longest UI-loop gap while the viewer closes it: %.1f ms, %.1f ms of it the UI thread's "
                        "own work (target under %.0f ms)\n",
                        g_worst.closeGapMs, g_worst.closeGapCpuMs, kTargetGapMs);
            releaseFixture();
        });
}
