// Building the message list of a 100,000-message chat with media references.
//
// BM_BuildChunk: the work of one 20-entry chunk (parse, choose the bubble, fill the
//   indexes), as a slice of the build runs it between its turns of the event loop.
//   Budget: under 1 ms.
// BM_ListMemory: heap held by the finished list, per message, beyond the message texts
//   themselves (UTF-16). Budget: 300 bytes.
// BM_FindHits/<query>: one thread's scan of a 1,000,000-message text-heavy chat for a
//   query typed into the search field ("w", then "water"); the viewer runs four side by
//   side. mb_per_s is the search text scanned a second.
// The list widget's benchmarks (layout of all items, painting a viewport) belong here
// too and can reuse sharedChat().

#include "model/message_list_builder.h"
#include "support/chat_generator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <memory>

using namespace dovrin;
using namespace dovrin::model;

namespace {

struct SharedChat {
    QTemporaryDir dir;
    bench::GeneratedChat chat;
    std::vector<bool> present;
};

// The chat written to disk once, with every media file it names.
const SharedChat& sharedChat()
{
    static const auto shared = [] {
        auto s = std::make_unique<SharedChat>();
        s->chat = bench::generateChat({});
        if (!s->dir.isValid() || !bench::writeChatFolder(s->dir.path(), s->chat))
            qFatal("cannot write the benchmark chat folder");
        s->present = MessageListBuilder::probeFiles(s->dir.path(), s->chat.mediaFiles);
        return s;
    }();
    return *shared;
}

std::unique_ptr<MessageListBuilder> newBuilder(const SharedChat& s, bool probed)
{
    auto builder = std::make_unique<MessageListBuilder>(
        BuildInput{s.dir.path(), s.chat.entries, s.chat.mediaFiles, false});
    // The viewer checks the files on a worker before the chunks start.
    if (probed)
        builder->setFilePresence(s.present);
    return builder;
}

void buildChunks(benchmark::State& state, bool probed)
{
    const auto& s = sharedChat();
    auto builder = newBuilder(s, probed);
    int chunk = 0;
    std::int64_t items = 0;
    for (auto _ : state) {
        if (chunk == builder->chunkCount()) {
            state.PauseTiming();
            builder = newBuilder(s, probed);
            chunk = 0;
            state.ResumeTiming();
        }
        const auto range = builder->buildChunk(chunk++);
        items += range.count;
        benchmark::DoNotOptimize(range);
    }
    state.counters["entries"] = benchmark::Counter(double(state.iterations()) * MessageListBuilder::chunkSize,
                                                   benchmark::Counter::kIsRate);
    state.counters["items_per_chunk"] = double(items) / double(state.iterations());
}

void BM_BuildChunk(benchmark::State& state) { buildChunks(state, true); }
BENCHMARK(BM_BuildChunk)->Unit(benchmark::kMicrosecond);

// The same with each media file checked on disk at first use, on the building thread.
void BM_BuildChunk_StatOnUse(benchmark::State& state) { buildChunks(state, false); }
BENCHMARK(BM_BuildChunk_StatOnUse)->Unit(benchmark::kMicrosecond);

// Heap in use, large blocks (which the allocator maps one by one) included.
std::size_t heapInUse()
{
    const auto info = mallinfo2();
    // The list's large pages are mapped apart from the heap.
    return info.uordblks + info.hblkhd + paged_detail::mappedBytes.load();
}

void BM_ListMemory(benchmark::State& state)
{
    const auto& s = sharedChat();
    const double messages = double(s.chat.entries.size());
    const double textBytes = double(s.chat.textChars) * sizeof(QChar);
    double heapBytes = 0;
    double accounted = 0;
    for (auto _ : state) {
        std::shared_ptr<MessageList> list;
        malloc_trim(0);
        const auto before = heapInUse();
        {
            auto builder = newBuilder(s, true);
            for (int c = 0; c < builder->chunkCount(); ++c)
                builder->buildChunk(c);
            builder->finish();
            list = builder->list();
        }
        // The builder and its working tables are gone; what is left is the list.
        heapBytes = double(heapInUse()) - double(before);
        accounted = double(list->memoryBytes());
        state.counters["items"] = double(list->size());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = messages;
    state.counters["text_bytes_per_msg"] = textBytes / messages;
    state.counters["heap_bytes_per_msg"] = heapBytes / messages;
    state.counters["beyond_text_per_msg"] = (heapBytes - textBytes) / messages;
    state.counters["accounted_beyond_text_per_msg"] = (accounted - textBytes) / messages;
}
BENCHMARK(BM_ListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

const std::shared_ptr<MessageList>& textHeavyList()
{
    static const auto list = [] {
        QTemporaryDir dir;
        const bench::GeneratedChat chat = bench::generateChat(bench::textHeavyShape(1000000));
        if (!dir.isValid() || !bench::writeChatFolder(dir.path(), chat))
            qFatal("cannot write the benchmark chat folder");
        MessageListBuilder builder(BuildInput{dir.path(), chat.entries, chat.mediaFiles, false});
        builder.setFilePresence(MessageListBuilder::probeFiles(dir.path(), chat.mediaFiles));
        for (int c = 0; c < builder.chunkCount(); ++c)
            builder.buildChunk(c);
        builder.finish();
        return builder.list();
    }();
    return list;
}

void BM_FindHits(benchmark::State& state, const char* query)
{
    const auto& list = textHeavyList();
    const auto& index = list->searchIndex();
    const double bytes = double(index.back().text.offset + index.back().text.length - index.front().text.offset);
    const QString lower = QString::fromUtf8(query);
    qsizetype hits = 0;
    for (auto _ : state)
        hits = list->findHitsIn(lower, 0, index.size()).size();
    state.counters["hits"] = double(hits);
    state.counters["mb_per_s"] = benchmark::Counter(bytes / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_FindHits, w, "w")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindHits, water, "water")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
