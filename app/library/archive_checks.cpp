#include "library/archive_checks.h"

#include "model/chat_grammar.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

namespace fs = std::filesystem;

namespace {

QString fromPath(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.native())); }

// Direct children that are files (a link to a file counts), in listing order; none when
// the folder cannot be listed.
template <typename Visit>
bool forEachChildFile(const QString& folder, Visit&& visit)
{
    std::error_code ec;
    const fs::path root = QFileInfo(folder).filesystemFilePath();
    fs::directory_iterator it(root, ec);
    if (ec)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        std::error_code statError;
        if (!it->is_regular_file(statError))
            continue;
        if (visit(fromPath(it->path())))
            break;
    }
    return !ec;
}

// Checks bytes as strict UTF-8, as the log's decoder takes them (only well-formed
// sequences: no overlong forms, no surrogates, nothing past U+10FFFF), a chunk at a time;
// a sequence may span chunks. Much cheaper than decoding, for the part of a log that is
// only checked.
class Utf8Check {
public:
    bool feed(const char* data, qsizetype size)
    {
        const auto* p = reinterpret_cast<const uchar*>(data);
        const uchar* const end = p + size;
        // The rest of a sequence the previous chunk began.
        for (; pending_ > 0 && p < end; ++p, --pending_) {
            if (*p < low_ || *p > high_)
                return false;
            low_ = 0x80;
            high_ = 0xBF;
        }
        while (p < end) {
#if defined(__SSE2__)
            // Chat text is mostly ASCII: sixteen bytes at a time up to the next other one.
            while (end - p >= 16) {
                const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
                if (high != 0) {
                    p += __builtin_ctz(unsigned(high));
                    break;
                }
                p += 16;
            }
            if (p == end)
                break;
#endif
            const uchar b = *p++;
            if (b < 0x80)
                continue;
            int count = 0;
            uchar low = 0x80;
            uchar high = 0xBF;
            if (b < 0xC2) {
                return false;  // a stray continuation byte, or an overlong two-byte form
            } else if (b < 0xE0) {
                count = 1;
            } else if (b < 0xF0) {
                count = 2;
                if (b == 0xE0)
                    low = 0xA0;   // overlong
                else if (b == 0xED)
                    high = 0x9F;  // surrogates
            } else if (b < 0xF5) {
                count = 3;
                if (b == 0xF0)
                    low = 0x90;   // overlong
                else if (b == 0xF4)
                    high = 0x8F;  // past U+10FFFF
            } else {
                return false;
            }
            for (int i = 0; i < count; ++i, ++p) {
                if (p == end) {
                    pending_ = count - i;
                    low_ = low;
                    high_ = high;
                    return true;
                }
                if (*p < low || *p > high)
                    return false;
                low = 0x80;
                high = 0xBF;
            }
        }
        return true;
    }

    // False when the bytes ended inside a sequence.
    bool complete() const { return pending_ == 0; }

private:
    int pending_ = 0;  // continuation bytes still due
    uchar low_ = 0x80;  // the range the next one must fall in
    uchar high_ = 0xBF;
};

