#include "components/chat_viewer/chat_log.h"

#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>
#include <exception>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrin::chat_log {

namespace {

constexpr bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// U+200E, U+200F and U+202A..U+202E: invisible marks some exporters put around names
// and timestamps; they would otherwise defeat the start pattern.
constexpr bool isDirectionMark(char32_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E);
}

bool containsDirectionMark(QStringView s)
{
    for (QChar c : s)
        if (isDirectionMark(c.unicode()))
            return true;
    return false;
}

QString withoutDirectionMarks(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isDirectionMark(c.unicode()))
            out.append(c);
    return out;
}

constexpr bool ecmaSpace(char32_t c)
{
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

inline bool isBlank(QStringView s)
{
    for (QChar c : s)
        if (!ecmaSpace(c.unicode()))
            return false;
    return true;
}

// Takes between min and max ASCII digits at p. The pattern's digit runs are always followed
// by something that is not a digit, so greedy taking without backtracking matches exactly
// what the regular expression would.
bool takeDigits(const char16_t*& p, const char16_t* e, int min, int max)
{
    int n = 0;
    while (n < max && p < e && isAsciiDigit(*p)) {
        ++p;
        ++n;
    }
    return n >= min;
}

bool takeDateSeparator(const char16_t*& p, const char16_t* e)
{
    if (p < e && (*p == u'.' || *p == u'/' || *p == u'-')) {
        ++p;
        return true;
    }
    return false;
}

// ^\[?\s*\d{1,4}[./-]\d{1,2}[./-]\d{1,4},?\s+\d{1,2}:\d{2}
inline bool startMatches(QStringView line)
{
    const char16_t* p = line.utf16();
    const char16_t* e = p + line.size();
    if (p < e && *p == u'[')
        ++p;
    while (p < e && ecmaSpace(*p))
        ++p;
    if (!takeDigits(p, e, 1, 4) || !takeDateSeparator(p, e) || !takeDigits(p, e, 1, 2)
        || !takeDateSeparator(p, e) || !takeDigits(p, e, 1, 4))
        return false;
    if (p < e && *p == u',')
        ++p;
    const char16_t* spaces = p;
    while (p < e && ecmaSpace(*p))
        ++p;
    if (p == spaces)
        return false;
    if (!takeDigits(p, e, 1, 2) || p >= e || *p != u':')
        return false;
    ++p;
    return takeDigits(p, e, 2, 2);
}

// ---- Strict UTF-8 decoding ----------------------------------------------------------

// Decodes the UTF-8 bytes [s, e) into base, dropping direction marks, and calls
// onLineEnd(offset) for every "\n" with its offset in the output. base must have room for
// e - s code units: no sequence yields more units than it has bytes. Returns the end of the
// output, or nullptr with *bad at the first byte of an invalid sequence (overlong forms,
// surrogates, values past U+10FFFF, stray or missing continuation bytes).
template <typename OnLineEnd>
inline char16_t* decodeUtf8Lines(const uchar* s, const uchar* e, char16_t* const base, const uchar** bad,
                                 OnLineEnd&& onLineEnd)
{
    char16_t* out = base;
    while (s < e) {
#if defined(__SSE2__)
        // Chat logs are mostly ASCII: widen 16 bytes at a time and note the line ends in
        // the ASCII part, until a non-ASCII byte needs the careful path.
        const __m128i zero = _mm_setzero_si128();
        const __m128i newline = _mm_set1_epi8('\n');
        while (e - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const unsigned high = unsigned(_mm_movemask_epi8(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            const unsigned ascii = high ? (1u << __builtin_ctz(high)) - 1 : 0xFFFFu;
            unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline))) & ascii;
            while (ends) {
                onLineEnd(out - base + __builtin_ctz(ends));
                ends &= ends - 1;
            }
            if (!high) {
                s += 16;
                out += 16;
                continue;
            }
            const int run = __builtin_ctz(high);
            s += run;
            out += run;
            break;
        }
        if (s >= e)
            break;
#endif
        if (*s < 0x80) {
            *out = *s;
            if (*s == '\n')
                onLineEnd(out - base);
            ++out;
            ++s;
            continue;
        }
        // A run of multi-byte characters (a word in Cyrillic, an emoji sequence) stays here
        // instead of bouncing off the wide path once per character.
        do {
            const uchar b0 = *s;
            const qsizetype left = e - s;
            if (b0 >= 0xC2 && b0 < 0xE0) {
                if (left < 2 || (s[1] & 0xC0) != 0x80) {
                    *bad = s;
                    return nullptr;
                }
                *out++ = char16_t(((b0 & 0x1F) << 6) | (s[1] & 0x3F));
                s += 2;
            } else if (b0 >= 0xE0 && b0 < 0xF0) {
                const uchar lo = b0 == 0xE0 ? 0xA0 : 0x80;
                const uchar hi = b0 == 0xED ? 0x9F : 0xBF;
                if (left < 3 || s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80) {
                    *bad = s;
                    return nullptr;
                }
                const char16_t c = char16_t(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
                *out = c;
                out += !isDirectionMark(c);
                s += 3;
            } else if (b0 >= 0xF0 && b0 < 0xF5) {
                const uchar lo = b0 == 0xF0 ? 0x90 : 0x80;
                const uchar hi = b0 == 0xF4 ? 0x8F : 0xBF;
                if (left < 4 || s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80) {
                    *bad = s;
                    return nullptr;
                }
                const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12)
                    | (char32_t(s[2] & 0x3F) << 6) | char32_t(s[3] & 0x3F);
                out[0] = char16_t(0xD7C0 + (c >> 10));
                out[1] = char16_t(0xDC00 | (c & 0x3FF));
                out += 2;
                s += 4;
            } else {
                *bad = s;
                return nullptr;
            }
        } while (s < e && *s >= 0x80);
    }
    return out;
}

