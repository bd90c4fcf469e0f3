#include "components/chat_viewer/chat_log.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// ---- Strict UTF-8 decoding ----------------------------------------------------------

// Decodes the UTF-8 bytes [s, e) (which hold no line break) into out, dropping direction
// marks. out must have room for e - s code units: no sequence yields more units than bytes.
// Returns the end of what was written, or nullptr with *bad set to the first byte of an
// invalid sequence (overlong forms, surrogates, values past U+10FFFF, stray or missing
// continuation bytes).
char16_t* decodeUtf8(const uchar* s, const uchar* e, char16_t* out, const uchar** bad)
{
    while (s < e) {
#if defined(__SSE2__)
        // Chat logs are mostly ASCII: widen 16 bytes at a time until a non-ASCII byte.
        while (e - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const unsigned mask = unsigned(_mm_movemask_epi8(v));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            if (mask == 0) {
                s += 16;
                out += 16;
                continue;
            }
            const int ascii = __builtin_ctz(mask);
            s += ascii;
            out += ascii;
            break;
        }
        if (s >= e)
            break;
#endif
        const uchar b0 = *s;
        if (b0 < 0x80) {
            *out++ = b0;
            ++s;
            continue;
        }
        const qsizetype left = e - s;
        if (b0 < 0xC2) {
            *bad = s;
            return nullptr;
        }
        if (b0 < 0xE0) {
            if (left < 2 || (s[1] & 0xC0) != 0x80) {
                *bad = s;
                return nullptr;
            }
            *out++ = char16_t(((b0 & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
            continue;
        }
        if (b0 < 0xF0) {
            const uchar lo = b0 == 0xE0 ? 0xA0 : 0x80;
            const uchar hi = b0 == 0xED ? 0x9F : 0xBF;
            if (left < 3 || s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80) {
                *bad = s;
                return nullptr;
            }
            const char16_t c = char16_t(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            if (!isDirectionMark(c))
                *out++ = c;
            s += 3;
            continue;
        }
        if (b0 < 0xF5) {
            const uchar lo = b0 == 0xF0 ? 0x90 : 0x80;
            const uchar hi = b0 == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || s[1] < lo || s[1] > hi || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80) {
                *bad = s;
                return nullptr;
            }
            const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12)
                | (char32_t(s[2] & 0x3F) << 6) | char32_t(s[3] & 0x3F);
            *out++ = char16_t(0xD7C0 + (c >> 10));
            *out++ = char16_t(0xDC00 | (c & 0x3FF));
            s += 4;
            continue;
        }
        *bad = s;
        return nullptr;
    }
    return out;
}

// ---- Joining physical lines into message entries ------------------------------------

// Collects entries from decoded lines. The entry being built lives in a reusable buffer,
// so each finished entry costs one exactly sized allocation and one copy.
class EntryJoiner {
public:
    QStringList entries;

    // Room for a line of at most n code units after the current entry and its "\n".
    char16_t* lineSlot(qsizetype n)
    {
        const qsizetype need = length_ + 1 + n;
        if (need > capacity_) {
            const qsizetype cap = std::max(need, capacity_ * 2);
            auto grown = std::make_unique<char16_t[]>(size_t(cap));
            std::memcpy(grown.get(), buffer_.get(), size_t(length_) * sizeof(char16_t));
            buffer_ = std::move(grown);
            capacity_ = cap;
        }
        return buffer_.get() + length_ + 1;
    }

    // The line just decoded into lineSlot(), ending at end.
    void takeLine(const char16_t* end)
    {
        char16_t* line = buffer_.get() + length_ + 1;
        const QStringView view(line, end - line);
        if (trimmed(view).isEmpty())
            return;
        if (_messageStartMatches(view)) {
            flush();
            std::memmove(buffer_.get(), line, size_t(view.size()) * sizeof(char16_t));
            length_ = view.size();
            open_ = true;
        } else if (open_) {
            buffer_[length_] = u'\n';
            length_ += 1 + view.size();
        }
        // A continuation line before the first entry belongs to nothing and is dropped.
    }

    void flush()
    {
        if (open_)
            entries.append(QString(reinterpret_cast<const QChar*>(buffer_.get()), length_));
        open_ = false;
        length_ = 0;
    }

private:
    std::unique_ptr<char16_t[]> buffer_ = std::make_unique<char16_t[]>(256);
    qsizetype capacity_ = 256;
    qsizetype length_ = 0;
    bool open_ = false;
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

// Reads until the buffer is full or the file ends; -1 on a read error (errno set).
qsizetype readFully(int fd, char* buffer, qsizetype size)
{
    qsizetype total = 0;
    while (total < size) {
        const ssize_t n = ::read(fd, buffer + total, size_t(size - total));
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

struct JoinOutcome {
    bool ok = false;
    QString error;
    QStringList entries;
};

// Streams the log through a fixed buffer: the bytes are never held whole, only the
// entries they become.
JoinOutcome readEntries(const QString& logPath)
{
    JoinOutcome outcome;
    Fd file;
    file.fd = ::open(QFile::encodeName(logPath).constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        outcome.error = QStringLiteral("Cannot open \"%1\": %2").arg(logPath, osError(errno));
        return outcome;
    }
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif

    qsizetype capacity = qsizetype(1) << 20;
    auto bytes = std::make_unique<char[]>(size_t(capacity));
    qsizetype filled = 0;        // bytes in the buffer
    qsizetype consumedBefore = 0;  // file offset of bytes[0]
    bool first = true;
    bool atEnd = false;
    EntryJoiner joiner;

    auto fail = [&](const uchar* at, const char* base) {
        const qsizetype offset = consumedBefore + (reinterpret_cast<const char*>(at) - base);
        outcome.error = QStringLiteral("Cannot read \"%1\" as utf-8: invalid byte sequence at byte %2")
                            .arg(logPath)
                            .arg(offset);
    };

    while (!atEnd) {
        const qsizetype got = readFully(file.fd, bytes.get() + filled, capacity - filled);
        if (got < 0) {
            outcome.error = QStringLiteral("Cannot read \"%1\": %2").arg(logPath, osError(errno));
            return outcome;
        }
        atEnd = filled + got < capacity;
        filled += got;

        const char* begin = bytes.get();
        const char* end = begin + filled;
        const char* p = begin;
        if (first) {
            first = false;
            if (filled >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
                p += 3;
        }
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl && !atEnd)
                break;  // a partial line: wait for the rest
            const char* lineEnd = nl ? nl : end;
            const uchar* bad = nullptr;
            char16_t* slot = joiner.lineSlot(lineEnd - p);
            char16_t* written = decodeUtf8(reinterpret_cast<const uchar*>(p),
                                           reinterpret_cast<const uchar*>(lineEnd), slot, &bad);
            if (!written) {
                fail(bad, begin);
                return outcome;
            }
            joiner.takeLine(written);
            if (!nl)
                break;
            p = nl + 1;
        }
        if (atEnd)
            break;

        // Keep the unfinished line; grow when one line outgrows the whole buffer.
        const qsizetype rest = end - p;
        if (rest == capacity) {
            capacity *= 2;
            auto grown = std::make_unique<char[]>(size_t(capacity));
            std::memcpy(grown.get(), bytes.get(), size_t(rest));
            bytes = std::move(grown);
        } else if (rest > 0) {
            std::memmove(bytes.get(), p, size_t(rest));
        }
        consumedBefore += filled - rest;
        filled = rest;
    }
    joiner.flush();
    outcome.ok = true;
    outcome.entries = std::move(joiner.entries);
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

bool isEcmaSpace(char32_t c)
{
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

QStringView trimmed(QStringView s)
{
    const char16_t* b = s.utf16();
    const char16_t* e = b + s.size();
    while (b < e && isEcmaSpace(*b))
        ++b;
    while (e > b && isEcmaSpace(e[-1]))
        --e;
    return QStringView(b, e - b);
}

bool _messageStartMatches(QStringView line)
{
    const char16_t* p = line.utf16();
    const char16_t* e = p + line.size();
    if (p < e && *p == u'[')
        ++p;
    while (p < e && isEcmaSpace(*p))
        ++p;
    if (!takeDigits(p, e, 1, 4) || !takeDateSeparator(p, e) || !takeDigits(p, e, 1, 2)
        || !takeDateSeparator(p, e) || !takeDigits(p, e, 1, 4))
        return false;
    if (p < e && *p == u',')
        ++p;
    const char16_t* spaces = p;
    while (p < e && isEcmaSpace(*p))
        ++p;
    if (p == spaces)
        return false;
    if (!takeDigits(p, e, 1, 2) || p >= e || *p != u':')
        return false;
    ++p;
    return takeDigits(p, e, 2, 2);
}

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
        while (p < e && isEcmaSpace(*p))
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
        JoinOutcome joined = readEntries(listing.logPath);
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
    return QtConcurrent::run(&_processFilesInBackground, folderPath);
}

} // namespace dovrin::chat_log
