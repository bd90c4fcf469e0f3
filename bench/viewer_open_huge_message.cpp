// Part of viewer_open_bench: a chat holding one huge message, opened and scrolled in a
// real chat viewer (offscreen).
//
// Each case writes a chat folder whose log holds a few short messages around one message
// of the given size: 64 KB, 1 MB and 5 MB of words, and 50 MB of one single word. It
// shows small chats (a long message among them) in a ChatViewerState in a 900 x 700
// window first, going from one to another and back, as a user's viewer has shown chats
// before, so that what the process pays once (fonts, worker threads, the first layouts
// and fades) lies outside the figures; then gives the viewer the folder, as a click on
// the chat does, and waits until the whole list is measured and painted; then scrolls
// through the huge message: 100 places spread over it, five wheel steps (48 px) at each,
// each step painted at once.
//
// A repeating 1 ms timer runs all along; the longest gap between two of its ticks is how
// long the UI loop stood still. Animations are on and every frame is painted.
//   open_ms              from giving the viewer the folder until the list is fully shown:
//                        every item measured, the cross-fade over and the frame after it
//                        painted (target: 1.5 s)
//   measured_ms          from giving the viewer the folder until every item is measured
//   open_max_gap_ms      longest gap while opening (including the first paints)
//   scroll_max_gap_ms    longest gap while scrolling
//   search_max_gap_ms    longest gap while the list highlights a query in the message
//                        (its part of a search: set, found, painted)
//   max_gap_ms           the largest of the three; max_gap_cpu_ms the UI thread's CPU time
//                        in that gap
//   peak_mb              the growth of the resident set from giving the viewer the folder
//                        to the end of the case (target: 3 x the message, target_peak_mb)
//   peak_rss_mb          peak resident memory during the case (Linux; 0 elsewhere)
//   builder_chunk_ms     the list builder's longest chunk on that chat, run alone (the part
//                        of open_max_gap_ms that building the list items takes); its
//                        entries are prepared first, as the build does on a worker
//   builder_worker_ms    that preparation of a range of entries, off the UI loop
// Target: no stall over 50 ms (max_gap_ms < 50) for every size.

#include "components/chat_viewer.h"
#include "components/chat_viewer/chat_list_view.h"
#include "components/chat_viewer/viewer_widgets.h"
#include "model/chat_reader.h"
#include "model/message_list_builder.h"
#include "support/ui_loop.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace dovrin;

