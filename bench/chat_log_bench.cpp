// Reading a chat folder against the floor of simply counting the log's lines.
//
//   BM_LineCount/N        read the same log from disk in 1 MiB blocks and count its "\n"
//   BM_ReadChatFolder/N   _processFilesInBackground on the folder (list, decode, strip marks, join):
//                         all entries in one UTF-16 text with an index of where each starts,
//                         as the list builder reads them
//
// N is the number of messages of a synthetic log: both line forms, multi-line messages with
// blank lines, direction marks, CRLF line ends, emoji and other non-ASCII text (about three
// non-ASCII characters in a line of 69 bytes on average). The folders
// are built once per run in a temporary folder, so both benchmarks read the same files from
// the page cache. The result of a read is destroyed outside the timed region: it belongs to
// the viewer, which frees it much later.
//
// The text of a log of more than about 2 MB is mapped afresh for every read (with huge pages
// where the system grants them), so the timed loop pays for faulting in and zeroing it each
// time, as a first read does; only the small pieces (index, read blocks) come back from malloc
// warm. A first read in a fresh process also faults in the program's own pages and the
// reader's threads, about 2.1 bytes of memory for each byte of the log. So a child process
// (this program run with --peak-rss=<folder>) does one read and reports:
//   peak_rss_x     growth of its peak resident set / the log's size
//   first_load_ms  the time of that read
// At the end the program prints the time ratio of the two main benchmarks for each N.

#include "model/chat_reader.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace {

using dovrin::model::_processFilesInBackground;

std::string g_self;  // this program, for the peak-memory child

QByteArray syntheticLog(int messages)
{
    static const char* const senders[] = {"Ann Lee", "Bo", "Chandra Iyer", "Zo\xC3\xAB M\xC3\xBCller",
                                          "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9"};
    static const char* const words[] = {
        "ok", "see", "you", "tomorrow", "at", "the", "station", "I", "think", "so", "lol", "what", "time",
        "dinner", "photos", "from", "yesterday", "are", "great", "\xF0\x9F\x98\x82", "\xF0\x9F\x91\x8D",
        "\xE2\x9D\xA4\xEF\xB8\x8F", "caf\xC3\xA9", "\xE4\xBD\xA0\xE5\xA5\xBD", "na", "klar", "danke",
        "https://example.com/a/b?c=d", "meeting", "moved", "to", "3pm", "sorry", "running", "late"};
    QRandomGenerator rng(42);
    QByteArray log;
    log.reserve(qsizetype(messages) * 90);
    log += "\xEF\xBB\xBF";
    auto text = [&](int minWords, int maxWords) {
        const int n = minWords + rng.bounded(maxWords - minWords + 1);
        for (int w = 0; w < n; ++w) {
            if (w)
                log += ' ';
            log += words[rng.bounded(int(std::size(words)))];
        }
    };
    for (int i = 0; i < messages; ++i) {
        // An export keeps one form and one line end throughout; the log switches between
        // them every thousand messages so that all of them are read.
        const bool bracketForm = (i / 1000) % 2 == 0;
        const char* eol = (i / 1000) % 3 == 2 ? "\r\n" : "\n";
        const int day = 1 + (i / 500) % 28;
        const int month = 1 + (i / 14000) % 12;
        const int hour = (i / 20) % 24;
        const int minute = i % 60;
        const char* sender = senders[rng.bounded(int(std::size(senders)))];
        char stamp[64];
        if (bracketForm) {
            std::snprintf(stamp, sizeof stamp, "%s[%d/%d/21, %d:%02d:%02d %s] ", rng.bounded(8) == 0 ? "\xE2\x80\x8E" : "",
                          month, day, hour % 12 + 1, minute, (i * 7) % 60, hour < 12 ? "AM" : "PM");
        } else {
            std::snprintf(stamp, sizeof stamp, "%02d.%02d.21, %02d:%02d - ", day, month, hour, minute);
        }
        log += stamp;
        log += sender;
        log += ": ";
        if (rng.bounded(12) == 0) {
            log += "\xE2\x80\x8E<attached: 0000" + QByteArray::number(i) + "-PHOTO-2021.jpg>";
        } else {
            text(1, 14);
        }
        log += eol;
        if (rng.bounded(10) == 0) {  // a multi-line message, now and then with a blank line
            const int more = 1 + rng.bounded(3);
            for (int l = 0; l < more; ++l) {
                if (rng.bounded(4) == 0)
                    log += eol;
                text(1, 10);
                log += eol;
            }
        }
    }
    return log;
}

struct Fixture {
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    QString logPath;
    qint64 logSize = 0;
};