// ---- Joining physical lines into message entries ------------------------------------

// Builds entries from the lines of one decoded block at a time. An entry whose lines stand
// next to each other in the block (nearly all) is copied out once, exactly sized; only an
// entry broken by a dropped blank line or by the block's end is assembled piece by piece.
class EntryJoiner {
public:
    QStringList entries;
    // Continuation lines before the first entry, each after a "\n". In the log's first
    // range they belong to nothing; in a later range to the previous range's last entry.
    QString head;
    bool keepHead = false;

    void startBlock(const char16_t* block) { block_ = block; }

    void takeLine(qsizetype from, qsizetype to)
    {
        const QStringView line(block_ + from, to - from);
        if (isBlank(line))
            return;
        if (startMatches(line)) {
            flush();
            mode_ = Mode::InBlock;
            entryFrom_ = from;
            entryTo_ = to;
            return;
        }
        switch (mode_) {
        case Mode::None:
            if (keepHead) {
                head.append(u'\n');
                head.append(line);
            }
            return;
        case Mode::InBlock:
            if (from == entryTo_ + 1) {  // only the "\n" between: still one slice
                entryTo_ = to;
                return;
            }
            pending_ = sliceOfBlock();
            mode_ = Mode::Pending;
            break;
        case Mode::Pending:
            break;
        }
        pending_.append(u'\n');
        pending_.append(line);
    }

    // The block's memory is about to be reused.
    void endBlock()
    {
        if (mode_ == Mode::InBlock) {
            pending_ = sliceOfBlock();
            mode_ = Mode::Pending;
        }
    }

    void flush()
    {
        if (mode_ == Mode::InBlock) {
            entries.append(sliceOfBlock());
        } else if (mode_ == Mode::Pending) {
            pending_.squeeze();
            entries.append(std::move(pending_));
            pending_ = QString();
        }
        mode_ = Mode::None;
    }

private:
    enum class Mode { None, InBlock, Pending };

    QString sliceOfBlock() const
    {
        return QString(reinterpret_cast<const QChar*>(block_ + entryFrom_), entryTo_ - entryFrom_);
    }