namespace {

constexpr double targetGapMs = 50;
constexpr double targetOpenMs = 1500;

enum class Shape { Words, SingleWord };

// The huge message's text: prose of varied words, or one word without a blank.
QByteArray hugeText(qsizetype bytes, Shape shape)
{
    QByteArray out;
    out.reserve(bytes);
    std::uint32_t seed = 20201231;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    if (shape == Shape::SingleWord) {
        // Letters in a pseudo-random cycle of 4096, so the archive of it stays small.
        QByteArray cycle;
        for (int i = 0; i < 4096; ++i)
            cycle.append(char('a' + next() % 26));
        while (out.size() < bytes)
            out.append(cycle.left(std::min<qsizetype>(cycle.size(), bytes - out.size())));
        return out;
    }
    static const char* const words[] = {"the", "meeting", "was", "moved", "to", "Thursday", "because", "nobody",
                                        "could", "find", "a", "room", "big", "enough", "for", "everyone",
                                        "and", "then", "we", "argued", "about", "lunch", "again,", "obviously."};
    constexpr int wordCount = int(sizeof(words) / sizeof(words[0]));
    int sinceBreak = 0;
    while (out.size() < bytes) {
        out.append(words[next() % wordCount]);
        // A paragraph break now and then, as long pasted texts have.
        if (++sinceBreak > 60 && next() % 8 == 0) {
            out.append('\n');
            sinceBreak = 0;
        } else {
            out.append(' ');
        }
    }
    out.truncate(bytes);
    return out;
}

struct Folder {
    QTemporaryDir dir;
    QString path;
};

// A folder of its own holding a log of these pieces.
std::unique_ptr<Folder> folderWithLog(std::initializer_list<QByteArray> pieces)
{
    auto folder = std::make_unique<Folder>();
    folder->path = folder->dir.path();
    QFile log(folder->path + QStringLiteral("/_chat.txt"));
    if (!log.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark chat log");
    for (const QByteArray& piece : pieces)
        log.write(piece);
    if (!log.flush())
        qFatal("cannot write the benchmark chat log");
    return folder;
}

// One folder per case, written once.
const Folder& folderFor(qsizetype bytes, Shape shape)
{
    static std::map<std::pair<qsizetype, int>, std::unique_ptr<Folder>> folders;
    auto& slot = folders[{bytes, int(shape)}];
    if (!slot)
        slot = folderWithLog({"12/30/20, 9:00 AM - Ann: Good morning\n",
                              "12/30/20, 9:01 AM - Bo: Morning! Sending the notes now\n",
                              "12/31/20, 10:15 PM - Bo: ", hugeText(bytes, shape),
                              "\n12/31/20, 10:16 PM - Ann: That was a lot\n",
                              "12/31/20, 10:17 PM - Bo: Sorry about that\n"});
    return *slot;
}

// The chats the viewer shows before (0 and 1): a few messages, one of them long enough to
// be measured on a worker as the huge one is. They live as long as the process, like the
// cases' folders.
const QString& smallChatFolder(int which)
{
    static const std::array<std::unique_ptr<Folder>, 2> folders = [] {
        std::array<std::unique_ptr<Folder>, 2> made;
        for (auto& slot : made)
            slot = folderWithLog({"12/29/20, 8:00 AM - Ann: Are you there?\n", "12/29/20, 8:02 AM - Bo: ",
                                  hugeText(16 << 10, Shape::Words), "\n12/29/20, 8:03 AM - Ann: Thanks\n"});
        return made;
    }();
    return folders[std::size_t(which)]->path;
}

struct Gap {
    double ms = 0;
    double cpuMs = 0;  // the UI thread's own CPU time in it
};

// Runs the event loop until `done` says so under a fresh meter; `step` (optional) runs
// at every tick and its own time counts into the next gap. The longest gap.
Gap runMeasured(const std::function<bool()>& done, const std::function<void()>& step = {})
{
    bench::LoopGapMeter meter;
    bench::runLoopUntil(done, step);
    const double ms = meter.stop();
    return {ms, meter.longestCpuMs()};
}

struct BuilderTimes {
    double chunkMs = 0;   // longest chunk on the UI loop
    double workerMs = 0;  // longest preparation of a range of entries
};

// The list builder over the folder's chat, outside any viewer.
BuilderTimes builderTimes(const QString& folder)
{
    const model::LoadResult loaded = model::_processFilesInBackground(folder);
    model::MessageListBuilder builder(
        model::BuildInput{folder, loaded.chatLines, loaded.extractedFiles, false});
    using model::MessageListBuilder;
    const auto preparation = builder.preparation();
    BuilderTimes times;
    for (int c = 0; c < builder.chunkCount(); ++c) {
        QElapsedTimer t;
        t.start();
        if (c * MessageListBuilder::chunkSize % MessageListBuilder::rangeSize == 0) {
            const int begin = c * MessageListBuilder::chunkSize;
            builder.setPreparedRange(std::make_shared<model::PreparedRange>(
                MessageListBuilder::prepareRange(*preparation, begin, begin + MessageListBuilder::rangeSize)));
            times.workerMs = std::max(times.workerMs, double(t.nsecsElapsed()) / 1e6);
        }
        t.restart();
        builder.buildChunk(c);
        times.chunkMs = std::max(times.chunkMs, double(t.nsecsElapsed()) / 1e6);
    }
    return times;
}

void openAndScroll(benchmark::State& state, qsizetype bytes, Shape shape)
{
    const Folder& folder = folderFor(bytes, shape);
    double openMs = 0, measuredMs = 0, peak = 0, peakGrowth = 0;
    Gap openGap, scrollGap, searchGap;
    int lines = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(900, 700);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto values = [](const QString& path) {
            return ChatViewer{path, false, [](const QString& e) { std::fprintf(stderr, "error: %s\n", qPrintable(e)); },
                              {}};
        };
        auto* viewer = new ChatViewerState(values(smallChatFolder(0)));
        column->addWidget(viewer);
        window.show();
        bench::FrameMeter frames(&window);
        auto* body = viewer->findChild<chat_viewer::CrossFadeStack*>(QStringLiteral("chatViewerBody"));

        // The list of `path` is there, every item measured.
        auto measured = [viewer](const QString& path) {
            const auto& list = viewer->messages();
            if (viewer->isLoading() || !list || list->folderPath() != path || !viewer->listView())
                return false;
            auto& layout = viewer->listView()->messageLayout();
            return !layout.isMeasuring() && layout.count() == list->size();
        };
        // Shown, then one chat given for another and back, as a user goes from chat to chat.
        for (const int which : {0, 1, 0}) {
            if (viewer->widget().folderPath != smallChatFolder(which))
                viewer->setWidget(values(smallChatFolder(which)));
            runMeasured([&] { return measured(smallChatFolder(which)) && !body->isFading(); });
            bench::runLoopFor(100);
        }

        const long long before = bench::statusBytes("VmRSS");
        bench::resetPeakMemory();
        QElapsedTimer opening;
        opening.start();
        const qint64 openedAt = frames.nowNs();
        viewer->setWidget(values(folder.path));
        // Open until the list is fully shown, then a further quarter second of the loop.
        int shownAfter = -1;  // frames ended when it was seen to be shown
        openGap = runMeasured([&] {
            if (!measured(folder.path))
                return false;
            if (measuredMs == 0)
                measuredMs = double(opening.nsecsElapsed()) / 1e6;
            if (shownAfter < 0 && !body->isFading()) {
                shownAfter = frames.frames();
                window.update(QRect(0, 0, 1, 1));
            }
            if (shownAfter >= 0 && openMs == 0 && frames.frames() > shownAfter)
                openMs = double(frames.lastFrameNs() - openedAt) / 1e6;
            return openMs > 0 && opening.nsecsElapsed() / 1e6 > openMs + 250;
        });

        chat_viewer::ChatListView* view = viewer->listView();
        auto& layout = view->messageLayout();
        int huge = 0;
        for (int i = 0; i < layout.count(); ++i)
            if (layout.itemHeight(i) > layout.itemHeight(huge))
                huge = i;
        lines = int((layout.itemHeight(huge)) / layout.textLineHeight());
        const int top = layout.itemTop(huge);
        const int span = std::max(1, layout.itemHeight(huge) - view->viewport()->height());
        constexpr int places = 100, stepsPerPlace = 5, wheelStep = 48;
        int stepIndex = 0;
        QScrollBar* bar = view->verticalScrollBar();
        scrollGap = runMeasured([&] { return stepIndex >= places * stepsPerPlace; },
                                [&] {
                                    const int place = stepIndex / stepsPerPlace;
                                    const int y = top + int(double(span) * place / (places - 1))
                                                  + (stepIndex % stepsPerPlace) * wheelStep;
                                    bar->setValue(y);
                                    view->viewport()->repaint();
                                    ++stepIndex;
                                });
        // A query found many times over in the message, highlighted where it is on screen.
        const QString query = shape == Shape::SingleWord ? QStringLiteral("qz") : QStringLiteral("lunch");
        bool highlighted = false;
        QElapsedTimer searching;
        searching.start();
        view->setHighlightQuery(query);
        searchGap = runMeasured([&] {
            if (!highlighted && !layout.textPaint(huge).rich.highlights.empty()) {
                highlighted = true;
                view->viewport()->repaint();
            }
            return highlighted || searching.elapsed() > 20000;
        });
        view->setHighlightQuery({});
        peak = bench::peakMemoryMb();
        peakGrowth = double(bench::statusBytes("VmHWM") - before) / 1e6;
        delete viewer;
    }
    const Gap worst = std::max({openGap, scrollGap, searchGap}, [](const Gap& a, const Gap& b) { return a.ms < b.ms; });
    state.counters["open_ms"] = openMs;
    state.counters["target_open_ms"] = targetOpenMs;
    state.counters["measured_ms"] = measuredMs;
    state.counters["open_max_gap_ms"] = openGap.ms;
    state.counters["scroll_max_gap_ms"] = scrollGap.ms;
    state.counters["search_max_gap_ms"] = searchGap.ms;
    state.counters["max_gap_ms"] = worst.ms;
    state.counters["max_gap_cpu_ms"] = worst.cpuMs;
    state.counters["peak_mb"] = peakGrowth;
    state.counters["target_peak_mb"] = 3.0 * double(bytes) / 1e6;
    state.counters["peak_rss_mb"] = peak;
    state.counters["lines"] = lines;
    const BuilderTimes builder = builderTimes(folder.path);
    state.counters["builder_chunk_ms"] = builder.chunkMs;
    state.counters["builder_worker_ms"] = builder.workerMs;
    state.SetLabel(worst.ms < targetGapMs && openMs <= targetOpenMs && peakGrowth <= 3.0 * double(bytes) / 1e6
                       ? "within target"
                       : "OVER TARGET");
}

void BM_HugeMessage_64KB(benchmark::State& state) { openAndScroll(state, qsizetype(64) << 10, Shape::Words); }
void BM_HugeMessage_1MB(benchmark::State& state) { openAndScroll(state, qsizetype(1) << 20, Shape::Words); }
void BM_HugeMessage_5MB(benchmark::State& state) { openAndScroll(state, qsizetype(5) << 20, Shape::Words); }
void BM_HugeMessage_50MB_SingleWord(benchmark::State& state)
{
    openAndScroll(state, qsizetype(50) << 20, Shape::SingleWord);
}
BENCHMARK(BM_HugeMessage_64KB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeMessage_1MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeMessage_5MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeMessage_50MB_SingleWord)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
