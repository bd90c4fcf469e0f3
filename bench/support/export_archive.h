#pragma once
// Pieces of the large chat-export archive the extraction and import benchmarks build:
// media entries named as an export names them, the write that ends the run on failure,
// and a clean destination between runs. Header-only: only the benchmarks that link the
// tests' ZIP builder include it.

#include "support/zip_builder.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace dovrin::bench {

// Adds `count` media files of random bytes, every fourth a voice note under Media/ and
// the rest photos, stored and deflated by turns; `sizeOf(i)` gives each one's size.
// Returns the bytes added.
template <class SizeOf>
qint64 addMediaFiles(testing::ZipBuilder& b, int count, SizeOf sizeOf)
{
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype size = sizeOf(i);
        const QString name = i % 4 == 0 ? QStringLiteral("Media/PTT-%1.opus").arg(i, 5, 10, QChar(u'0'))
                                        : QStringLiteral("IMG-%1.jpg").arg(i, 5, 10, QChar(u'0'));
        b.file(name, testing::ZipBuilder::randomBytes(size, std::uint32_t(i)),
               i % 2 ? testing::ZipBuilder::Store : testing::ZipBuilder::Deflate);
        bytes += size;
    }
    return bytes;
}

// A benchmark without its archive measures nothing, so a failed write ends the run.
inline void writeArchiveOrExit(testing::ZipBuilder& b, const QString& path)
{
    if (!b.write(path)) {
        std::fprintf(stderr, "cannot build the archive: %s\n", qPrintable(testing::ZipBuilder::lastError()));
        std::exit(1);
    }
}

// A chat export built in a temporary folder: the log and the media go into a ZipBuilder,
// write() puts the archive at `zip`; `bytes` and `entries` count what went in.
struct ExportArchive {
    QTemporaryDir dir;
    QString zip = dir.filePath(QStringLiteral("WhatsApp Chat - Bench.zip"));
    int entries = 0;
    qint64 bytes = 0;

    void addLog(testing::ZipBuilder& b, const QByteArray& log)
    {
        b.file(QStringLiteral("WhatsApp Chat with Anna.txt"), log);
        bytes += log.size();
    }

    void write(testing::ZipBuilder& b)
    {
        writeArchiveOrExit(b, zip);
        entries = b.entryCount();
    }
};

// Empties `folder` (creating it when missing).
inline void freshFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The previous run's pages go to disk now, not during the next measurement.
    ::sync();
}

} // namespace dovrin::bench
