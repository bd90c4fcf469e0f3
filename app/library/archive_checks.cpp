#include "library/archive_checks.h"

#include "model/chat_grammar.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent>

#include <cmath>
#include <filesystem>
#include <system_error>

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

// True when the bytes end inside a multi-byte sequence, which a streaming decoder keeps
// waiting for instead of flagging.
bool endsMidSequence(const QByteArray& tail)
{
    int continuation = 0;
    for (qsizetype i = tail.size() - 1; i >= 0 && continuation < 4; --i) {
        const auto b = static_cast<unsigned char>(tail[i]);
        if ((b & 0xC0) == 0x80) {
            ++continuation;
            continue;
        }
        const int needed = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        return continuation < needed;
    }
    return false;
}

// Reads a log as strict UTF-8 (leading byte-order mark dropped), hands each line (split
// at LF, CRLF and CR) to onLine until it answers true, and decodes the rest only to
// check it. False on any read or decoding failure.
template <typename OnLine>
bool readLines(const QString& path, OnLine&& onLine)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString pending;
    bool pendingCr = false;
    bool done = false;
    QByteArray last;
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
    while (true) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return false;
            break;
        }
        last = (last + chunk).right(4);
        const QString text = decoder.decode(chunk);
        if (decoder.hasError())
            return false;
        if (!done)
            feed(text);
    }
    if (endsMidSequence(last))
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
    if (auto parsed = chat_log::_parseWhatsAppLine(line))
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
    if (auto parsed = chat_log::_parseWhatsAppLine(standIn))
        return parsed->sender;
    return std::nullopt;
}

QString _chatTitle(const QString& extractedNames, const QString& fileName)
{
    if (!chat_log::trimmed(extractedNames).isEmpty())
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
