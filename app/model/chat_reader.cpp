#include "model/chat_reader.h"

#include "framework/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrin::model {

using grammar::isBlank;
using grammar::isDirectionMark;
using grammar::startMatches;

namespace {

// ---- Decoding straight into the shared text -----------------------------------------

// Where one range's lines are written and which of them stay. A range's text starts at
// the file offset of its first line: no UTF-8 sequence yields more code units than it has
// bytes, so the text of a range never outgrows its bytes and ranges decoded side by side
// never write into each other. Blank lines, and lines before the log's first entry, are
// written over by what follows; so the kept lines of a range stand back to back and an
// entry runs from its start to the start of the next.
struct RangeText {
    char16_t* text = nullptr;  // the whole log's text
    char16_t* out = nullptr;   // where the next code unit goes
    char16_t* lineStart = nullptr;
    bool firstRange = false;
    bool inEntry = false;
    std::vector<qsizetype> starts;  // offsets in text of this range's entries

    // The line [lineStart, lineEnd) is complete; false drops it.
    bool keep(const char16_t* lineEnd)
    {
        const QStringView line(lineStart, lineEnd - lineStart);
        if (isBlank(line))
            return false;
        if (startMatches(line)) {
            starts.push_back(lineStart - text);
            inEntry = true;
            return true;
        }
        // Before the first entry: nothing in the first range, the end of the previous
        // range's last entry in a later one.
        return inEntry || !firstRange;
    }