    const char16_t* block_ = nullptr;
    Mode mode_ = Mode::None;
    qsizetype entryFrom_ = 0;
    qsizetype entryTo_ = 0;
    QString pending_;
};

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

struct RangeOutcome {
    QString error;  // set on failure
    QStringList entries;
    QString head;
};

// Reads the lines that start in [from, to) of the log, through a block of its own: the
// bytes and their decoded text are never held whole, only the entries they become. A
// block always ends after a "\n", so no UTF-8 sequence and no line is cut; the unfinished
// last line moves to the next block. A line that starts before `to` is finished even when
// it runs past it; the next range skips it.
void readRange(const QString& logPath, int fd, qsizetype from, qsizetype to, qsizetype blockBytes,
               RangeOutcome& outcome)
{
    const bool firstRange = from == 0;
    qsizetype capacity = blockBytes;
    auto bytes = std::make_unique_for_overwrite<char[]>(size_t(capacity));
    auto text = std::make_unique_for_overwrite<char16_t[]>(size_t(capacity));
    // A later range starts with the line after the first "\n" at or after from - 1.
    qsizetype blockOffset = firstRange ? 0 : from - 1;  // file offset of bytes[0]
    qsizetype filled = 0;
    qsizetype skip = 0;  // not ours: a byte-order mark, or the end of the previous range's line
    bool bomChecked = !firstRange;
    bool aligned = firstRange;
    EntryJoiner joiner;
    joiner.keepHead = !firstRange;

    for (;;) {
        const qsizetype got = readAt(fd, bytes.get() + filled, capacity - filled, blockOffset + filled);
        if (got < 0) {
            outcome.error = QStringLiteral("Cannot read \"%1\": %2").arg(logPath, osError(errno));
            return;
        }
        const bool atEnd = filled + got < capacity;
        filled += got;
        if (!bomChecked && (filled >= 3 || atEnd)) {
            bomChecked = true;
            if (filled >= 3 && std::memcmp(bytes.get(), "\xEF\xBB\xBF", 3) == 0)
                skip = 3;
        }

        const char* begin = bytes.get();
        const char* p = begin + skip;
        const char* end = begin + filled;
        if (!aligned) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!newline) {
                if (atEnd)
                    break;  // the previous range's last line runs to the end of the file
                blockOffset += filled;
                filled = 0;
                continue;
            }
            p = newline + 1;
            skip = p - begin;  // kept if the block must grow before it is decoded
            aligned = true;
        }
        if (blockOffset + (p - begin) >= to)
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
                // One line fills the whole block: make room for the rest of it.
                capacity *= 2;
                auto grownBytes = std::make_unique_for_overwrite<char[]>(size_t(capacity));
                std::memcpy(grownBytes.get(), bytes.get(), size_t(filled));
                bytes = std::move(grownBytes);
                text = std::make_unique_for_overwrite<char16_t[]>(size_t(capacity));
                continue;
            }
        }

        joiner.startBlock(text.get());
        qsizetype lineFrom = 0;
        const uchar* bad = nullptr;
        const char16_t* decodedEnd = decodeUtf8Lines(
            reinterpret_cast<const uchar*>(p), reinterpret_cast<const uchar*>(stop), text.get(), &bad,
            [&](qsizetype lineEnd) {
                joiner.takeLine(lineFrom, lineEnd);
                lineFrom = lineEnd + 1;
            });
        if (!decodedEnd) {
            outcome.error = QStringLiteral("Cannot read \"%1\" as utf-8: invalid byte sequence at byte %2")
                                .arg(logPath)
                                .arg(blockOffset + (reinterpret_cast<const char*>(bad) - begin));
            return;
        }
        if (last) {
            joiner.takeLine(lineFrom, decodedEnd - text.get());  // a last line without "\n"
            break;
        }
        joiner.endBlock();

        const qsizetype rest = end - stop;
        std::memmove(bytes.get(), stop, size_t(rest));
        blockOffset += stop - begin;
        filled = rest;
        skip = 0;
    }
    joiner.flush();
    joiner.head.squeeze();
    outcome.entries = std::move(joiner.entries);
    outcome.head = std::move(joiner.head);
}

