#include "library/storage_sizes.h"

#include "framework/log.h"
#include "library/folder_tree.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <cmath>
#include <charconv>
#include <utility>

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

DirSize measureDirectoryBlocking(const QString& folder)
{
    FolderTreeSize size = measureFolderTree(folder);
    return DirSize{size.bytes, std::move(size.error)};
}

std::int64_t directorySize(const QString& folder)
{
    const DirSize size = measureDirectoryBlocking(folder);
    if (size.error)
        qCInfo(lcLibrary).noquote() << "the size of" << folder << "is counted short:" << *size.error;
    return size.bytes;
}

QCoro::Task<std::int64_t> _getDirSize(QString folder)
{
    auto future = QtConcurrent::run([folder] { return directorySize(folder); });
    co_return co_await future;
}

QCoro::Task<DirSize> measureDirectory(QString folder)
{
    auto future = QtConcurrent::run([folder] { return measureDirectoryBlocking(folder); });
    co_return co_await future;
}

QString _formatBytes(std::int64_t bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    if (bytes <= 0)
        return QStringLiteral("0 B");
    double x = double(bytes);
    int i = 0;
    while (x > 1024 && i < 4) {
        x /= 1024;
        ++i;
    }
    // Fixed notation rounds the exact binary value but breaks exact ties towards even. A
    // tie at hundredths means 200x is an odd integer, which for a binary fraction means
    // 8x is one; those round up instead. to_chars ignores the process locale.
    char text[64];
    char* end = text;
    const double eighths = x * 8;
    if (eighths == std::floor(eighths) && std::fmod(eighths, 2.0) == 1.0) {
        const auto hundredths = static_cast<long long>(std::ceil(x * 100));
        end = std::to_chars(text, text + 40, hundredths / 100).ptr;
        *end++ = '.';
        *end++ = char('0' + hundredths % 100 / 10);
        *end++ = char('0' + hundredths % 10);
    } else {
        end = std::to_chars(text, text + 40, x, std::chars_format::fixed, 2).ptr;
    }
    *end++ = ' ';
    for (const char* u = units[i]; *u; ++u)
        *end++ = *u;
    return QString::fromLatin1(text, end - text);
}

} // namespace dovrin::library
