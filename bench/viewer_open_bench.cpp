// Opening a big chat in a real chat viewer under the offscreen platform, over generated
// export folders with media references beside the log. Animations are on and every frame
// is painted (the offscreen backing store is a real image); each case is timed from the
// user's action until its result is fully on screen: the frame that ended after it, the
// list's cross-fade included.
//
// BM_OpenChat/<messages>: the mixed chat (short lines, 8 % media) from the folder being
//   given to the viewer until the list is fully shown, its cross-fade over. Targets:
//   100,000 messages within 1 s, 1,000,000 within 10 s. list_s is when the loading view
//   began to give way.
// BM_OpenTextChat/<messages>: the same for a text-heavy chat (about 100 bytes a message,
//   1 % media). Targets: 100,000 within 1 s, 1,000,000 within 4 s.
// BM_OpenLongChat/100000: 100,000 long messages of 3 to 25 lines with emoji (about 70 MB).
//   Target: within 1.5 s.
// BM_ScrollLongChat: runs of Page Down over that chat, a key every 33 ms as a held key
//   repeats. max_frame_ms, from a key until the frame showing where it scrolled has
//   painted. Target: 33 ms.
// BM_SearchChat: typing a word found in about every tenth message of the 1,000,000-message
//   chat until its hits and the counter are shown. Target: within 100 ms.
// BM_TypeSearch: typing "water" into the 1,000,000-message text-heavy chat, a key every
//   10 ms. max_key_ms, from a key until the counter shows that key's count (or a later
//   key's, when the later key came first). Target: 100 ms.
// BM_JumpToDate: choosing a day in the middle of that chat in the jump-to-date sheet until
//   the list stands there. Target: within 100 ms.
// BM_OpenImageViewer: opening an image viewer over that chat until its lightbox has
//   painted and the picture is decoded (max_gap_ms is the target; push_ms shows building
//   and pushing the viewer, first_paint_ms the lightbox's first paint).
// BM_SwapChat: swapping the sides of that chat, which builds it again. Target: as the open.
// BM_HugeMessage_*: a chat holding one message of 64 KB to 50 MB, opened, scrolled and
//   searched (viewer_open_huge_message.cpp). Targets: open_ms within 1.5 s, no stall over
//   50 ms, peak_mb within 3 x the message.
//
// Counters of every case: max_gap_ms, the longest the UI loop went unserviced (a 1 ms
// repeating timer's longest gap; target: 20 ms at most) and max_gap_cpu_ms, the UI
// thread's own CPU time in that gap (far below max_gap_ms: another process held the
// machine, not the viewer); peak_mb, the growth of the resident set over what it was
// before the case. The opens give it against target_mb = 4 x the log's size + 300 bytes
// per message. Their baseline is taken in a window whose viewer has already shown a small
// chat once (ViewerWindow::warmUp), so peak_mb counts what grows with the chat, not the
// process's one-time costs. held_mb is the growth still resident once the open has
// settled; list_mb and layout_mb are what the list and its layout say they hold.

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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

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
constexpr double keyTargetMs = 100;
constexpr double frameTargetMs = 33;

enum class Kind { Mixed, Text, Long };

// The open's target for a chat of that kind and size; 0 where none is set.
double openTargetSeconds(Kind kind, int messages)
{
    switch (kind) {
    case Kind::Mixed: return messages >= 1000000 ? 10.0 : messages >= 100000 ? 1.0 : 0.0;
    case Kind::Text: return messages >= 1000000 ? 4.0 : messages >= 100000 ? 1.0 : 0.0;
    case Kind::Long: return 1.5;
    }
    return 0;
}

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
    Kind kind = Kind::Mixed;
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
const ChatFolder& chatFolder(int messages, Kind kind = Kind::Mixed)
{
    static std::map<std::pair<int, int>, ChatFolder> folders;
    const std::pair<int, int> key{int(kind), messages};
    if (auto it = folders.find(key); it != folders.end())
        return it->second;
    ChatFolder folder;
    folder.kind = kind;
    folder.messages = messages;
    static const char* const names[] = {"chat", "text", "long"};
    folder.path = benchRoot().filePath(QStringLiteral("%1-%2").arg(QLatin1String(names[int(kind)])).arg(messages));
    QDir().mkpath(folder.path);
    {
        bench::ChatShape shape;
        shape.messages = messages;
        if (kind == Kind::Text)
            shape = bench::textHeavyShape(messages);
        else if (kind == Kind::Long)
            shape = bench::longMessageShape(messages);
        const bench::GeneratedChat chat = bench::generateChat(shape);
        if (!bench::writeChatFolder(folder.path, chat))
            qFatal("cannot write the benchmark chat folder");
    }
    folder.logBytes = double(QFileInfo(folder.path + QStringLiteral("/_chat.txt")).size());
    return folders.emplace(key, folder).first->second;
}