struct JoinOutcome {
    bool ok = false;
    QString error;
    QStringList entries;
};

// A large log is cut into ranges read side by side: decoding is cheap, so the work is
// bound by copying into fresh memory, which several cores do faster than one.
JoinOutcome readEntries(const QString& logPath, const ReaderTuning& tuning)
{
    JoinOutcome outcome;
    Fd file;
    file.fd = ::open(QFile::encodeName(logPath).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        outcome.error = QStringLiteral("Cannot open \"%1\": %2").arg(logPath, osError(errno));
        return outcome;
    }

    const qsizetype size = qsizetype(st.st_size);
    // A small log needs no more than its own size (a block grows if the file does).
    const qsizetype blockBytes = std::clamp<qsizetype>(tuning.blockBytes > 0 ? tuning.blockBytes : 256 * 1024, 16,
                                                       std::max<qsizetype>(size + 1, 16));
    const qsizetype minRange = tuning.minBytesPerThread > 0 ? tuning.minBytesPerThread : qsizetype(2) << 20;
    const int maxThreads = tuning.maxThreads > 0 ? tuning.maxThreads : std::clamp(QThread::idealThreadCount(), 1, 8);
    const int ranges = int(std::clamp<qsizetype>(size / minRange, 1, maxThreads));

    std::vector<RangeOutcome> parts(static_cast<size_t>(ranges));
    auto run = [&](int k) {
        const qsizetype from = k == 0 ? 0 : size / ranges * k;
        const qsizetype to = k == ranges - 1 ? kNoLimit : size / ranges * (k + 1);
        try {
            readRange(logPath, file.fd, from, to, blockBytes, parts[size_t(k)]);
        } catch (const std::exception& e) {
            parts[size_t(k)].error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            parts[size_t(k)].error = QStringLiteral("Unknown error");
        }
    };
    std::vector<std::thread> threads;
    std::vector<int> inline_;
    for (int k = 1; k < ranges; ++k) {
        try {
            threads.emplace_back(run, k);
        } catch (...) {
            inline_.push_back(k);  // no thread to spare: read that range here
        }
    }
    run(0);
    for (int k : inline_)
        run(k);
    for (std::thread& t : threads)
        t.join();

    for (const RangeOutcome& part : parts) {  // the first failure in file order
        if (!part.error.isEmpty()) {
            outcome.error = part.error;
            return outcome;
        }
    }
    qsizetype total = 0;
    for (const RangeOutcome& part : parts)
        total += part.entries.size();
    QStringList entries = std::move(parts[0].entries);
    entries.reserve(total);
    for (size_t k = 1; k < parts.size(); ++k) {
        RangeOutcome& part = parts[k];
        if (!part.head.isEmpty() && !entries.isEmpty()) {
            entries.last().append(part.head);
            entries.last().squeeze();
        }
        entries.append(std::move(part.entries));
        part = RangeOutcome();
    }
    outcome.ok = true;
    outcome.entries = std::move(entries);
    return outcome;
}

struct Listing {
    bool ok = false;
    QString error;
    QString logPath;       // empty when the folder holds no log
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
        if (listing.logPath.isEmpty() && baseName.endsWith(QLatin1String(".txt")))
            listing.logPath = prefix + baseName;
        else
            listing.media.append(baseName);
    }
    ::closedir(dir);
    listing.ok = true;
    return listing;
}

} // namespace

bool isEcmaSpace(char32_t c) { return ecmaSpace(c); }

QStringView trimmed(QStringView s)
{
    const char16_t* b = s.utf16();
    const char16_t* e = b + s.size();
    while (b < e && ecmaSpace(*b))
        ++b;
    while (e > b && ecmaSpace(e[-1]))
        --e;
    return QStringView(b, e - b);
}

bool _messageStartMatches(QStringView line) { return startMatches(line); }

