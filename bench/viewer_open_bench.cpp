// Opening a big chat in a real chat viewer under the offscreen platform, over generated
// export folders with media references beside the log.
//
// BM_OpenChat/<messages>: from the folder being given to the viewer until the loading view
//   has been replaced by the list and the list has painted. Targets: 100,000 messages
//   within 1 s, 1,000,000 within 10 s.
// BM_SearchChat: typing a word found in about every tenth message of the 1,000,000-message
//   chat until its hits and the counter are shown. Target: within 100 ms.
// BM_JumpToDate: choosing a day in the middle of that chat in the jump-to-date sheet until
//   the list stands there. Target: within 100 ms.
// BM_OpenImageViewer: opening an image viewer over that chat until its lightbox has
//   painted and the picture is decoded (max_gap_ms is the target; push_ms shows building
//   and pushing the viewer, first_paint_ms the lightbox's first paint).
// BM_SwapChat: swapping the sides of that chat, which builds it again. Target: as the open.
// BM_HugeMessage_*: a chat holding one message of 64 KB to 50 MB, opened, scrolled and
//   searched (viewer_open_huge_message.cpp). Target: no stall over 50 ms.
//
// Counters: max_gap_ms, the longest the UI loop went unserviced (a 1 ms repeating timer's
// longest gap; target: 20 ms at most) and max_gap_cpu_ms, the UI thread's own CPU time in
// that gap (far below max_gap_ms: another process held the machine, not the viewer);
// peak_mb, the growth of the resident set over what it was before the open, against
// target_mb = 4 x the log's size + 300 bytes per message. The baseline is taken in a
// window whose viewer has already shown a small chat once (ViewerWindow::warmUp), so
// peak_mb counts what grows with the chat, not the process's one-time costs. held_mb is
// the growth still resident once the open has settled; list_mb and layout_mb are what the
// list and its layout say they hold.

#include "components/chat_viewer.h"
#include "components/fullscreen_image_view.h"
#include "components/chat_viewer/chat_list_view.h"
#include "components/chat_viewer/date_picker_sheet.h"
#include "components/chat_viewer/viewer_widgets.h"
#include "framework/navigator.h"
#include "support/chat_generator.h"
#include "support/ui_loop.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace dovrin;

namespace {

constexpr double maxGapTargetMs = 20;
constexpr double searchTargetMs = 100;
constexpr double jumpTargetMs = 100;

// The open's target for a chat of that many messages; 0 where none is set.
double openTargetSeconds(int messages) { return messages >= 1000000 ? 10.0 : messages >= 100000 ? 1.0 : 0.0; }

using bench::statusBytes;

// Serves the UI loop until done() holds.
template <typename Done>
void serveUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Serves the UI loop for a while (the first frames after a change).
void serveFor(int ms)
{
    QElapsedTimer t;
    t.start();
    serveUntil([&] { return t.elapsed() >= ms; });
}

struct ChatFolder {
    QString path;
    int messages = 0;
    double logBytes = 0;
};

QTemporaryDir& benchRoot()
{
    static QTemporaryDir root;
    return root;
}

// The export folder of a generated chat, written once; the generator's copy is dropped so
// it does not count against the viewer's memory.
const ChatFolder& chatFolder(int messages)
{
    static std::map<int, ChatFolder> folders;
    if (auto it = folders.find(messages); it != folders.end())
        return it->second;
    ChatFolder folder;
    folder.messages = messages;
    folder.path = benchRoot().filePath(QStringLiteral("chat-%1").arg(messages));
    QDir().mkpath(folder.path);
    {
        bench::ChatShape shape;
        shape.messages = messages;
        const bench::GeneratedChat chat = bench::generateChat(shape);
        if (!bench::writeChatFolder(folder.path, chat))
            qFatal("cannot write the benchmark chat folder");
    }
    folder.logBytes = double(QFileInfo(folder.path + QStringLiteral("/_chat.txt")).size());
    return folders.emplace(messages, folder).first->second;
}

// A window with a navigator holding one chat viewer, first given a one-message chat.
struct ViewerWindow {
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QPointer<ChatViewerState> viewer;
    QStringList errors;

    ViewerWindow()
    {
        const QString tiny = benchRoot().filePath(QStringLiteral("tiny"));
        QDir().mkpath(tiny);
        QFile log(tiny + QStringLiteral("/_chat.txt"));
        if (!log.open(QIODevice::WriteOnly) || log.write("1/1/20, 9:00 AM - Ann: hi\n") < 0)
            qFatal("cannot write the small chat");
        log.close();
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        layout->addWidget(nav);
        viewer = new ChatViewerState(values(tiny));
        nav->push(std::unique_ptr<QWidget>(viewer), RouteTransition::none());
        window->show();
        serveUntil([&] { return !viewer->isLoading(); });
        serveFor(50);
        warmUp();
    }