// A window with a navigator holding one chat viewer, first given a one-message chat.
struct ViewerWindow {
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QPointer<ChatViewerState> viewer;
    QStringList errors;
    std::unique_ptr<bench::FrameMeter> frames;  // after the window, so it goes first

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
        frames = std::make_unique<bench::FrameMeter>(window.get());
        serveUntil([&] { return !viewer->isLoading(); });
        settle();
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
        frames->untilShown([&] { return fullyShown(); });
        backToTiny();
    }

    // Back to the one-message chat, its fade over, so the next open starts from the same place.
    void backToTiny()
    {
        viewer->setWidget(values(benchRoot().filePath(QStringLiteral("tiny"))));
        serveUntil([&] { return !viewer->isLoading(); });
        settle();
    }

    // Serves the loop until no fade runs, and a little longer.
    void settle()
    {
        serveUntil([&] { return !body()->isFading(); });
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

    chat_viewer::CrossFadeStack* body() const
    {
        return viewer->findChild<chat_viewer::CrossFadeStack*>(QStringLiteral("chatViewerBody"));
    }

    // The list is there as a whole: loaded, searched, and its cross-fade over.
    bool fullyShown() const { return showsList() && !viewer->isSearching() && !body()->isFading(); }

    double sinceMs(qint64 startNs) const { return double(frames->nowNs() - startNs) / 1e6; }
};

// The growth of the resident set over a case.
struct PeakMeter {
    long long before = 0;
    void restart()
    {
        before = statusBytes("VmRSS");
        bench::resetPeakMemory();
    }
    double mb() const { return double(statusBytes("VmHWM") - before) / 1e6; }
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
    // The gap counters and their target, and the case's peak.
    void report(benchmark::State& state, double peakMb) const
    {
        state.counters["max_gap_ms"] = ms;
        state.counters["max_gap_cpu_ms"] = cpuMs;
        state.counters["target_gap_ms"] = maxGapTargetMs;
        state.counters["peak_mb"] = peakMb;
    }
};

struct OpenFigures {
    double seconds = 0;      // until the list was fully shown
    double listSeconds = 0;  // until the loading view began to give way
    double readSeconds = 0;  // until the folder was read and the build began
    double maxGapAt = 0;
    double maxGapMs = 0;
    double maxGapCpuMs = 0;
    double peakBytes = 0;
    double heldBytes = 0;  // still resident once the open has settled
    double listBytes = 0;    // what the list and the layout say they hold
    double layoutBytes = 0;
    int frames = 0;          // frames painted during the open
    double cpuSeconds = 0;   // CPU time of all the process's threads during the open
};

// CPU time of all the process's threads so far: on a shared machine the open's own work,
// whatever share of the cores it got.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

