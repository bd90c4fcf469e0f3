// Extraction speed against `bsdtar -xf` on the same archive, in the same run. The
// archive is a large chat export: a chat log of several megabytes and a few thousand
// media files of random bytes, stored and deflated, some in sub-folders. Target: our
// figure within 1.2x of bsdtar's (the ratio is reported as the counter vs_bsdtar).
#include "host/plugins/native_plugins.h"
#include "support/export_archive.h"
#include "support/zip_builder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <random>

using dovrin::testing::ZipBuilder;

namespace {

struct Fixture : dovrin::bench::ExportArchive {
    Fixture()
    {
        ZipBuilder b;
        QByteArray log;
        std::mt19937 gen(42);
        const char* words[] = {"hello", "see", "you", "tomorrow", "ok", "photo", "at", "the", "station", "🙂"};
        for (int line = 0; log.size() < 6'000'000; ++line) {
            log += "12/03/2023, 10:" + QByteArray::number(line % 60).rightJustified(2, '0') + " - " +
                   (line % 3 ? "Anna" : "Ben") + ": ";
            for (int w = 0, n = 3 + int(gen() % 12); w < n; ++w)
                log += QByteArray(words[gen() % 10]) + ' ';
            log += '\n';
        }
        addLog(b, log);
        constexpr int kMedia = 3000;
        // Mostly photos and voice notes of tens of kilobytes, a few larger videos.
        bytes += dovrin::bench::addMediaFiles(b, kMedia, [&](int i) {
            return i % 100 == 0 ? 2'000'000 + qsizetype(gen() % 1'000'000) : 8'000 + qsizetype(gen() % 80'000);
        });
        write(b);
    }

    QString freshDestination(const char* who)
    {
        const QString dest = dir.filePath(QString::fromLatin1(who));
        dovrin::bench::freshFolder(dest);
        return dest;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

double gBsdtarSeconds = 0;

void BM_BsdtarExtract(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const QString dest = f.freshDestination("bsdtar");
        state.ResumeTiming();
        QProcess p;
        p.start(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), f.zip, QStringLiteral("-C"), dest});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("bsdtar failed");
            return;
        }
    }
    state.counters["entries"] = f.entries;
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_DovrinExtract(benchmark::State& state)
{
    Fixture& f = fixture();
    auto extractor = dovrin::host::plugins::createZipExtractor();
    for (auto _ : state) {
        state.PauseTiming();
        const QString dest = f.freshDestination("dovrin");
        state.ResumeTiming();
        const auto r = extractor->extract(f.zip, dest, [&](const dovrin::platform::ZipEntryInfo& e) {
            benchmark::DoNotOptimize(e.exactPercent);
            return true;
        });
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
    }
    state.counters["entries"] = f.entries;
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// Records each side's mean wall time so the second can report the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> copy = runs;
        for (Run& run : copy) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
                continue;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            if (run.benchmark_name().find("Bsdtar") != std::string::npos)
                gBsdtarSeconds = seconds;
            else if (gBsdtarSeconds > 0)
                run.counters["vs_bsdtar"] = seconds / gBsdtarSeconds;
        }
        ConsoleReporter::ReportRuns(copy);
    }
};

} // namespace

// Alternating runs, so a slow moment of the machine does not fall on one side only.
BENCHMARK(BM_BsdtarExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_DovrinExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_BsdtarExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_DovrinExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fixture();  // the archive is built once, outside every measurement
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
