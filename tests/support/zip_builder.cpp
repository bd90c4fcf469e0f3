/*
 * Collects entries in order and writes them as a ZIP in two passes: libarchive writes every entry
 * that is not individually encrypted, optionally encrypting all of them with one passphrase, and
 * then the external zip tool appends each individually encrypted entry from its own staging
 * folder. Every failure returns false and keeps its reason in a per-thread string that lastError
 * returns. Static helpers make test input: an archive with a large entry, seeded random bytes, and
 * truncating, patching or locating entry data in a finished archive so tests can damage it.
 */
#include "zip_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <random>

namespace dovrin::testing {
namespace {

// thread_local, so builders on different threads do not overwrite each other's reason.
thread_local QString tLastError;

bool fail(const QString& why)
{
    tLastError = why;
    return false;
}

// A fixed, ordinary time so extracted files do not carry the 1980 DOS epoch.
constexpr time_t kEntryTime = 1700000000;

} // namespace

// Entries are written in the order they were added.
ZipBuilder& ZipBuilder::file(const QString& name, const QByteArray& bytes, Compression compression, int permissions)
{
    entries_.push_back({Kind::File, name, bytes, {}, compression, {}, permissions});
    return *this;
}

ZipBuilder& ZipBuilder::folder(const QString& name, int permissions)
{
    // A folder name always ends in "/": "docs" becomes "docs/", and "docs/" stays as it is.
    entries_.push_back({Kind::Folder, name.endsWith(u'/') ? name : name + u'/', {}, {}, Store, {}, permissions});
    return *this;
}

ZipBuilder& ZipBuilder::symlink(const QString& name, const QString& target)
{
    // No permissions are kept; the writer gives every link 0777.
    entries_.push_back({Kind::Symlink, name, {}, target, Store, {}});
    return *this;
}

ZipBuilder& ZipBuilder::encryptedFile(const QString& name, const QByteArray& bytes, const QString& passphrase)
{
    // The Deflate setting is never read: these entries are written by the zip tool, not by
    // libarchive.
    entries_.push_back({Kind::EncryptedFile, name, bytes, {}, Deflate, passphrase});
    return *this;
}

ZipBuilder& ZipBuilder::encryptAll(const QString& passphrase, Encryption encryption)
{
    archivePassphrase_ = passphrase;
    archiveEncryption_ = encryption;
    return *this;
}

bool ZipBuilder::write(const QString& zipPath) const
{
    // Removed first, so the zip tool builds an archive of protected entries only from scratch
    // instead of adding to an old file.
    QFile::remove(zipPath);
    if (!writeWithLibarchive(zipPath))
        return false;
    return appendEncrypted(zipPath);
}

bool ZipBuilder::writeWithLibarchive(const QString& zipPath) const
{
    // Both flags are needed: an empty builder still gets an empty archive from libarchive, while
    // one with protected entries only gets none here.
    bool anyPlain = false;
    for (const auto& e : entries_)
        anyPlain = anyPlain || e.kind != Kind::EncryptedFile;
    bool anyEncrypted = false;
    for (const auto& e : entries_)
        anyEncrypted = anyEncrypted || e.kind == Kind::EncryptedFile;
    // The zip tool creates the archive itself when it holds protected entries only.
    if (!anyPlain && anyEncrypted)
        return true;

    // The archive is freed on every early return below.
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), archive_write_free);
    auto error = [&](const QString& what) {
        return fail(what + QStringLiteral(": ") + QString::fromUtf8(archive_error_string(a.get())));
    };
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK)
        return error(QStringLiteral("zip format"));
    // Names are UTF-8 and flagged as such, whatever the process's locale.
    if (archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK)
        return error(QStringLiteral("UTF-8 names"));
    // Archive-wide encryption only with a non-empty passphrase; Aes256 selects AES, any other
    // value ZipCrypto.
    if (!archivePassphrase_.isEmpty()) {
        const char* option = archiveEncryption_ == Aes256 ? "zip:encryption=aes256" : "zip:encryption=zipcrypt";
        if (archive_write_set_options(a.get(), option) != ARCHIVE_OK)
            return error(QStringLiteral("encryption is not available"));
        if (archive_write_set_passphrase(a.get(), archivePassphrase_.toUtf8().constData()) != ARCHIVE_OK)
            return error(QStringLiteral("passphrase"));
    }
    if (archive_write_open_filename(a.get(), QFile::encodeName(zipPath).constData()) != ARCHIVE_OK)
        return error(QStringLiteral("cannot create ") + zipPath);

    for (const auto& e : entries_) {
        if (e.kind == Kind::EncryptedFile)
            continue;
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), e.name.toUtf8().constData());
        // A fixed time, so two builds of the same entries give the same bytes.
        archive_entry_set_mtime(entry.get(), kEntryTime, 0);
        switch (e.kind) {
        case Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), mode_t(e.permissions));
            archive_entry_set_size(entry.get(), e.bytes.size());
            break;
        case Kind::Folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), mode_t(e.permissions));
            archive_entry_set_size(entry.get(), 0);
            break;
        case Kind::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            // Links carry no data, so the write loop below writes nothing for them.
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink_utf8(entry.get(), e.target.toUtf8().constData());
            break;
        case Kind::EncryptedFile:
            break;
        }
        // Set before each header, so every entry gets its own method.
        const int method = e.compression == Store ? archive_write_zip_set_compression_store(a.get())
                                                  : archive_write_zip_set_compression_deflate(a.get());
        if (method != ARCHIVE_OK)
            return error(QStringLiteral("compression"));
        // Warnings are let through; only results below ARCHIVE_WARN fail.
        if (archive_write_header(a.get(), entry.get()) < ARCHIVE_WARN)
            return error(QStringLiteral("entry ") + e.name);
        qsizetype done = 0;
        // archive_write_data may take fewer bytes than offered, so it repeats until all are
        // written; zero or a negative result is a failure.
        while (done < e.bytes.size()) {
            const la_ssize_t n = archive_write_data(a.get(), e.bytes.constData() + done, size_t(e.bytes.size() - done));
            if (n <= 0)
                return error(QStringLiteral("data of ") + e.name);
            done += n;
        }
        if (archive_write_finish_entry(a.get()) < ARCHIVE_WARN)
            return error(QStringLiteral("entry ") + e.name);
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return error(QStringLiteral("closing ") + zipPath);
    return true;
}

