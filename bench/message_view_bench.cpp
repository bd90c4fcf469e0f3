// The chat list on screen, over the generated 100,000-message chat.
//
// BM_LayoutAll: laying out every item at width 800 after the width changed, as a window
//   resize does (the texts were measured when their items arrived). Budget: under 100 ms.
// BM_PaintViewport: painting one window-sized viewport (900 x 700) in the middle of the
//   chat into a QImage while scrolling by a wheel step per frame. Budget: under 8 ms.
//   _Jump paints a far-away place each time (no text laid out yet), _Retina at twice the
//   pixels.
// BM_MeasureChunk: measuring the items of one 20-entry chunk as they arrive (the cost the
//   list adds to each chunk of the build).
// BM_LayoutMemory: heap the list's layout keeps per message (measurements and tops).

#include "components/chat_viewer/bubble_kinds.h"
#include "components/chat_viewer/bubble_painter.h"
#include "model/message_layout.h"
#include "model/message_list_builder.h"
#include "support/chat_generator.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

using namespace dovrin;
using namespace dovrin::model;
using namespace dovrin::chat_viewer;

namespace {

constexpr int viewportWidth = 900;
constexpr int viewportHeight = 700;

struct SharedList {
    QTemporaryDir dir;
    bench::GeneratedChat chat;
    std::vector<bool> present;
    std::shared_ptr<const MessageList> list;
};

const SharedList& sharedList()
{
    static const auto shared = [] {
        auto s = std::make_unique<SharedList>();
        s->chat = bench::generateChat({});
        if (!s->dir.isValid() || !bench::writeChatFolder(s->dir.path(), s->chat))
            qFatal("cannot write the benchmark chat folder");
        s->present = MessageListBuilder::probeFiles(s->dir.path(), s->chat.mediaFiles);
        MessageListBuilder builder(BuildInput{s->dir.path(), s->chat.entries, s->chat.mediaFiles, false});
        builder.setFilePresence(s->present);
        for (int c = 0; c < builder.chunkCount(); ++c)
            builder.buildChunk(c);
        builder.finish();
        s->list = builder.list();
        return s;
    }();
    return *shared;
}

// A layout over the whole chat, measured and laid out once.
MessageLayout& sharedLayout()
{
    static MessageLayout* layout = [] {
        auto* l = new MessageLayout(bubbleMetrics(), bubbleTextColors());
        l->setList(sharedList().list);
        l->measureAppended();
        l->setWidth(viewportWidth);
        l->ensureLayout();
        return l;
    }();
    return *layout;
}

void BM_LayoutAll(benchmark::State& state)
{
    MessageLayout& layout = sharedLayout();
    for (auto _ : state) {
        state.PauseTiming();
        layout.setWidth(1100);
        layout.ensureLayout();
        state.ResumeTiming();
        layout.setWidth(800);
        layout.ensureLayout();
        benchmark::DoNotOptimize(layout.contentHeight());
    }
    state.counters["items"] = double(layout.count());
    state.counters["content_px"] = double(layout.contentHeight());
}
BENCHMARK(BM_LayoutAll)->Unit(benchmark::kMillisecond);

void paintViewport(benchmark::State& state, double dpr, int step)
{
    MessageLayout& layout = sharedLayout();
    layout.setWidth(viewportWidth);
    BubblePainter painter(layout);
    QImage image(int(viewportWidth * dpr), int(viewportHeight * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // The view keeps its backdrop as a picture and blits it first.
    QImage backdrop(image.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(dpr);
    {
        QPainter bp(&backdrop);
        paintViewerBackdrop(bp, QRectF(0, 0, viewportWidth, viewportHeight));
    }
    const int total = layout.contentHeight();
    double y = total / 2.0;
    PaintContext ctx;
    ctx.devicePixelRatio = dpr;
    int items = 0;
    for (auto _ : state) {
        QPainter p(&image);
        p.drawImage(0, 0, backdrop);
        const QRectF visible(0, y, viewportWidth, viewportHeight);
        painter.paintRange(p, visible, y, ctx);
        p.end();
        items += layout.itemAt(y + viewportHeight) - layout.itemAt(y) + 1;
        y += step;
        if (y > total - 2 * viewportHeight)
            y = total / 4.0;
    }
    state.counters["items_per_frame"] = double(items) / double(state.iterations());
}

void BM_PaintViewport(benchmark::State& state) { paintViewport(state, 1.0, 48); }
BENCHMARK(BM_PaintViewport)->Unit(benchmark::kMillisecond);

void BM_PaintViewport_Jump(benchmark::State& state) { paintViewport(state, 1.0, 7919); }
BENCHMARK(BM_PaintViewport_Jump)->Unit(benchmark::kMillisecond);

void BM_PaintViewport_Retina(benchmark::State& state) { paintViewport(state, 2.0, 48); }
BENCHMARK(BM_PaintViewport_Retina)->Unit(benchmark::kMillisecond);

void BM_MeasureChunk(benchmark::State& state)
{
    const auto& s = sharedList();
    auto builder = std::make_unique<MessageListBuilder>(
        BuildInput{s.dir.path(), s.chat.entries, s.chat.mediaFiles, false});
    builder->setFilePresence(s.present);
    auto layout = std::make_unique<MessageLayout>(bubbleMetrics(), bubbleTextColors());
    layout->setList(builder->list());
    int chunk = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (chunk == builder->chunkCount()) {
            builder = std::make_unique<MessageListBuilder>(
                BuildInput{s.dir.path(), s.chat.entries, s.chat.mediaFiles, false});
            builder->setFilePresence(s.present);
            layout = std::make_unique<MessageLayout>(bubbleMetrics(), bubbleTextColors());
            layout->setList(builder->list());
            chunk = 0;
        }
        builder->buildChunk(chunk++);
        state.ResumeTiming();
        layout->measureAppended();
    }
}
BENCHMARK(BM_MeasureChunk)->Unit(benchmark::kMicrosecond);

void BM_LayoutMemory(benchmark::State& state)
{
    MessageLayout& layout = sharedLayout();
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.memoryBytes());
    state.counters["bytes_per_msg"] = double(layout.memoryBytes()) / double(sharedList().chat.entries.size());
}
BENCHMARK(BM_LayoutMemory)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