std::optional<ParsedLine> _parseWhatsAppLine(QStringView entry)
{
    QString cleaned;
    if (containsDirectionMark(entry)) {
        cleaned = withoutDirectionMarks(entry);
        entry = cleaned;
    }

    QStringView timestamp;
    QStringView rest;
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']', 1);
        if (close < 0)
            return std::nullopt;
        timestamp = trimmed(entry.sliced(1, close - 1));
        rest = trimmed(entry.sliced(close + 1));
    } else {
        const qsizetype dash = entry.indexOf(u" - ");
        if (dash < 0)
            return std::nullopt;
        timestamp = trimmed(entry.first(dash));
        rest = trimmed(entry.sliced(dash + 3));
    }
    if (timestamp.isEmpty())
        return std::nullopt;

    QStringView dayLabel = timestamp;
    if (const qsizetype comma = timestamp.indexOf(u','); comma >= 0)
        dayLabel = trimmed(timestamp.first(comma));
    else if (const qsizetype blank = timestamp.indexOf(u' '); blank >= 0)
        dayLabel = trimmed(timestamp.first(blank));

    ParsedLine parsed;
    parsed.timestamp = timestamp.toString();
    parsed.dayLabel = dayLabel.toString();

    const qsizetype colon = rest.indexOf(u": ");
    if (colon > 0) {
        const QStringView sender = trimmed(rest.first(colon));
        if (!sender.isEmpty()
            && !sender.toString().toLower().contains(
                QLatin1String("messages and calls are end-to-end encrypted"))) {
            parsed.sender = sender.toString();
            parsed.messageText = rest.sliced(colon + 2).toString();
            return parsed;
        }
    }
    parsed.messageText = rest.toString();
    return parsed;
}

QString _extractLocalUser(const QStringList& entries)
{
    for (const QString& entry : entries) {
        const auto parsed = _parseWhatsAppLine(entry);
        if (parsed && parsed->sender && !parsed->sender->isEmpty())
            return *parsed->sender;
    }
    return QString();
}

QString _formatMacOSTime(const QString& timestamp)
{
    QStringView t = trimmed(timestamp);
    if (const qsizetype comma = t.lastIndexOf(u','); comma >= 0)
        t = trimmed(t.sliced(comma + 1));
    else if (const qsizetype blank = t.indexOf(u' '); blank >= 0)
        t = trimmed(t.sliced(blank + 1));

    // ^(\d{1,2}:\d{2}):\d{2}(\s*[APap][Mm])?$
    const char16_t* b = t.utf16();
    const char16_t* e = b + t.size();
    const char16_t* p = b;
    if (!takeDigits(p, e, 1, 2) || p >= e || *p != u':')
        return t.toString();
    ++p;
    if (!takeDigits(p, e, 2, 2))
        return t.toString();
    const char16_t* hourMinuteEnd = p;
    if (p >= e || *p != u':')
        return t.toString();
    ++p;
    if (!takeDigits(p, e, 2, 2))
        return t.toString();
    const char16_t* suffix = p;
    if (p < e) {
        while (p < e && ecmaSpace(*p))
            ++p;
        if (e - p != 2 || !(p[0] == u'A' || p[0] == u'P' || p[0] == u'a' || p[0] == u'p')
            || !(p[1] == u'M' || p[1] == u'm'))
            return t.toString();
    }
    QString shortTime = QStringView(b, hourMinuteEnd - b).toString();
    shortTime.append(QStringView(suffix, e - suffix));
    return shortTime;
}

QVariantMap LoadResult::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("success"), success);
    if (success) {
        map.insert(QStringLiteral("chatLines"), chatLines);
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

LoadResult _processFilesInBackground(const QString& folderPath, const ReaderTuning& tuning)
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
        JoinOutcome joined = readEntries(listing.logPath, tuning);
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

QFuture<LoadResult> loadInBackground(const QString& folderPath)
{
    return QtConcurrent::run([folderPath] { return _processFilesInBackground(folderPath); });
}

} // namespace dovrin::chat_log
