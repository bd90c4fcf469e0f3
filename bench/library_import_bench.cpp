// What the import adds on top of the extractor: the whole library import of a chat
// export (new folder, extraction on a worker with progress picked up by the event loop,
// content check, title from the log, index rewrite) against the bare extractor on the
// same archive. Target: the import within 1.1x of the extractor (counter vs_extractor).
// BM_ImportBigLog: the import of an export that holds one big log (a text-heavy chat of
// a million messages, about 100 MB) against `bsdtar -xf` of the same archive, timed
// back to back in the same run. Target: within 1.2x of bsdtar (counter vs_bsdtar).
// Also the folder walk that sizes the extracted chat.
#include "host/plugins/native_plugins.h"
#include "library/archive_import.h"
#include "library/storage_sizes.h"
#include "support/chat_generator.h"
#include "support/export_archive.h"
#include "support/fake_plugins.h"
#include "support/zip_builder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <random>

using dovrin::testing::ZipBuilder;
namespace library = dovrin::library;

namespace {

struct Fixture : dovrin::bench::ExportArchive {
    Fixture()
    {
        ZipBuilder b;
        QByteArray log;
        std::mt19937 gen(7);
        for (int line = 0; log.size() < 3'000'000; ++line)
            log += "12/03/2023, 10:" + QByteArray::number(line % 60).rightJustified(2, '0') + " - " +
                   (line % 3 ? "Anna" : "Ben") + ": see you at the station tomorrow " + QByteArray::number(line) + '\n';
        addLog(b, log);
        bytes += dovrin::bench::addMediaFiles(b, 2000, [&](int i) {
            return i % 200 == 0 ? qsizetype(2'000'000) : 8'000 + qsizetype(gen() % 60'000);
        });
        write(b);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One text-heavy log of a million messages, with the few media files it refers to as
// small stand-ins, so the log is what the archive holds.
struct BigLogFixture : dovrin::bench::ExportArchive {
    BigLogFixture()
    {
        ZipBuilder b;
        const auto chat = dovrin::bench::generateChat(dovrin::bench::textHeavyShape(1'000'000));
        addLog(b, chat.logText.toUtf8());
        messages = chat.entries.size();
        for (const QString& name : chat.mediaFiles)
            b.file(name, QByteArray("\xFF\xD8\xFF", 3), ZipBuilder::Store);
        write(b);
    }
    qsizetype messages = 0;
};

BigLogFixture& bigLogFixture()
{
    static BigLogFixture f;
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One import of zip into a fresh library, timed as the iteration's time; false (the
// benchmark skipped) when it did not import.
bool timeImport(benchmark::State& state, dovrin::testing::TestEngine& engine, const QString& zip,
                library::ImportProgress& progress, std::vector<double>& seconds)
{
    dovrin::bench::freshFolder(engine.documents());
    auto lib = library::ChatLibrary::create();
    QCoro::waitFor(lib->_initChatsAndStorage());
    const auto start = std::chrono::steady_clock::now();
    const auto out = QCoro::waitFor(library::_importArchive(lib, zip, QFileInfo(zip).fileName(), &progress,
                                                            {[] { return true; }, [] {}}));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds.push_back(took);
    state.SetIterationTime(took);
    if (out.kind != library::ImportOutcome::Kind::Imported) {
        state.SkipWithError("the import failed");
        return false;
    }
    return true;
}

// Each iteration extracts with the bare extractor and then imports, back to back, so a
// slow moment of the shared machine falls on both; the ratio is taken of the medians.
void BM_ImportVsExtractor(benchmark::State& state)
{
    Fixture& f = fixture();
    dovrin::testing::TestEngine engine;
    engine.registry.registerPlugin<dovrin::platform::ZipExtractor>(dovrin::host::plugins::createZipExtractor());
    auto extractor = dovrin::host::plugins::createZipExtractor();
    const QString bare = f.dir.filePath(QStringLiteral("bare"));
    library::ImportProgress progress;
    int updates = 0;
    progress.status.subscribe([&](const QString&) { ++updates; });
    std::vector<double> extractSeconds, importSeconds;
    for (auto _ : state) {
        dovrin::bench::freshFolder(bare);
        const auto start = std::chrono::steady_clock::now();
        const auto r = extractor->extract(f.zip, bare, [](const dovrin::platform::ZipEntryInfo& e) {
            benchmark::DoNotOptimize(e.exactPercent);
            return true;
        });
        extractSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }

        if (!timeImport(state, engine, f.zip, progress, importSeconds))
            return;
    }
    state.counters["entries"] = f.entries;
    state.counters["extractor_ms"] = median(extractSeconds) * 1000;
    state.counters["import_ms"] = median(importSeconds) * 1000;
    state.counters["vs_extractor"] = median(importSeconds) / median(extractSeconds);
    state.counters["status_updates"] = benchmark::Counter(updates, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// bsdtar and the import run back to back in each iteration, so a slow moment of the shared
// machine falls on both; the ratio is taken of the medians.
void BM_ImportBigLog(benchmark::State& state)
{
    BigLogFixture& f = bigLogFixture();
    dovrin::testing::TestEngine engine;
    engine.registry.registerPlugin<dovrin::platform::ZipExtractor>(dovrin::host::plugins::createZipExtractor());
    const QString bare = f.dir.filePath(QStringLiteral("bsdtar"));
    library::ImportProgress progress;
    std::vector<double> bsdtarSeconds, importSeconds;
    for (auto _ : state) {
        dovrin::bench::freshFolder(bare);
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.start(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), f.zip, QStringLiteral("-C"), bare});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            state.SkipWithError("bsdtar failed");
            return;
        }
        bsdtarSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        if (!timeImport(state, engine, f.zip, progress, importSeconds))
            return;
    }
    state.counters["messages"] = double(f.messages);
    state.counters["log_mb"] = double(f.bytes) / 1e6;
    state.counters["archive_mb"] = double(QFileInfo(f.zip).size()) / 1e6;
    state.counters["bsdtar_ms"] = median(bsdtarSeconds) * 1000;
    state.counters["import_ms"] = median(importSeconds) * 1000;
    state.counters["vs_bsdtar"] = median(importSeconds) / median(bsdtarSeconds);
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_DirSize(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString dest = f.dir.filePath(QStringLiteral("sized"));
    dovrin::bench::freshFolder(dest);
    auto extractor = dovrin::host::plugins::createZipExtractor();
    if (!extractor->extract(f.zip, dest, [](const dovrin::platform::ZipEntryInfo&) { return true; }).ok) {
        state.SkipWithError("extraction failed");
        return;
    }
    std::int64_t size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(size = library::directorySize(dest));
    state.counters["entries"] = f.entries;
    state.counters["bytes_found"] = double(size);
}

} // namespace

BENCHMARK(BM_ImportVsExtractor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_ImportBigLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_DirSize)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the import's coroutines run on its event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fixture();  // the archive is built once, outside every measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