// Each protected entry gets its own staging folder and its own zip run, so each can have its own
// passphrase.
bool ZipBuilder::appendEncrypted(const QString& zipPath) const
{
    for (const auto& e : entries_) {
        if (e.kind != Kind::EncryptedFile)
            continue;
        QTemporaryDir staging;
        if (!staging.isValid())
            return fail(QStringLiteral("no temporary folder for ") + e.name);
        // A name holding folders is staged under the same relative path, and zip stores it under
        // that name.
        const QString source = staging.filePath(e.name);
        QDir().mkpath(QFileInfo(source).absolutePath());
        QFile out(source);
        if (!out.open(QIODevice::WriteOnly) || out.write(e.bytes) != e.bytes.size())
            return fail(QStringLiteral("cannot stage ") + e.name);
        out.close();

        QProcess zip;
        // The entry is named relative to the staging folder, so the archive path is passed
        // absolute.
        zip.setWorkingDirectory(staging.path());
        zip.setProcessChannelMode(QProcess::MergedChannels);
        // -X: no extra attributes, -D: no folder entries for the entry's parents.
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-D"),
                                          QStringLiteral("-e"), QStringLiteral("-P"), e.passphrase,
                                          QFileInfo(zipPath).absoluteFilePath(), e.name});
        // Waits at most 30 seconds; the reason includes the tool's merged output and QProcess's
        // error text.
        if (!zip.waitForFinished(30000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
            return fail(QStringLiteral("zip -e failed for ") + e.name + QStringLiteral(": ") +
                        QString::fromLocal8Bit(zip.readAll()) + zip.errorString());
    }
    return true;
}

// A chat log plus a second entry of expandsTo zero bytes.
ZipBuilder ZipBuilder::bomb(const QByteArray& log, qsizetype expandsTo)
{
    ZipBuilder b;
    b.file(QStringLiteral("WhatsApp Chat with Anna.txt"), log);
    b.file(QStringLiteral("VID-0001.mp4"), QByteArray(expandsTo, '\0'));
    return b;
}

// Four bytes per draw, then one per draw for the tail: size 10 takes two words and two single
// bytes. The same seed gives the same bytes on the same host, since memcpy keeps its byte order.
QByteArray ZipBuilder::randomBytes(qsizetype size, std::uint32_t seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 gen(seed);
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        const std::uint32_t v = gen();
        std::memcpy(bytes.data() + i, &v, 4);
    }
    for (; i < size; ++i)
        bytes[i] = char(gen());
    return bytes;
}

// QFile::resize shortens the file, or lengthens it when size is larger.
bool ZipBuilder::truncate(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.resize(size))
        return fail(QStringLiteral("cannot truncate ") + path + QStringLiteral(": ") + f.errorString());
    return true;
}

bool ZipBuilder::patch(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset) || f.write(bytes) != bytes.size())
        return fail(QStringLiteral("cannot patch ") + path + QStringLiteral(": ") + f.errorString());
    return true;
}

// Searches the raw bytes for each ZIP local file header, reads the little-endian name length at 26
// and extra length at 28, and compares the name starting at 30. On a match it returns where the
// entry data begins: "a.txt" with no extra field in a header at 0 gives 35. -1 when the file
// cannot be read or no header names the entry.
qint64 ZipBuilder::dataOffset(const QString& zipPath, const QString& entryName)
{
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    const QByteArray name = entryName.toUtf8();
    auto u16 = [&](qsizetype at) { return int(uchar(all[at])) | (int(uchar(all[at + 1])) << 8); };
    for (qsizetype at = all.indexOf("PK\x03\x04"); at >= 0 && at + 30 <= all.size();
         at = all.indexOf("PK\x03\x04", at + 1)) {
        const int nameLength = u16(at + 26);
        const int extraLength = u16(at + 28);
        if (at + 30 + nameLength <= all.size() && all.mid(at + 30, nameLength) == name)
            return at + 30 + nameLength + extraLength;
    }
    return -1;
}

QString ZipBuilder::lastError() { return tLastError; }

} // namespace dovrin::testing