// An open file, closed on every path.
class ReadFd {
public:
    explicit ReadFd(const QString& path) : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to size bytes at offset; -1 on a read error.
qsizetype readAt(int fd, char* into, qsizetype size, qint64 offset)
{
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size_t(size - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

constexpr qsizetype kPieceBytes = qsizetype(1) << 20;

// Checks the bytes from `from` to `to` of the file, a mebibyte at a time, with a buffer
// of its own; false when they are not UTF-8, or shorter than that.
bool checkRange(int fd, qint64 from, qint64 to, Utf8Check& check)
{
    QByteArray buffer(qsizetype(std::min<qint64>(kPieceBytes, std::max<qint64>(to - from, 1))), Qt::Uninitialized);
    for (qint64 at = from; at < to;) {
        const qsizetype want = qsizetype(std::min<qint64>(buffer.size(), to - at));
        if (readAt(fd, buffer.data(), want, at) != want || !check.feed(buffer.constData(), want))
            return false;
        at += want;
    }
    return true;
}

// Checks the whole file as strict UTF-8, on a few threads when it is large: each slice
// begins at a character's first byte, so it checks alone, reading with its own positional
// reads; only the last may end where the file does. The page cache holds a freshly
// written log, so the slices cost no more than the copies out of it, side by side.
bool checkFile(int fd, qint64 size)
{
    const qint64 threads = std::clamp<qint64>(std::thread::hardware_concurrency(), 1, 4);
    const qint64 parts = std::clamp<qint64>(size / kPieceBytes, 1, threads);
    std::vector<qint64> bounds{0};
    for (qint64 i = 1; i < parts; ++i) {
        qint64 at = std::max(bounds.back(), size * i / parts);
        char lead[3];
        const qsizetype got = readAt(fd, lead, 3, at);
        if (got < 0)
            return false;
        for (qsizetype step = 0; step < got && (uchar(lead[step]) & 0xC0) == 0x80; ++step)
            ++at;
        bounds.push_back(at);
    }
    bounds.push_back(size);
    const auto count = std::size_t(parts);
    std::vector<char> ok(count, 0);
    const auto run = [&](std::size_t i) {
        Utf8Check check;
        ok[i] = checkRange(fd, bounds[i], bounds[i + 1], check) && check.complete();
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < count; ++i)
        helpers.emplace_back(run, i);
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    return std::all_of(ok.begin(), ok.end(), [](char good) { return good != 0; });
}

// Reads a log as strict UTF-8 (leading byte-order mark dropped), hands each line (split
// at LF, CRLF and CR) to onLine until it answers true, and only checks the rest. False
// on any read or decoding failure.
template <typename OnLine>
bool readLines(const QString& path, OnLine&& onLine)
{
    const ReadFd file(path);
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        return false;
    const qint64 size = st.st_size;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString pending;
    bool pendingCr = false;
    bool done = false;
    const auto feed = [&](QStringView text) {
        if (text.isEmpty())
            return;
        qsizetype start = 0;
        if (pendingCr && text[0] == u'\n')
            start = 1;
        pendingCr = false;
        for (qsizetype i = start; i < text.size() && !done; ++i) {
            const QChar c = text[i];
            if (c != u'\n' && c != u'\r')
                continue;
            pending += text.mid(start, i - start);
            done = onLine(QStringView(pending));
            pending.clear();
            if (c == u'\r') {
                if (i + 1 < text.size()) {
                    if (text[i + 1] == u'\n')
                        ++i;
                } else {
                    pendingCr = true;
                }
            }
            start = i + 1;
        }
        if (!done && start < text.size())
            pending += text.mid(start);
    };
    // Only the lines up to what onLine wants are decoded, a mebibyte at a time; the whole
    // file is checked as bytes, which is far cheaper.
    QByteArray piece(qsizetype(std::min<qint64>(kPieceBytes, std::max<qint64>(size, 1))), Qt::Uninitialized);
    qint64 at = 0;
    while (!done && at < size) {
        const qsizetype got = readAt(file.get(), piece.data(), qsizetype(std::min<qint64>(piece.size(), size - at)), at);
        if (got <= 0)
            return false;
        at += got;
        const QString text = decoder.decode(QByteArrayView(piece.constData(), got));
        if (decoder.hasError())
            return false;
        feed(text);
    }
    if (!checkFile(file.get(), size))
        return false;
    if (!done && !pending.isEmpty())
        onLine(QStringView(pending));
    return true;
}

} // namespace

bool _hasZipName(const QString& fileName) { return fileName.toLower().endsWith(QLatin1String(".zip")); }

bool _isActualZipFileBlocking(const QString& filePath)
{
    QFile file(filePath);  // closes itself on every path
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() < 4)
        return false;
    const QByteArray head = file.read(4);
    return head.size() == 4 && head[0] == 0x50 && head[1] == 0x4B;
}

QCoro::Task<bool> _isActualZipFile(QString filePath)
{
    auto future = QtConcurrent::run([filePath] { return _isActualZipFileBlocking(filePath); });
    co_return co_await future;
}

QCoro::Task<bool> _acceptsArchive(QString filePath, QString fileName)
{
    if (_hasZipName(fileName))
        co_return true;
    auto signature = _isActualZipFile(filePath);
    co_return co_await std::move(signature);
}

bool _validateExtractedContentBlocking(const QString& folder)
{
    bool found = false;
    const bool listed = forEachChildFile(folder, [&](const QString& path) {
        found = path.toLower().endsWith(QLatin1String(".txt"));
        return found;
    });
    return found || !listed;
}

QCoro::Task<bool> _validateExtractedContent(QString folder)
{
    auto future = QtConcurrent::run([folder] { return _validateExtractedContentBlocking(folder); });
    co_return co_await future;
}

QString _extractStringsFromFileBlocking(const QString& folder)
{
    QString log;
    const bool listed = forEachChildFile(folder, [&](const QString& path) {
        if (path.endsWith(QLatin1String(".txt")))
            log = path;
        return !log.isEmpty();
    });
    if (!listed || log.isEmpty())
        return {};
    QStringList names;
    const bool read = readLines(log, [&](QStringView line) {
        const auto name = _parseSenderName(line);
        if (name && !name->isEmpty() && !names.contains(*name))
            names.push_back(*name);
        return names.size() == 2;
    });
    if (!read || names.isEmpty())
        return {};
    return names.size() == 2 ? names[1] + QStringLiteral(" & ") + names[0] : names[0];
}

QCoro::Task<QString> _extractStringsFromFile(QString folder)
{
    auto future = QtConcurrent::run([folder] { return _extractStringsFromFileBlocking(folder); });
    co_return co_await future;
}

std::optional<QString> _parseSenderName(QStringView line)
{
    if (auto parsed = model::_parseWhatsAppLine(line))
        return parsed->sender;
    // The title rule ignores the date part, so a line whose date part is empty still
    // names its sender: hand the grammar a stand-in date.
    QString clean;
    clean.reserve(line.size());
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u != 0x200E && u != 0x200F && (u < 0x202A || u > 0x202E))
            clean.append(c);
    }
    qsizetype restAt = -1;
    if (clean.startsWith(u'[')) {
        const qsizetype close = clean.indexOf(u']');
        restAt = close < 0 ? -1 : close + 1;
    } else {
        const qsizetype dash = clean.indexOf(QLatin1String(" - "));
        restAt = dash < 0 ? -1 : dash + 3;
    }
    if (restAt < 0)
        return std::nullopt;
    const QString standIn = QStringLiteral("0 - ") + clean.mid(restAt);
    if (auto parsed = model::_parseWhatsAppLine(standIn))
        return parsed->sender;
    return std::nullopt;
}