OpenFigures openIn(ViewerWindow& w, const ChatFolder& folder)
{
    bench::LoopGapMeter gaps;
    w.settle();
    const long long before = statusBytes("VmRSS");
    bench::resetPeakMemory();
    gaps.restart();
    const qint64 start = w.frames->nowNs();
    const int framesBefore = w.frames->frames();
    const double cpuBefore = processCpuSeconds();
    w.viewer->setWidget(w.values(folder.path));
    OpenFigures f;
    const qint64 shown = w.frames->untilShown([&] {
        if (f.readSeconds == 0 && w.viewer->messages() && w.viewer->messages()->folderPath() == folder.path)
            f.readSeconds = w.sinceMs(start) / 1e3;
        if (f.listSeconds == 0 && w.showsList())
            f.listSeconds = w.sinceMs(start) / 1e3;
        return w.fullyShown();
    });
    f.seconds = double(shown - start) / 1e9;
    f.frames = w.frames->frames() - framesBefore;
    f.cpuSeconds = processCpuSeconds() - cpuBefore;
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

void releaseOpenedChat();

void openCase(benchmark::State& state, const ChatFolder& folder)
{
    releaseOpenedChat();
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
        worst.listSeconds = std::max(worst.listSeconds, f.listSeconds);
        worst.peakBytes = std::max(worst.peakBytes, f.peakBytes);
        worst.heldBytes = std::max(worst.heldBytes, f.heldBytes);
        worst.listBytes = f.listBytes;
        worst.layoutBytes = f.layoutBytes;
        worst.frames = f.frames;
        worst.cpuSeconds = f.cpuSeconds;
        if (w.viewer->messageCount() == 0 || !w.errors.isEmpty())
            state.SkipWithError("the chat did not load");
        state.PauseTiming();
        w.backToTiny();
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = worst.maxGapMs;
    state.counters["max_gap_cpu_ms"] = worst.maxGapCpuMs;
    state.counters["target_gap_ms"] = maxGapTargetMs;
    state.counters["max_gap_at_s"] = worst.maxGapAt;
    state.counters["read_s"] = worst.readSeconds;
    state.counters["list_s"] = worst.listSeconds;
    state.counters["frames"] = worst.frames;
    state.counters["process_cpu_s"] = worst.cpuSeconds;
    if (openTargetSeconds(folder.kind, folder.messages) > 0)
        state.counters["target_s"] = openTargetSeconds(folder.kind, folder.messages);
    state.counters["list_mb"] = worst.listBytes / 1e6;
    state.counters["layout_mb"] = worst.layoutBytes / 1e6;
    setTargets(state, folder, worst.peakBytes, worst.heldBytes);
}

void BM_OpenChat(benchmark::State& state) { openCase(state, chatFolder(int(state.range(0)))); }
BENCHMARK(BM_OpenChat)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OpenTextChat(benchmark::State& state) { openCase(state, chatFolder(int(state.range(0)), Kind::Text)); }
BENCHMARK(BM_OpenTextChat)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenLongChat(benchmark::State& state) { openCase(state, chatFolder(int(state.range(0)), Kind::Long)); }
BENCHMARK(BM_OpenLongChat)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One chat kept open for the commands that follow its build; one at a time, so two big
// chats never hold the machine's memory together.
std::unique_ptr<ViewerWindow>& openedWindow()
{
    static std::unique_ptr<ViewerWindow> w;
    return w;
}

void releaseOpenedChat() { openedWindow().reset(); }

ViewerWindow& openedChat(const ChatFolder& folder)
{
    auto& w = openedWindow();
    if (!w || w->viewer->widget().folderPath != folder.path) {
        w.reset();
        w = std::make_unique<ViewerWindow>();
        openIn(*w, folder);
    }
    w->settle();
    return *w;
}

// The 1,000,000-message mixed chat.
ViewerWindow& bigChat() { return openedChat(chatFolder(1000000)); }

void BM_SearchChat(benchmark::State& state)
{
    ViewerWindow& w = bigChat();
    if (!w.viewer->isSearchBarVisible())
        w.viewer->toggleSearchBar();
    serveFor(20);
    auto* counter = w.viewer->searchBar()->findChild<QLabel*>(QStringLiteral("chatSearchCounter"));
    bench::LoopGapMeter gaps;
    WorstGap worstGap;
    PeakMeter peak;
    peak.restart();
    qsizetype hits = 0;
    for (auto _ : state) {
        gaps.restart();
        const qint64 start = w.frames->nowNs();
        w.viewer->searchField()->setText(QStringLiteral("the"));
        const qint64 shown = w.frames->untilShown([&] {
            return !w.viewer->isSearching() && !w.viewer->searchResults().isEmpty() && counter->isVisible();
        });
        state.SetIterationTime(double(shown - start) / 1e9);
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
    worstGap.report(state, peak.mb());
    state.counters["target_ms"] = searchTargetMs;
}
BENCHMARK(BM_SearchChat)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JumpToDate(benchmark::State& state)
{
    ViewerWindow& w = bigChat();
    if (w.viewer->isSearchBarVisible())
        w.viewer->toggleSearchBar();
    w.settle();
    const auto& dates = w.viewer->dateIndex();
    const int target = dates[dates.size() / 2].index;
    bench::LoopGapMeter gaps;
    WorstGap worstGap;
    PeakMeter peak;
    peak.restart();
    double sheetOpenMs = 0;   // building the sheet and pushing its dialog
    double sheetPaintMs = 0;  // until its first frame (the frosted backdrop) has painted
    for (auto _ : state) {
        gaps.restart();
        const qint64 start = w.frames->nowNs();
        w.viewer->showDatePicker(w.viewer);
        DatePickerSheet* sheet = nullptr;
        serveUntil([&] {
            sheet = w.nav->depth() == 2 ? qobject_cast<DatePickerSheet*>(w.nav->currentRoute()->content()) : nullptr;
            return sheet != nullptr;
        });
        const qint64 pushed = w.frames->nowNs();
        const qint64 painted = w.frames->untilShown([&] { return true; });
        sheetPaintMs = std::max(sheetPaintMs, double(painted - pushed) / 1e6);
        sheetOpenMs = std::max(sheetOpenMs, double(pushed - start) / 1e6);
        // The user looks at the sheet for a while before choosing.
        serveFor(30);
        const qint64 chosen = w.frames->nowNs();
        sheet->select(target);
        auto& layout = w.viewer->listView()->messageLayout();
        const qint64 shown = w.frames->untilShown([&] {
            return w.nav->depth() == 1
                   && w.viewer->listView()->scrollY()
                          == std::clamp(int(std::lround(layout.itemTop(target)
                                                        - 0.05 * w.viewer->listView()->viewport()->height())),
                                        0, w.viewer->listView()->verticalScrollBar()->maximum());
        });
        // Opening the sheet and the jump, without the time the user took to choose.
        state.SetIterationTime(double((painted - start) + (shown - chosen)) / 1e9);
        serveFor(30);
        worstGap.take(gaps);
        state.PauseTiming();
        w.viewer->listView()->verticalScrollBar()->setValue(0);
        serveFor(300);
        state.ResumeTiming();
    }
    worstGap.report(state, peak.mb());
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
    PeakMeter peak;
    peak.restart();
    double paintMs = 0;  // the lightbox's first frame
    double pushMs = 0;   // building the viewer and pushing its dialog
    for (auto _ : state) {
        gaps.restart();
        const qint64 start = w.frames->nowNs();
        FullScreenImageView::open(w.viewer, image);
        FullScreenImageView* view = nullptr;
        serveUntil([&] {
            view = w.nav->depth() == 2 ? qobject_cast<FullScreenImageView*>(w.nav->currentRoute()->content()) : nullptr;
            return view != nullptr;
        });
        const qint64 pushed = w.frames->nowNs();
        pushMs = std::max(pushMs, double(pushed - start) / 1e6);
        paintMs = std::max(paintMs, double(w.frames->untilShown([&] { return true; }) - pushed) / 1e6);
        const qint64 shown = w.frames->untilShown([&] { return view->isDecoded(); });
        state.SetIterationTime(double(shown - start) / 1e9);
        serveFor(30);
        worstGap.take(gaps);
        state.PauseTiming();
        view->closeViewer();
        serveUntil([&] { return w.nav->depth() == 1; });
        serveFor(400);
        state.ResumeTiming();
    }
    worstGap.report(state, peak.mb());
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
    WorstGap worstGap;
    PeakMeter peak;
    peak.restart();
    for (auto _ : state) {
        bench::LoopGapMeter gaps;
        gaps.restart();
        const qint64 start = w.frames->nowNs();
        w.viewer->switchSenderReceiver();
        const qint64 shown = w.frames->untilShown([&] { return w.fullyShown(); });
        state.SetIterationTime(double(shown - start) / 1e9);
        serveFor(60);
        worstGap.take(gaps);
    }
    worstGap.report(state, peak.mb());
    state.counters["target_s"] = openTargetSeconds(folder.kind, folder.messages);
}
BENCHMARK(BM_SwapChat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Typing "water" into the search field of the 1,000,000-message text-heavy chat, a key
// every 10 ms as a quick typist does. A key is timed from when it was pressed (a key that
// waits for a busy loop waits in the queue, as it would for the window system) until the
// frame showing the counter with its query's count, or with a later key's count when that
// key overtook it.
void BM_TypeSearch(benchmark::State& state)
{
    ViewerWindow& w = openedChat(chatFolder(1000000, Kind::Text));
    if (!w.viewer->isSearchBarVisible())
        w.viewer->toggleSearchBar();
    w.settle();
    const QString word = QStringLiteral("water");
    auto* counter = w.viewer->searchBar()->findChild<QLabel*>(QStringLiteral("chatSearchCounter"));
    // Each prefix's count, known before typing.
    std::vector<qsizetype> counts;
    for (int k = 1; k <= word.size(); ++k)
        counts.push_back(w.viewer->messages()->findHits(word.left(k)).size());
    bench::LoopGapMeter gaps;
    WorstGap worstGap;
    PeakMeter peak;
    peak.restart();
    double maxKeyMs = 0;
    std::vector<double> keyMs(std::size_t(word.size()), 0);
    for (auto _ : state) {
        w.viewer->searchField()->clear();
        serveUntil([&] { return !w.viewer->isSearching(); });
        serveFor(50);
        gaps.restart();
        const qint64 start = w.frames->nowNs();
        constexpr qint64 keyEveryNs = 10'000'000;
        int typed = 0;
        int shownKeys = 0;     // keys whose count (or a later one) is on screen
        int waitingFrame = -1; // the frame count when the counter was seen at a key's count
        int seenFor = 0;       // how many keys that counter covers
        auto shownCount = [&]() -> int {
            // The number of keys whose query the counter shows the count of.
            if (!counter->isVisible() || w.viewer->isSearching())
                return 0;
            const QString text = w.viewer->searchField()->text();
            const int k = int(text.size());
            if (k == 0 || !word.startsWith(text) || w.viewer->searchResults().size() != counts[std::size_t(k - 1)]
                || !counter->text().endsWith(u'/' + QString::number(counts[std::size_t(k - 1)])))
                return 0;
            return k;
        };
        bench::runLoopUntil(
            [&] { return shownKeys == int(word.size()); },
            [&] {
                // Every key due by now, in order.
                while (typed < int(word.size()) && w.frames->nowNs() - start >= typed * keyEveryNs) {
                    const QString text(word[typed]);
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (word[typed].unicode() - u'a'), Qt::NoModifier,
                                    text);
                    QCoreApplication::sendEvent(w.viewer->searchField(), &press);
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (word[typed].unicode() - u'a'),
                                      Qt::NoModifier, text);
                    QCoreApplication::sendEvent(w.viewer->searchField(), &release);
                    ++typed;
                }
                if (waitingFrame < 0) {
                    if (const int k = shownCount(); k > shownKeys) {
                        waitingFrame = w.frames->frames();
                        seenFor = k;
                        w.window->update(QRect(0, 0, 1, 1));
                    }
                } else if (w.frames->frames() > waitingFrame) {
                    for (int k = shownKeys; k < seenFor; ++k) {
                        keyMs[std::size_t(k)] =
                            std::max(keyMs[std::size_t(k)], double(w.frames->lastFrameNs() - start - k * keyEveryNs) / 1e6);
                        maxKeyMs = std::max(maxKeyMs, keyMs[std::size_t(k)]);
                    }
                    shownKeys = seenFor;
                    waitingFrame = -1;
                }
            },
            60000);
        state.SetIterationTime(double(w.frames->lastFrameNs() - start) / 1e9);
        serveFor(30);
        worstGap.take(gaps);
    }
    w.viewer->searchField()->clear();
    serveUntil([&] { return !w.viewer->isSearching(); });
    state.counters["max_key_ms"] = maxKeyMs;
    for (std::size_t k = 0; k < keyMs.size(); ++k)
        state.counters["key" + std::to_string(k + 1) + "_ms"] = keyMs[k];
    state.counters["hits_w"] = double(counts.front());
    state.counters["hits_water"] = double(counts.back());
    state.counters["target_ms"] = keyTargetMs;
    worstGap.report(state, peak.mb());
}
BENCHMARK(BM_TypeSearch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Page Down held over the long-message chat: runs of keys at the top, the middle and near
// the end, a key every 33 ms as a held key repeats. Each key is timed from when it was
// pressed until the frame showing the list where that key scrolled it has ended.
void BM_ScrollLongChat(benchmark::State& state)
{
    ViewerWindow& w = openedChat(chatFolder(100000, Kind::Long));
    if (w.viewer->isSearchBarVisible())
        w.viewer->toggleSearchBar();
    w.settle();
    chat_viewer::ChatListView* list = w.viewer->listView();
    QScrollBar* bar = list->verticalScrollBar();
    bench::LoopGapMeter gaps;
    WorstGap worstGap;
    PeakMeter peak;
    peak.restart();
    double maxFrameMs = 0;
    double sumFrameMs = 0;
    int keys = 0;
    constexpr int keysPerRun = 60;
    constexpr qint64 keyEveryNs = 33'000'000;
    for (auto _ : state) {
        for (const double place : {0.0, 0.5, 0.9}) {
            bar->setValue(int(bar->maximum() * place));
            w.frames->untilShown([] { return true; });
            serveFor(100);
            gaps.restart();
            const qint64 start = w.frames->nowNs();
            int sent = 0;
            // Keys pressed whose frame has not ended yet: when each was pressed, and the
            // frame count when it was handled.
            std::vector<std::pair<qint64, int>> open;
            bench::runLoopUntil(
                [&] { return sent == keysPerRun && open.empty(); },
                [&] {
                    for (auto it = open.begin(); it != open.end();) {
                        if (w.frames->frames() > it->second) {
                            const double ms = double(w.frames->lastFrameNs() - it->first) / 1e6;
                            maxFrameMs = std::max(maxFrameMs, ms);
                            sumFrameMs += ms;
                            ++keys;
                            it = open.erase(it);
                        } else {
                            ++it;
                        }
                    }
                    while (sent < keysPerRun && w.frames->nowNs() - start >= sent * keyEveryNs) {
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
                        QCoreApplication::sendEvent(list, &press);
                        QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
                        QCoreApplication::sendEvent(list, &release);
                        open.emplace_back(start + sent * keyEveryNs, w.frames->frames());
                        ++sent;
                        // A frame follows even a key that moved nothing (the end of the list).
                        w.window->update(QRect(0, 0, 1, 1));
                    }
                },
                60000);
            worstGap.take(gaps);
        }
        state.SetIterationTime(maxFrameMs / 1e3);
    }
    state.counters["max_frame_ms"] = maxFrameMs;
    state.counters["mean_frame_ms"] = keys ? sumFrameMs / keys : 0;
    state.counters["longest_paint_ms"] = w.frames->longestFrameMs();
    state.counters["target_frame_ms"] = frameTargetMs;
    worstGap.report(state, peak.mb());
}
BENCHMARK(BM_ScrollLongChat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(
        argc, argv,
        "Every case is timed to its result fully on screen (frames painted, animations on). Targets: open "
        "100,000 messages <= 1 s, 1,000,000 <= 10 s (mixed) and <= 4 s (text-heavy); 100,000 long messages "
        "<= 1.5 s; Page Down frames (max_frame_ms) <= 33 ms; search and jump on 1,000,000 <= 100 ms; typing "
        "(max_key_ms) <= 100 ms a key; max_gap_ms <= 20; peak_mb <= target_mb (4 x log + 300 bytes per "
        "message); a chat holding one huge message (BM_HugeMessage_*) opens within 1.5 s (open_ms), never "
        "stalls the UI loop over 50 ms (max_gap_ms < 50) and peaks within 3 x the message (peak_mb)",
        {}, [] { releaseOpenedChat(); });
}