    // A last line without "\n".
    void finishLine()
    {
        if (out > lineStart && !keep(out))
            out = lineStart;
    }
};

// What a lead byte allows: the length of its sequence (0: no lead byte) and the range
// of the byte after it, which rules out overlong forms, surrogates and values past U+10FFFF.
struct LeadByte {
    uchar length;
    uchar lo;
    uchar hi;
};

constexpr auto kLeadBytes = [] {
    std::array<LeadByte, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = {uchar(b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0),
                    0x80, 0xBF};
    table[0xE0].lo = 0xA0;
    table[0xED].hi = 0x9F;
    table[0xF0].lo = 0x90;
    table[0xF4].hi = 0x8F;
    return table;
}();

// Decodes the UTF-8 bytes [s, e), which end after a "\n" or at the end of the log, into
// range.out, dropping direction marks and the lines range.keep refuses. Returns nullptr,
// or the first byte of an invalid sequence (overlong forms, surrogates, values past
// U+10FFFF, stray or missing continuation bytes).
const uchar* decodeUtf8Lines(const uchar* s, const uchar* e, RangeText& range)
{
    char16_t* out = range.out;
    while (s < e) {
#if defined(__SSE2__)
        // Chat logs are mostly ASCII: widen 16 bytes at a time and handle the line ends
        // in the ASCII part, until a non-ASCII byte needs the careful path.
        const __m128i zero = _mm_setzero_si128();
        const __m128i newline = _mm_set1_epi8('\n');
        while (e - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const unsigned high = unsigned(_mm_movemask_epi8(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            const int run = high ? __builtin_ctz(high) : 16;
            unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
            if (high)
                ends &= (1u << run) - 1;
            char16_t* const runEnd = out + run;
            qsizetype removed = 0;  // by lines dropped in this run
            while (ends) {
                char16_t* const lineEnd = out + __builtin_ctz(ends) - removed;
                ends &= ends - 1;
                range.out = out;
                if (range.keep(lineEnd)) {
                    range.lineStart = lineEnd + 1;
                } else {
                    // Rare (blank lines): move what follows in this run over the line.
                    char16_t* const rest = lineEnd + 1;
                    std::memmove(range.lineStart, rest, size_t(runEnd - removed - rest) * sizeof(char16_t));
                    removed += rest - range.lineStart;
                }
            }
            s += run;
            out = runEnd - removed;
            if (high)
                break;
        }
        if (s >= e)
            break;
#endif
        if (*s < 0x80) {
            *out = *s;
            if (*s == '\n') {
                if (range.keep(out))
                    range.lineStart = ++out;
                else
                    out = range.lineStart;
            } else {
                ++out;
            }
            ++s;
            continue;
        }
        // A run of multi-byte characters (a word in Cyrillic, an emoji sequence) stays here
        // instead of bouncing off the wide path once per character.
        do {
            const uchar b0 = *s;
            const qsizetype left = e - s;
            if (left >= 4) {
                // Without a branch per kind of sequence: the kinds come mixed (accents,
                // CJK, emoji), so such branches are mispredicted more often than not.
                const LeadByte lead = kLeadBytes[b0];
                const unsigned b1 = s[1], b2 = s[2], b3 = s[3];
                const bool ok = lead.length != 0 && b1 >= lead.lo && b1 <= lead.hi
                    && (lead.length < 3 || (b2 & 0xC0) == 0x80) && (lead.length < 4 || (b3 & 0xC0) == 0x80);
                if (!ok) [[unlikely]] {
                    range.out = out;
                    return s;
                }
                const char32_t c2 = (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
                const char32_t c3 = (char32_t(b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
                const char32_t c4 = (char32_t(b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
                const bool pair = lead.length == 4;
                const char32_t c = lead.length == 2 ? c2 : c3;
                // Both units are written; the second is kept only for a surrogate pair.
                // The sequence has at least two bytes, so this stays within its room.
                out[0] = pair ? char16_t(0xD7C0 + (c4 >> 10)) : char16_t(c);
                out[1] = char16_t(0xDC00 | (c4 & 0x3FF));
                out += pair ? 2 : qsizetype(!isDirectionMark(c));
                s += lead.length;
            } else if (b0 >= 0xC2 && b0 < 0xE0) {
                if (left < 2 || (s[1] & 0xC0) != 0x80) {
                    range.out = out;
                    return s;
                }
                *out++ = char16_t(((b0 & 0x1F) << 6) | (s[1] & 0x3F));
                s += 2;
            } else if (b0 >= 0xE0 && b0 < 0xF0) {
                const uchar lo = b0 == 0xE0 ? 0xA0 : 0x80;
                const uchar hi = b0 == 0xED ? 0x9F : 0xBF;
                if (left < 3 || s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80) {
                    range.out = out;
                    return s;
                }
                const char16_t c = char16_t(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
                *out = c;
                out += !isDirectionMark(c);
                s += 3;
            } else if (b0 >= 0xF0 && b0 < 0xF5) {
                const uchar lo = b0 == 0xF0 ? 0x90 : 0x80;
                const uchar hi = b0 == 0xF4 ? 0x8F : 0xBF;
                if (left < 4 || s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80) {
                    range.out = out;
                    return s;
                }
                const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12)
                    | (char32_t(s[2] & 0x3F) << 6) | char32_t(s[3] & 0x3F);
                out[0] = char16_t(0xD7C0 + (c >> 10));
                out[1] = char16_t(0xDC00 | (c & 0x3FF));
                out += 2;
                s += 4;
            } else {
                range.out = out;
                return s;
            }
        } while (s < e && *s >= 0x80);
    }
    range.out = out;
    return nullptr;
}

// The end of the last whole UTF-8 sequence in [p, end): a sequence that the end cuts is
// left for the next block. Bytes that start no sequence are left to the decoder to refuse.
const char* wholeSequencesEnd(const char* p, const char* end)
{
    for (const char* q = end; q > p && end - q < 4;) {
        const auto b = uchar(*--q);
        if ((b & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead stands before it
        const qsizetype length = kLeadBytes[b].length;
        return length != 0 && end - q < length ? q : end;
    }
    return end;
}

QString osError(int code) { return qt_error_string(code); }

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads at offset until the buffer is full or the file ends; -1 on a read error (errno set).
qsizetype readAt(int fd, char* buffer, qsizetype size, qsizetype offset)
{
    qsizetype total = 0;
    while (total < size) {
        const ssize_t n = ::pread(fd, buffer + total, size_t(size - total), off_t(offset + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

constexpr qsizetype kNoLimit = std::numeric_limits<qsizetype>::max();
constexpr int kRangesPerThread = 4;

// The text of a whole log: one code unit per byte of the file at most. A large one is
// mapped on its own and asks for huge pages: every page of it is written once, and
// faulting it in 4 KiB at a time costs more than the decoding.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(qsizetype units)
    {
        if (units <= 0)
            return;
        bytes_ = size_t(units) * sizeof(char16_t);
        if (bytes_ >= kMapFrom) {
            void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
#if defined(MADV_HUGEPAGE)
                ::madvise(p, bytes_, MADV_HUGEPAGE);
#endif
                data_ = static_cast<char16_t*>(p);
                mapped_ = true;
                return;
            }
        }
        data_ = static_cast<char16_t*>(std::malloc(bytes_));
        if (!data_)
            throw std::bad_alloc();
    }
    TextBuffer(TextBuffer&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), bytes_(std::exchange(o.bytes_, 0)), mapped_(o.mapped_)
    {
    }
    TextBuffer& operator=(TextBuffer&& o) noexcept
    {
        std::swap(data_, o.data_);
        std::swap(bytes_, o.bytes_);
        std::swap(mapped_, o.mapped_);
        return *this;
    }
    ~TextBuffer()
    {
        if (mapped_)
            ::munmap(data_, bytes_);
        else
            std::free(data_);
    }
    char16_t* data() const { return data_; }
    bool isMapped() const { return mapped_; }
    size_t bytes() const { return bytes_; }

private:
    static constexpr size_t kMapFrom = size_t(4) << 20;
    char16_t* data_ = nullptr;
    size_t bytes_ = 0;
    bool mapped_ = false;
};

struct RangeOutcome {
    QString error;  // set on failure
    qsizetype begin = 0;  // this range's text in the log's text
    qsizetype end = 0;
    std::vector<qsizetype> starts;
};

// Reads the lines that start in [from, to) of the log's first `size` bytes, through a
// block of its own, and decodes them into their place in text. A block always ends after
// a "\n", so no UTF-8 sequence and no line is cut; the unfinished last line moves to the
// next block. A line that starts before `to` is finished even when it runs past it; the
// next range skips it.
void readRange(const QString& logPath, int fd, qsizetype size, qsizetype from, qsizetype to,
               qsizetype blockBytes, char16_t* text, RangeOutcome& outcome)
{
    const bool firstRange = from == 0;
    qsizetype capacity = blockBytes;
    auto bytes = std::make_unique_for_overwrite<char[]>(size_t(capacity));
    // A later range starts with the line after the first "\n" at or after from - 1.
    qsizetype blockOffset = firstRange ? 0 : from - 1;  // file offset of bytes[0]
    qsizetype filled = 0;
    qsizetype skip = 0;  // not ours: a byte-order mark, or the end of the previous range's line
    qsizetype bomBytes = 0;
    bool bomChecked = !firstRange;
    bool aligned = firstRange;
    bool midLine = false;  // the block starts inside a line an earlier block began
    RangeText range;
    range.text = text;
    range.out = range.lineStart = text;
    range.firstRange = firstRange;
    if (to != kNoLimit)
        range.starts.reserve(size_t((to - from) / 64 + 16));

    for (;;) {
        const qsizetype want = std::min(capacity - filled, size - (blockOffset + filled));
        const qsizetype got = want > 0 ? readAt(fd, bytes.get() + filled, want, blockOffset + filled) : 0;
        if (got < 0) {
            outcome.error = QStringLiteral("Cannot read \"%1\": %2").arg(logPath, osError(errno));
            return;
        }
        const bool atEnd = got < capacity - filled;  // the end of the file, or of what it held
        filled += got;
        if (!bomChecked && (filled >= 3 || atEnd)) {
            bomChecked = true;
            if (filled >= 3 && std::memcmp(bytes.get(), "\xEF\xBB\xBF", 3) == 0)
                skip = bomBytes = 3;
        }

        const char* begin = bytes.get();
        const char* p = begin + skip;
        const char* end = begin + filled;
        if (!aligned) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!newline) {
                // No line starts in this range once it is read to its end without a "\n":
                // an earlier range's line runs through it (or on to the end of the file).
                if (atEnd || (to != kNoLimit && blockOffset + filled >= to - 1))
                    break;
                blockOffset += filled;
                filled = 0;
                continue;
            }
            p = newline + 1;
            skip = p - begin;  // kept if the block must grow before it is decoded
            aligned = true;
            outcome.begin = blockOffset + (p - begin);
            range.out = range.lineStart = text + outcome.begin;
        }
        // A byte-order mark belongs to the first line: that line starts at byte 0, so the
        // first range owns it however short the range is.
        const qsizetype lineAt = blockOffset + (p - begin);
        if (!midLine && lineAt >= to && !(firstRange && lineAt == bomBytes))
            break;  // the next line starts in the next range

        // Stop after the line that holds byte to - 1, or at the last "\n" of the block.
        const char* stop = nullptr;
        bool last = false;
        if (to != kNoLimit && to - 1 - blockOffset < filled) {
            const char* limit = std::max(p, begin + (to - 1 - blockOffset));
            if (const void* newline = std::memchr(limit, '\n', size_t(end - limit))) {
                stop = static_cast<const char*>(newline) + 1;
                last = true;
            }
        }
        if (!last && atEnd) {
            stop = end;
            last = true;
        }
        if (!last) {
            stop = end;
            while (stop > p && stop[-1] != '\n')
                --stop;
            if (stop == p) {
                // One line fills the whole block: what it holds is decoded now, up to its
                // last whole UTF-8 sequence, and the line goes on in the next block. A
                // block as large as the line would hold a huge message twice.
                stop = wholeSequencesEnd(p, end);
            }
            if (stop == p) {
                // Too small a block for even that: make room for more of the line.
                capacity *= 2;
                auto grownBytes = std::make_unique_for_overwrite<char[]>(size_t(capacity));
                std::memcpy(grownBytes.get(), bytes.get(), size_t(filled));
                bytes = std::move(grownBytes);
                continue;
            }
        }

        if (const uchar* bad = decodeUtf8Lines(reinterpret_cast<const uchar*>(p),
                                               reinterpret_cast<const uchar*>(stop), range)) {
            outcome.error = QStringLiteral("Cannot read \"%1\" as utf-8: invalid byte sequence at byte %2")
                                .arg(logPath)
                                .arg(blockOffset + (reinterpret_cast<const char*>(bad) - begin));
            return;
        }
        if (last) {
            range.finishLine();
            break;
        }

        // A block that ends inside a line goes on with that line.
        midLine = stop[-1] != '\n';
        const qsizetype rest = end - stop;
        std::memmove(bytes.get(), stop, size_t(rest));
        blockOffset += stop - begin;
        filled = rest;
        skip = 0;
    }
    if (aligned)
        outcome.end = range.out - text;
    outcome.starts = std::move(range.starts);
}

// Threads kept for reading logs: starting fresh ones for every read costs more than a
// small log takes to read. They are joined as the application object goes (made while
// it runs, the pool is sure to be told): from then on no helper starts, and a read still
// running does its ranges itself, so no reader thread starts or runs past the quit.
class ReaderThreads {
public:
    static ReaderThreads& instance()
    {
        static ReaderThreads* const threads = [] {
            auto* t = new ReaderThreads;  // outlives every read; its threads end at the quit
            qAddPostRoutine([] { instance().close(); });
            return t;
        }();
        return *threads;
    }

    int maxThreadCount() const { return pool_.maxThreadCount(); }

    // False once the application quits (or when no thread can be had).
    bool start(std::function<void()> work)
    {
        const std::lock_guard lock(mutex_);
        if (closed_ || QCoreApplication::closingDown())
            return false;
        try {
            pool_.start(std::move(work));
        } catch (...) {
            return false;
        }
        return true;
    }

private:
    ReaderThreads() { pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8)); }

    void close()
    {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        pool_.waitForDone();
    }

    QThreadPool pool_;
    std::mutex mutex_;
    bool closed_ = false;
};

// One read shared by the caller and the pool's threads. Ranges are taken in turn from a
// counter, so a range no helper got to in time is read by whoever is free, the caller
// included; a helper that starts after the last range was taken does nothing.
struct ReadJob {
    QString logPath;
    int fd = -1;
    qsizetype size = 0;
    int ranges = 1;
    qsizetype blockBytes = 0;
    char16_t* text = nullptr;
    std::vector<RangeOutcome> parts;
    std::atomic<int> next{0};
    std::atomic<int> done{0};

    void readRanges()
    {
        for (int k = next.fetch_add(1); k < ranges; k = next.fetch_add(1)) {
            const qsizetype from = k == 0 ? 0 : size / ranges * k;
            const qsizetype to = k == ranges - 1 ? kNoLimit : size / ranges * (k + 1);
            RangeOutcome& part = parts[size_t(k)];
            try {
                readRange(logPath, fd, size, from, to, blockBytes, text, part);
            } catch (const std::exception& e) {
                part.error = QString::fromLocal8Bit(e.what());
            } catch (...) {
                part.error = QStringLiteral("Unknown error");
            }
            if (done.fetch_add(1) + 1 == ranges)
                done.notify_all();
        }
    }
};

struct JoinOutcome {
    bool ok = false;
    QString error;
    ChatLines entries;
};

QStringView withoutTrailingNewline(const char16_t* b, const char16_t* e)
{
    if (e > b && e[-1] == u'\n')
        --e;
    return QStringView(b, e - b);
}

} // namespace

struct ChatLines::Storage {
    // One range of the log: its entries stand back to back in text.
    struct Segment {
        qsizetype first = 0;              // index of its first entry
        std::vector<qsizetype> starts;    // where each entry starts in text
        qsizetype end = 0;                // the end of its last entry
    };

    QStringList list;  // entries given one string each
    TextBuffer text;
    std::vector<Segment> segments;
    qsizetype count = 0;
    // The parts of the text that share() handed out, which dropEntries keeps.
    mutable std::mutex sharedMutex;
    mutable std::vector<std::pair<const char16_t*, const char16_t*>> shared;

    QStringView entry(const Segment& s, qsizetype j) const
    {
        const qsizetype n = qsizetype(s.starts.size());
        const char16_t* t = text.data();
        return withoutTrailingNewline(t + s.starts[size_t(j)], t + (j + 1 < n ? s.starts[size_t(j + 1)] : s.end));
    }
};

namespace {

// A large log is cut into ranges read side by side: decoding is cheap, so the work is
// bound by reading and writing memory, which several cores do faster than one.
JoinOutcome readEntries(const QString& logPath, const QByteArray& logFile, const ReaderTuning& tuning)
{
    JoinOutcome outcome;
    Fd file;
    file.fd = ::open(logFile.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        outcome.error = QStringLiteral("Cannot open \"%1\": %2").arg(logPath, osError(errno));
        return outcome;
    }

    auto job = std::make_shared<ReadJob>();
    job->logPath = logPath;
    job->fd = file.fd;
    job->size = qsizetype(st.st_size);
    const qsizetype size = job->size;
    // A small log needs no more than its own size.
    job->blockBytes = std::clamp<qsizetype>(tuning.blockBytes > 0 ? tuning.blockBytes : 256 * 1024, 16,
                                            std::max<qsizetype>(size + 1, 16));
    const qsizetype minRange = tuning.minBytesPerThread > 0 ? tuning.minBytesPerThread : qsizetype(256) << 10;
    const int maxThreads = tuning.maxThreads > 0 ? tuning.maxThreads : ReaderThreads::instance().maxThreadCount();
    // A few ranges per thread: on a busy machine some threads start late or run slowly,
    // and the others then take over their share instead of waiting for them.
    job->ranges = int(std::clamp<qsizetype>(size / minRange, 1, qsizetype(maxThreads) * kRangesPerThread));
    const int helpers = std::min(job->ranges, maxThreads) - 1;
    job->parts.resize(size_t(job->ranges));
    auto storage = std::make_shared<ChatLines::Storage>();
    storage->text = TextBuffer(size);
    job->text = storage->text.data();

    for (int k = 0; k < helpers; ++k)
        if (!ReaderThreads::instance().start([job] { job->readRanges(); }))
            break;  // no thread to spare: the ranges are read here
    job->readRanges();
    for (int d = job->done.load(); d < job->ranges; d = job->done.load())
        job->done.wait(d);

    for (const RangeOutcome& part : job->parts) {  // the first failure in file order
        if (!part.error.isEmpty()) {
            outcome.error = part.error;
            return outcome;
        }
    }
    const char16_t* text = storage->text.data();
    storage->segments.reserve(job->parts.size());
    ChatLines::Storage::Segment* last = nullptr;  // the one holding the latest entry
    char16_t* const writable = storage->text.data();
    for (size_t k = 0; k < job->parts.size(); ++k) {
        RangeOutcome& part = job->parts[k];
        const qsizetype headEnd = part.starts.empty() ? part.end : part.starts.front();
        if (last && headEnd > part.begin) {
            // Lines before this range's first entry continue the previous range's last: they
            // move up to its end, so an entry of any length stays one run of the log's text
            // instead of being copied whole. A range's text never starts before the end of
            // the one before it (units never outnumber bytes), and mostly right at it.
            const qsizetype length = headEnd - part.begin;
            if (last->end != part.begin)
                std::memmove(writable + last->end, text + part.begin, size_t(length) * sizeof(char16_t));
            last->end += length;
        }
        if (part.starts.empty())
            continue;
        ChatLines::Storage::Segment& segment = storage->segments.emplace_back();
        segment.first = storage->count;
        segment.starts = std::move(part.starts);
        segment.end = part.end;
        storage->count += qsizetype(segment.starts.size());
        last = &segment;
    }
    outcome.ok = true;
    outcome.entries = ChatLines(std::move(storage));
    return outcome;
}

struct Listing {
    bool ok = false;
    QString error;
    QString logPath;       // empty when the folder holds no log
    QByteArray logFile;    // its path as the system names it, which logPath need not encode back to
    QStringList media;     // base names, listing order
};

// The folder's direct children in the order the OS returns them (readdir, unsorted):
// files and links to files count, folders and dangling links do not.
Listing listFolder(const QString& folderPath)
{
    Listing listing;
    const QByteArray encoded = QFile::encodeName(folderPath);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        listing.error = QStringLiteral("Cannot list folder \"%1\": %2").arg(folderPath, osError(errno));
        return listing;
    }
    const int dirFd = ::dirfd(dir);
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                listing.error = QStringLiteral("Cannot list folder \"%1\": %2").arg(folderPath, osError(errno));
                ::closedir(dir);
                return listing;
            }
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isFile = false;
#if defined(DT_REG)
        if (entry->d_type == DT_REG) {
            isFile = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
#endif
        {
            struct stat st;
            isFile = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!isFile)
            continue;
        const QString baseName = QFile::decodeName(name);
        if (listing.logPath.isEmpty() && baseName.endsWith(QLatin1String(".txt"))) {
            // A name that is not valid UTF-8 decodes lossily: the log is opened by its bytes.
            listing.logPath = prefix + baseName;
            listing.logFile = encoded + '/' + name;
        } else
            listing.media.append(baseName);
    }
    ::closedir(dir);
    listing.ok = true;
    return listing;
}

} // namespace

QString _extractLocalUser(const ChatLines& entries)
{
    for (const QStringView entry : entries) {
        const auto parsed = parseEntry(entry);
        if (parsed && parsed->sender && !parsed->sender->isEmpty())
            return parsed->sender->toString();
    }
    return QString();
}

QString _extractLocalUser(const QStringList& entries) { return _extractLocalUser(ChatLines(entries)); }

ChatLines::ChatLines(QStringList entries)
{
    auto storage = std::make_shared<Storage>();
    storage->count = entries.size();
    storage->list = std::move(entries);
    storage_ = std::move(storage);
}

qsizetype ChatLines::size() const { return storage_ ? storage_->count : 0; }

QStringView ChatLines::view(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    const Storage& s = *storage_;
    if (s.segments.empty())
        return s.list.at(i);
    // The last segment that starts at or before i; there are only as many as ranges.
    const auto after = std::upper_bound(s.segments.begin(), s.segments.end(), i,
                                        [](qsizetype at, const Storage::Segment& seg) { return at < seg.first; });
    const Storage::Segment& segment = *(after - 1);
    return s.entry(segment, i - segment.first);
}

bool ChatLines::isOnlyCopy() const { return storage_ && storage_.use_count() == 1; }

void ChatLines::dropEntries(qsizetype first, qsizetype end) const
{
    end = std::min(end, size());
    if (first >= end || storage_->segments.empty() || !storage_->text.isMapped())
        return;
    const Storage& s = *storage_;
    auto segmentOf = [&](qsizetype i) -> const Storage::Segment& {
        return *(std::upper_bound(s.segments.begin(), s.segments.end(), i,
                                  [](qsizetype at, const Storage::Segment& seg) { return at < seg.first; })
                 - 1);
    };
    // Where the first entry starts and the last one ends in the log's text.
    const Storage::Segment& firstSegment = segmentOf(first);
    const Storage::Segment& lastSegment = segmentOf(end - 1);
    const auto last = std::size_t(end - 1 - lastSegment.first);
    const qsizetype from = firstSegment.starts[std::size_t(first - firstSegment.first)];
    const qsizetype to = last + 1 < lastSegment.starts.size() ? lastSegment.starts[last + 1] : lastSegment.end;
    if (from >= to)
        return;
    // Only whole pages that hold nothing but these entries.
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(s.text.data());
    const std::uintptr_t lo = (base + std::uintptr_t(from) * sizeof(char16_t) + page - 1) / page * page;
    const std::uintptr_t hi = std::min(base + std::uintptr_t(to) * sizeof(char16_t), base + s.text.bytes()) / page * page;
    if (lo >= hi)
        return;
    // Less the pages that hold a part shared out.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> kept;
    {
        const std::lock_guard lock(s.sharedMutex);
        for (const auto& [b, e] : s.shared) {
            const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(b) / page * page;
            const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(e) + page - 1) / page * page;
            if (to > lo && from < hi)
                kept.emplace_back(std::max(from, lo), std::min(to, hi));
        }
    }
    std::sort(kept.begin(), kept.end());
    std::uintptr_t at = lo;
    for (const auto& [from, to] : kept) {
        if (from > at)
            ::madvise(reinterpret_cast<void*>(at), from - at, MADV_DONTNEED);
        at = std::max(at, to);
    }
    if (at < hi)
        ::madvise(reinterpret_cast<void*>(at), hi - at, MADV_DONTNEED);
}

ChatLines::SharedText ChatLines::share(QStringView part) const
{
    if (!storage_ || part.isEmpty())
        return {part, storage_};
    if (!storage_->segments.empty()) {
        const auto* b = reinterpret_cast<const char16_t*>(part.utf16());
        const std::lock_guard lock(storage_->sharedMutex);
        storage_->shared.emplace_back(b, b + part.size());
    }
    return {part, storage_};
}

QStringList ChatLines::toStringList() const
{
    if (storage_ && storage_->segments.empty())
        return storage_->list;
    QStringList out;
    out.reserve(size());
    for (const QStringView entry : *this)
        out.append(entry.toString());
    return out;
}

bool operator==(const ChatLines& a, const ChatLines& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.view(i) != b.view(i))
            return false;
    return true;
}

void PrintTo(const ChatLines& lines, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        *os << (i ? ", \"" : " \"");
        for (const QChar c : lines.view(i)) {
            const unsigned u = c.unicode();
            if (u >= 0x20 && u < 0x7F && u != '\\' && u != '"') {
                *os << char(u);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", u);
                *os << escaped;
            }
        }
        *os << '"';
    }
    *os << " }";
}

QVariantMap LoadResult::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("success"), success);
    if (success) {
        map.insert(QStringLiteral("chatLines"), chatLines.toStringList());
        map.insert(QStringLiteral("extractedFiles"), extractedFiles);
        map.insert(QStringLiteral("localUser"), localUser);
    } else {
        map.insert(QStringLiteral("error"), error);
    }
    return map;
}