QString _chatTitle(const QString& extractedNames, const QString& fileName)
{
    if (!model::trimmed(extractedNames).isEmpty())
        return extractedNames;
    return fileName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? fileName.chopped(4) : fileName;
}

QString _shortName(const QString& entryName)
{
    const qsizetype slash = entryName.lastIndexOf(u'/');
    const QString base = slash < 0 ? entryName : entryName.mid(slash + 1);
    if (base.size() <= 28)
        return base;
    // Never end the cut inside a surrogate pair.
    const qsizetype keep = base[24].isHighSurrogate() ? 24 : 25;
    return base.left(keep) + QChar(0x2026);
}

long long _roundPercent(double percent) { return static_cast<long long>(std::floor(percent + 0.5)); }

AlertText userFriendlyErrorAlert(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString ext = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    QString title;
    if (ext == u"rar" || ext == u"7z" || ext == u"tar" || ext == u"gz")
        title = ext.toUpper() + QStringLiteral(" Files Not Supported");
    else if (ext == u"txt" || ext == u"doc" || ext == u"pdf")
        title = QStringLiteral("Document Files Not Supported");
    else
        title = QStringLiteral("Invalid File Type");
    return {title, QString::fromUtf16(kNotZipMessage)};
}

AlertText errorAlert(const QString& message) { return {QString::fromUtf16(kErrorTitle), message}; }

} // namespace dovrin::library