const Fixture& fixture(int messages)
{
    static std::map<int, Fixture> fixtures;
    auto it = fixtures.find(messages);
    if (it != fixtures.end())
        return it->second;
    Fixture f;
    f.dir = std::make_unique<QTemporaryDir>();
    f.folder = f.dir->path();
    f.logPath = f.folder + QStringLiteral("/WhatsApp Chat with Ann Lee.txt");
    const QByteArray log = syntheticLog(messages);
    QFile out(f.logPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(log) != log.size())
        std::abort();
    out.close();
    for (int m = 0; m < 20; ++m) {
        QFile media(f.folder + QStringLiteral("/0000%1-PHOTO-2021.jpg").arg(m));
        if (!media.open(QIODevice::WriteOnly))
            std::abort();
    }
    f.logSize = log.size();
    return fixtures.emplace(messages, std::move(f)).first->second;
}

// Counts "\n" 16 bytes at a time: byte counters summed every 255 blocks, as fast line
// counters do, so the floor is the cost of reading the file and not of counting.
qint64 countNewlines(const char* p, size_t n)
{
    qint64 count = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (n >= 16) {
        __m128i counters = zero;
        size_t blocks = std::min<size_t>(n / 16, 255);
        n -= blocks * 16;
        for (; blocks; --blocks, p += 16)
            counters = _mm_sub_epi8(counters,
                                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), newline));
        const __m128i sums = _mm_sad_epu8(counters, zero);
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    return count + std::count(p, p + n, '\n');
}

// The floor: a plain line count through the same kind of block reads.
qint64 countLines(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    constexpr size_t kBlock = size_t(1) << 20;
    static std::unique_ptr<char[]> block(new char[kBlock]);
    qint64 lines = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.get(), kBlock);
        if (n <= 0)
            break;
        lines += countNewlines(block.get(), size_t(n));
    }
    ::close(fd);
    return lines;
}

qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Child mode: one read in a fresh process; prints the growth of the peak resident set in bytes.
int measurePeak(const QString& folder)
{
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {  // restart the high-water mark
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const auto result = _processFilesInBackground(folder);
    const qint64 nanoseconds = timer.nsecsElapsed();
    if (!result.success)
        return 2;
    const qint64 peak = statusKb("VmHWM:");
    std::printf("%lld %lld\n", (long long)((peak - before) * 1024), (long long)nanoseconds);
    return 0;
}

struct FirstLoad {
    double peakRatio = -1;  // peak resident growth / log size
    double milliseconds = -1;
};

// One read in a fresh process: every byte of the result lands in memory never touched before.
FirstLoad firstLoad(const Fixture& f)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(g_self), {QStringLiteral("--peak-rss=") + f.folder});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2)
        return {};
    return {fields[0].toDouble() / double(f.logSize), fields[1].toDouble() / 1e6};
}

void BM_LineCount(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    qint64 lines = 0;
    for (auto _ : state) {
        lines = countLines(f.logPath);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * f.logSize);
    state.counters["lines"] = double(lines);
    state.counters["log_MB"] = double(f.logSize) / 1e6;
}

void readChatFolder(benchmark::State& state, const dovrin::model::ReaderTuning& tuning, bool measureFirstLoad)
{
    const Fixture& f = fixture(int(state.range(0)));
    qsizetype entries = 0;
    for (auto _ : state) {
        auto result =
            std::make_unique<dovrin::model::LoadResult>(_processFilesInBackground(f.folder, tuning));
        if (!result->success) {
            state.SkipWithError(result->error.toStdString().c_str());
            break;
        }
        entries = result->chatLines.size();
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.logSize);
    state.counters["entries"] = double(entries);
    if (measureFirstLoad) {
        const FirstLoad first = firstLoad(f);
        state.counters["peak_rss_x"] = first.peakRatio;
        state.counters["first_load_ms"] = first.milliseconds;
    }
}

void BM_ReadChatFolder(benchmark::State& state) { readChatFolder(state, {}, true); }

// The same on one thread, to show what the ranges read side by side buy.
void BM_ReadChatFolderOneThread(benchmark::State& state)
{
    dovrin::model::ReaderTuning tuning;
    tuning.maxThreads = 1;
    readChatFolder(state, tuning, false);
}

BENCHMARK(BM_LineCount)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChatFolder)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadChatFolderOneThread)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Remembers each benchmark's time (the median when repeated) to print the ratio of the two
// main benchmarks at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                seconds[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    g_self = argv[0];
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--peak-rss=", 11) == 0)
            return measurePeak(QString::fromLocal8Bit(argv[i] + 11));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* n : {"100000", "1000000"}) {
        const auto line = reporter.seconds.find(std::string("BM_LineCount/") + n + "/real_time");
        const auto read = reporter.seconds.find(std::string("BM_ReadChatFolder/") + n + "/real_time");
        if (line != reporter.seconds.end() && read != reporter.seconds.end())
            std::printf("ReadChatFolder / LineCount at %s messages: %.2fx (target at most 3x)\n", n,
                        read->second / line->second);
    }
    benchmark::Shutdown();
    return 0;
}