LoadResult _processFilesInBackground(const QString& folderPath)
{
    return _processFilesInBackground(folderPath, ReaderTuning());
}

namespace {

LoadResult readFolder(const QString& folderPath, const ReaderTuning& tuning)
{
    LoadResult result;
    try {
        struct stat st;
        if (folderPath.isEmpty() || ::stat(QFile::encodeName(folderPath).constData(), &st) != 0
            || !S_ISDIR(st.st_mode)) {
            result.error = QStringLiteral("Folder does not exist");
            return result;
        }
        Listing listing = listFolder(folderPath);
        if (!listing.ok) {
            result.error = listing.error;
            return result;
        }
        if (listing.logPath.isEmpty()) {
            result.error = QStringLiteral("No .txt file found");
            return result;
        }
        JoinOutcome joined = readEntries(listing.logPath, listing.logFile, tuning);
        if (!joined.ok) {
            result.error = joined.error;
            return result;
        }
        result.localUser = _extractLocalUser(joined.entries);
        result.chatLines = std::move(joined.entries);
        result.extractedFiles = std::move(listing.media);
        result.success = true;
    } catch (const std::exception& e) {
        result = LoadResult();
        result.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        result = LoadResult();
        result.error = QStringLiteral("Unknown error");
    }
    return result;
}

} // namespace

LoadResult _processFilesInBackground(const QString& folderPath, const ReaderTuning& tuning)
{
    LoadResult result = readFolder(folderPath, tuning);
    if (!result.success)
        qCInfo(lcViewer).noquote() << "cannot read the chat in" << folderPath << ":" << result.error;
    return result;
}

QFuture<LoadResult> loadInBackground(const QString& folderPath)
{
    ReaderThreads::instance();  // while the application runs, so that its quit joins them
    return QtConcurrent::run([folderPath] { return _processFilesInBackground(folderPath); });
}

} // namespace dovrin::model
