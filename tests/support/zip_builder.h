#pragma once
// Builds real ZIP archives for tests, written by libarchive (the same library the
// host extracts with), so a test can hand the code under test a genuine file.
//
//     using dovrin::testing::ZipBuilder;
//     const QString zip = tmp.filePath("chat.zip");
//     ASSERT_TRUE(ZipBuilder()
//                     .file("WhatsApp Chat with Anna.txt", "12/03/2023, 10:15 - Anna: Hi\n")
//                     .file("IMG-0001.jpg", ZipBuilder::randomBytes(50'000), ZipBuilder::Store)
//                     .folder("Media/")
//                     .file("Media/VID-0001.mp4", ZipBuilder::randomBytes(200'000, 7))
//                     .write(zip))
//         << ZipBuilder::lastError();
//
// Entry names are written exactly as given, so hostile archives are easy to make:
// .file("../escape.txt", "x"), .file("/tmp/abs.txt", "x"), .symlink("out", "../../etc").
// Names are UTF-8; a name ending in "/" given to file() is still written as a file.
//
// Password protection, two ways:
//  - encryptAll("secret"): every file entry of the archive is encrypted (libarchive,
//    traditional PKWARE by default, or AES-256), as a protected export would be;
//  - encryptedFile(name, bytes, "secret"): one protected entry in an otherwise plain
//    archive. These entries are added by the `zip` tool after libarchive has written
//    the rest, so they always come LAST in the archive, in the order given.
//
// Damage a written archive with truncate() (keep the first N bytes) or patch()
// (overwrite bytes at an offset, e.g. inside an entry's data to break its CRC);
// dataOffset() finds where an entry's bytes start for that purpose.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace dovrin::testing {

class ZipBuilder {
public:
    enum Compression { Deflate, Store };
    enum Encryption { Traditional, Aes256 };

    // permissions: the Unix mode bits stored with the entry (e.g. 0, 0500, 04755).
    ZipBuilder& file(const QString& name, const QByteArray& bytes, Compression compression = Deflate,
                     int permissions = 0644);
    // A directory entry; a trailing "/" is added when missing.
    ZipBuilder& folder(const QString& name, int permissions = 0755);
    ZipBuilder& symlink(const QString& name, const QString& target);
    ZipBuilder& encryptedFile(const QString& name, const QByteArray& bytes,
                              const QString& passphrase = QStringLiteral("secret"));
    ZipBuilder& encryptAll(const QString& passphrase = QStringLiteral("secret"),
                           Encryption encryption = Traditional);

    // Writes (replaces) the archive at zipPath; false on failure, see lastError().
    bool write(const QString& zipPath) const;

    int entryCount() const { return int(entries_.size()); }

    // Deterministic incompressible bytes.
    static QByteArray randomBytes(qsizetype size, std::uint32_t seed = 1);
    // A chat export of some kilobytes that would expand to more than `expandsTo` bytes:
    // the log beside a deflated file of zeros (a decompression bomb).
    static ZipBuilder bomb(const QByteArray& log, qsizetype expandsTo = qsizetype(24) << 20);
    // Keeps the first `size` bytes of the file.
    static bool truncate(const QString& path, qint64 size);
    // Overwrites bytes in place, starting at `offset`.
    static bool patch(const QString& path, qint64 offset, const QByteArray& bytes);
    // Offset of the first byte of the entry's stored data in the archive, or -1.
    static qint64 dataOffset(const QString& zipPath, const QString& entryName);

    // The reason of the last failed write() / truncate() / patch() on this thread.
    static QString lastError();

private:
    enum class Kind { File, Folder, Symlink, EncryptedFile };
    struct Entry {
        Kind kind;
        QString name;
        QByteArray bytes;
        QString target;
        Compression compression = Deflate;
        QString passphrase;
        int permissions = 0644;
    };
    bool writeWithLibarchive(const QString& zipPath) const;
    bool appendEncrypted(const QString& zipPath) const;

    std::vector<Entry> entries_;
    QString archivePassphrase_;
    Encryption archiveEncryption_ = Traditional;
};

} // namespace dovrin::testing