    // Shows a small real chat once and goes back to the one-message chat, so the costs
    // paid once per process (worker threads, font and glyph caches, the bubbles' first
    // layout) lie in the baseline rather than in the first measured open. The chat is
    // small so that the heap it leaves free hardly lowers the next open's growth.
    void warmUp()
    {
        const ChatFolder& small = chatFolder(200);
        viewer->setWidget(values(small.path));
        serveUntil([&] { return showsList() && !viewer->isSearching(); });
        viewer->listView()->viewport()->repaint();
        serveFor(chat_viewer::CrossFadeStack::fadeMs + 50);
        viewer->setWidget(values(benchRoot().filePath(QStringLiteral("tiny"))));
        serveUntil([&] { return !viewer->isLoading(); });
        serveFor(50);
    }

    ChatViewer values(const QString& folder)
    {
        return ChatViewer{folder, false, [this](const QString& e) { errors << e; }, {}};
    }

    bool showsList() const
    {
        return !viewer->isLoading() && viewer->body() == ChatViewerState::Body::List;
    }
};

// The longest gap over several measurements, with the UI thread's CPU time in it.
struct WorstGap {
    double ms = 0;
    double cpuMs = 0;
    void take(bench::LoopGapMeter& gaps)
    {
        const double gap = gaps.stop();
        if (gap > ms) {
            ms = gap;
            cpuMs = gaps.longestCpuMs();
        }
    }
    // The gap counters and their target.
    void report(benchmark::State& state) const
    {
        state.counters["max_gap_ms"] = ms;
        state.counters["max_gap_cpu_ms"] = cpuMs;
        state.counters["target_gap_ms"] = maxGapTargetMs;
    }
};

struct OpenFigures {
    double seconds = 0;
    double readSeconds = 0;  // until the folder was read and the build began
    double maxGapAt = 0;
    double maxGapMs = 0;
    double maxGapCpuMs = 0;
    double peakBytes = 0;
    double heldBytes = 0;  // still resident once the open has settled
    double listBytes = 0;    // what the list and the layout say they hold
    double layoutBytes = 0;
};

OpenFigures openIn(ViewerWindow& w, const ChatFolder& folder)
{
    bench::LoopGapMeter gaps;
    serveFor(20);
    const long long before = statusBytes("VmRSS");
    bench::resetPeakMemory();
    gaps.restart();
    QElapsedTimer clock;
    clock.start();
    w.viewer->setWidget(w.values(folder.path));
    OpenFigures f;
    serveUntil([&] {
        if (f.readSeconds == 0 && w.viewer->messages() && w.viewer->messages()->folderPath() == folder.path)
            f.readSeconds = double(clock.nsecsElapsed()) / 1e9;
        return w.showsList() && !w.viewer->isSearching();
    });
    // The list's first paint belongs to the open.
    w.viewer->listView()->viewport()->repaint();
    f.seconds = double(clock.nsecsElapsed()) / 1e9;
    serveFor(60);
    f.maxGapMs = gaps.stop();
    f.maxGapCpuMs = gaps.longestCpuMs();
    f.maxGapAt = gaps.longestAtSeconds();
    f.peakBytes = double(statusBytes("VmHWM") - before);
    f.heldBytes = double(statusBytes("VmRSS") - before);
    f.listBytes = double(w.viewer->messages()->memoryBytes());
    f.layoutBytes = double(w.viewer->listView()->messageLayout().memoryBytes());
    return f;
}

void setTargets(benchmark::State& state, const ChatFolder& folder, double peakBytes, double heldBytes = -1)
{
    if (heldBytes >= 0)
        state.counters["held_mb"] = heldBytes / 1e6;
    const double targetBytes = 4 * folder.logBytes + 300.0 * folder.messages;
    state.counters["messages"] = folder.messages;
    state.counters["log_mb"] = folder.logBytes / 1e6;
    state.counters["peak_mb"] = peakBytes / 1e6;
    state.counters["target_mb"] = targetBytes / 1e6;
}

void BM_OpenChat(benchmark::State& state)
{
    const ChatFolder& folder = chatFolder(int(state.range(0)));
    ViewerWindow w;
    OpenFigures worst;
    for (auto _ : state) {
        const OpenFigures f = openIn(w, folder);
        state.SetIterationTime(f.seconds);
        if (f.maxGapMs > worst.maxGapMs) {
            worst.maxGapMs = f.maxGapMs;
            worst.maxGapCpuMs = f.maxGapCpuMs;
            worst.maxGapAt = f.maxGapAt;
        }
        worst.readSeconds = std::max(worst.readSeconds, f.readSeconds);
        worst.peakBytes = std::max(worst.peakBytes, f.peakBytes);
        worst.heldBytes = std::max(worst.heldBytes, f.heldBytes);
        worst.listBytes = f.listBytes;
        worst.layoutBytes = f.layoutBytes;
        if (w.viewer->messageCount() == 0 || !w.errors.isEmpty())
            state.SkipWithError("the chat did not load");
        state.PauseTiming();
        // Back to the small chat, so the next open starts from the same place.
        w.viewer->setWidget(w.values(benchRoot().filePath(QStringLiteral("tiny"))));
        serveUntil([&] { return !w.viewer->isLoading(); });
        serveFor(20);
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = worst.maxGapMs;
    state.counters["max_gap_cpu_ms"] = worst.maxGapCpuMs;
    state.counters["target_gap_ms"] = maxGapTargetMs;
    state.counters["max_gap_at_s"] = worst.maxGapAt;
    state.counters["read_s"] = worst.readSeconds;
    if (openTargetSeconds(folder.messages) > 0)
        state.counters["target_s"] = openTargetSeconds(folder.messages);
    state.counters["list_mb"] = worst.listBytes / 1e6;
    state.counters["layout_mb"] = worst.layoutBytes / 1e6;
    setTargets(state, folder, worst.peakBytes, worst.heldBytes);
}
BENCHMARK(BM_OpenChat)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The 1,000,000-message chat, opened once for the commands that follow the build.
ViewerWindow& bigChat()
{
    static ViewerWindow* w = [] {
        auto* opened = new ViewerWindow;
        openIn(*opened, chatFolder(1000000));
        return opened;
    }();
    return *w;
}

void BM_SearchChat(benchmark::State& state)
{
    ViewerWindow& w = bigChat();
    if (!w.viewer->isSearchBarVisible())
        w.viewer->toggleSearchBar();
    serveFor(20);
    auto* counter = w.viewer->searchBar()->findChild<QLabel*>(QStringLiteral("chatSearchCounter"));
    bench::LoopGapMeter gaps;
    WorstGap worstGap;
    qsizetype hits = 0;
    for (auto _ : state) {
        gaps.restart();
        QElapsedTimer clock;
        clock.start();
        w.viewer->searchField()->setText(QStringLiteral("the"));
        serveUntil([&] {
            return !w.viewer->isSearching() && !w.viewer->searchResults().isEmpty() && counter->isVisible();
        });
        w.viewer->listView()->viewport()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        hits = w.viewer->searchResults().size();
        serveFor(30);
        worstGap.take(gaps);
        state.PauseTiming();
        w.viewer->searchField()->clear();
        serveUntil([&] { return !w.viewer->isSearching(); });
        serveFor(20);
        state.ResumeTiming();
    }
    state.counters["hits"] = double(hits);
    state.counters["hit_share"] = double(hits) / 1e6;
    worstGap.report(state);
    state.counters["target_ms"] = searchTargetMs;
}
BENCHMARK(BM_SearchChat)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JumpToDate(benchmark::State& state)
{
    ViewerWindow& w = bigChat();
    if (w.viewer->isSearchBarVisible())
        w.viewer->toggleSearchBar();
    // The list has faded in before anyone picks a day from it; while it fades every frame
    // draws it through an opacity effect, which is the open's cost, not the jump's.
    serveFor(chat_viewer::CrossFadeStack::fadeMs + 100);
    const auto& dates = w.viewer->dateIndex();
    const int target = dates[dates.size() / 2].index;
    bench::LoopGapMeter gaps;
    WorstGap worstGap;
    double sheetOpenMs = 0;   // building the sheet and pushing its dialog
    double sheetPaintMs = 0;  // its first paint (the frosted backdrop)
    for (auto _ : state) {
        gaps.restart();
        QElapsedTimer clock;
        clock.start();
        w.viewer->showDatePicker(w.viewer);
        DatePickerSheet* sheet = nullptr;
        serveUntil([&] {
            sheet = w.nav->depth() == 2 ? qobject_cast<DatePickerSheet*>(w.nav->currentRoute()->content()) : nullptr;
            return sheet != nullptr;
        });
        const qint64 beforePaint = clock.nsecsElapsed();
        // The sheet paints in a turn of its own, as it would after a click.
        QCoreApplication::processEvents();
        sheet->repaint();
        const qint64 openNs = clock.nsecsElapsed();
        sheetPaintMs = std::max(sheetPaintMs, double(openNs - beforePaint) / 1e6);
        sheetOpenMs = std::max(sheetOpenMs, double(beforePaint) / 1e6);
        // The user looks at the sheet for a while before choosing.
        serveFor(30);
        clock.restart();
        sheet->select(target);
        auto& layout = w.viewer->listView()->messageLayout();
        serveUntil([&] {
            return w.nav->depth() == 1
                   && w.viewer->listView()->scrollY()
                          == std::clamp(int(std::lround(layout.itemTop(target)
                                                        - 0.05 * w.viewer->listView()->viewport()->height())),
                                        0, w.viewer->listView()->verticalScrollBar()->maximum());
        });
        w.viewer->listView()->viewport()->repaint();
        // Opening the sheet and the jump, without the time the user took to choose.
        state.SetIterationTime(double(openNs + clock.nsecsElapsed()) / 1e9);
        serveFor(30);
        worstGap.take(gaps);
        state.PauseTiming();
        w.viewer->listView()->verticalScrollBar()->setValue(0);
        serveFor(20);
        state.ResumeTiming();
    }
    worstGap.report(state);
    state.counters["sheet_open_ms"] = sheetOpenMs;
    state.counters["sheet_paint_ms"] = sheetPaintMs;
    state.counters["target_ms"] = jumpTargetMs;
}
BENCHMARK(BM_JumpToDate)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// An image viewer opened over the 1,000,000-message chat, as a click on an image bubble
// does: its dialog is pushed, the lightbox (blurred backdrop, card, header) paints and
// the picture is decoded; then it is closed again.
void BM_OpenImageViewer(benchmark::State& state)
{
    ViewerWindow& w = bigChat();
    serveFor(chat_viewer::CrossFadeStack::fadeMs + 100);
    const QString image = benchRoot().filePath(QStringLiteral("photo.png"));
    if (!QFileInfo::exists(image)) {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
        if (!photo.save(image))
            qFatal("cannot write the benchmark image");
    }
    bench::LoopGapMeter gaps;
    WorstGap worstGap;
    double paintMs = 0;  // the lightbox's first paint
    double pushMs = 0;   // building the viewer and pushing its dialog
    for (auto _ : state) {
        gaps.restart();
        QElapsedTimer clock;
        clock.start();
        FullScreenImageView::open(w.viewer, image);
        FullScreenImageView* view = nullptr;
        serveUntil([&] {
            view = w.nav->depth() == 2 ? qobject_cast<FullScreenImageView*>(w.nav->currentRoute()->content()) : nullptr;
            return view != nullptr;
        });
        // The turn that paints the lightbox for the first time.
        const qint64 beforePaint = clock.nsecsElapsed();
        pushMs = std::max(pushMs, double(beforePaint) / 1e6);
        QCoreApplication::processEvents();
        paintMs = std::max(paintMs, double(clock.nsecsElapsed() - beforePaint) / 1e6);
        serveUntil([&] { return view->isDecoded(); });
        view->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        serveFor(30);
        worstGap.take(gaps);
        state.PauseTiming();
        view->closeViewer();
        serveUntil([&] { return w.nav->depth() == 1; });
        serveFor(30);
        state.ResumeTiming();
    }
    worstGap.report(state);
    state.counters["first_paint_ms"] = paintMs;
    state.counters["push_ms"] = pushMs;
}
BENCHMARK(BM_OpenImageViewer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The swap of sides on the 1,000,000-message chat: the old list goes and the chat is built
// again. Same targets as the open.
void BM_SwapChat(benchmark::State& state)
{
    ViewerWindow& w = bigChat();
    const ChatFolder& folder = chatFolder(1000000);
    serveFor(20);
    WorstGap worstGap;
    for (auto _ : state) {
        bench::LoopGapMeter gaps;
        gaps.restart();
        QElapsedTimer clock;
        clock.start();
        w.viewer->switchSenderReceiver();
        serveUntil([&] { return w.showsList(); });
        w.viewer->listView()->viewport()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        serveFor(60);
        worstGap.take(gaps);
    }
    worstGap.report(state);
    state.counters["target_s"] = openTargetSeconds(folder.messages);
}
BENCHMARK(BM_SwapChat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(
        argc, argv,
        "Targets: open 100,000 messages <= 1 s, 1,000,000 <= 10 s; search and jump on 1,000,000 <= 100 ms; "
        "max_gap_ms <= 20; peak_mb <= target_mb (4 x log + 300 bytes per message); a chat holding one huge "
        "message (BM_HugeMessage_*) never stalls the UI loop over 50 ms (max_gap_ms < 50)",
        [] { Navigator::setAnimationsEnabled(false); });
}
