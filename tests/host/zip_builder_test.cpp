// The archive builder is what every import test stands on: read its output back with
// libarchive and check that each kind of entry arrives as asked.
#include "support/zip_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>

using dovrin::testing::ZipBuilder;

namespace {

// One entry as read back: the libarchive file type (AE_IFDIR, AE_IFLNK and so on), all of its
// decompressed data, the link target when it is a symlink, and whether libarchive reports it as
// encrypted.
struct ReadEntry {
    int type = 0;
    QByteArray bytes;
    QString symlink;
    bool encrypted = false;
};

// `order` keeps names as the headers came, duplicates included, while `entries` keeps the last
// entry of each name; `ok` turns false on any failed open, header or data read, and `error` holds
// the latest libarchive message.
struct ReadBack {
    std::vector<QString> order;
    std::map<QString, ReadEntry> entries;
    bool ok = true;
    QString error;
};

// Reads every header and all data behind it, so damage in any entry shows as ok false; without a
// passphrase an encrypted entry still has its header recorded, but reading its data fails.
ReadBack readBack(const QString& zipPath, const char* passphrase = nullptr)
{
    ReadBack out;
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (passphrase)
        archive_read_add_passphrase(a.get(), passphrase);
    // 65536 is the read block size; a failed open returns at once with no entries.
    if (archive_read_open_filename(a.get(), QFile::encodeName(zipPath).constData(), 65536) != ARCHIVE_OK)
        return {{}, {}, false, QString::fromUtf8(archive_error_string(a.get()))};
    archive_entry* entry = nullptr;
    int r;
    // Any result but ARCHIVE_OK ends the loop; anything other than ARCHIVE_EOF is then reported as
    // a failure below.
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        ReadEntry e;
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
        e.type = archive_entry_filetype(entry);
        e.encrypted = archive_entry_is_encrypted(entry);
        if (const char* target = archive_entry_symlink_utf8(entry))
            e.symlink = QString::fromUtf8(target);
        char buf[8192];
        la_ssize_t n;
        // Data is drained in 8 KiB chunks; a negative count is a read error, yet the entry is
        // still recorded with the bytes that came before it.
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0)
            e.bytes.append(buf, n);
        if (n < 0) {
            out.ok = false;
            out.error = QString::fromUtf8(archive_error_string(a.get()));
        }
        out.order.push_back(name);
        out.entries[name] = e;
    }
    if (r != ARCHIVE_EOF) {
        out.ok = false;
        out.error = QString::fromUtf8(archive_error_string(a.get()));
    }
    return out;
}

class ZipBuilderTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Declared after tmp, so it is built from an existing temporary folder; each test gets a fresh
    // folder.
    QString zip = tmp.filePath(QStringLiteral("t.zip"));
};

TEST_F(ZipBuilderTest, WritesFilesFoldersLinksAndHostileNamesAsGiven)
{
    const QByteArray media = ZipBuilder::randomBytes(100'000, 3);
    ASSERT_TRUE(ZipBuilder()
                    .file(QStringLiteral("chat.txt"), "hello\n")
                    .file(QStringLiteral("IMG-0001.jpg"), media, ZipBuilder::Store)
                    .folder(QStringLiteral("Media"))
                    .file(QStringLiteral("Media/Ünïcode ✓.txt"), "u")
                    .symlink(QStringLiteral("link"), QStringLiteral("../../etc/passwd"))
                    .file(QStringLiteral("../up.txt"), "x")
                    .file(QStringLiteral("/abs.txt"), "y")
                    .write(zip))
        << ZipBuilder::lastError().toStdString();

    const ReadBack r = readBack(zip);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Names come back exactly as given, "../" and a leading "/" included, and the folder with a
    // trailing slash: the builder does no cleaning of its own.
    EXPECT_EQ(r.order, (std::vector<QString>{"chat.txt", "IMG-0001.jpg", "Media/", "Media/Ünïcode ✓.txt", "link",
                                             "../up.txt", "/abs.txt"}));
    EXPECT_EQ(r.entries.at("chat.txt").bytes, "hello\n");
    EXPECT_EQ(r.entries.at("IMG-0001.jpg").bytes, media);
    EXPECT_EQ(r.entries.at("Media/").type, AE_IFDIR);
    EXPECT_EQ(r.entries.at("link").type, AE_IFLNK);
    EXPECT_EQ(r.entries.at("link").symlink, "../../etc/passwd");
    EXPECT_EQ(r.entries.at("../up.txt").bytes, "x");
    EXPECT_EQ(r.entries.at("/abs.txt").bytes, "y");
}

TEST_F(ZipBuilderTest, StoreKeepsBytesUncompressedAndDeflateShrinksText)
{
    // One 29-byte line repeated 1000 times: 29,000 bytes.
    const QByteArray text = QByteArray("12/03/2023, 10:15 - Anna: Hi\n").repeated(1000);
    ASSERT_TRUE(ZipBuilder().file(QStringLiteral("a.txt"), text, ZipBuilder::Store).write(zip));
    const qint64 stored = QFileInfo(zip).size();
    ASSERT_TRUE(ZipBuilder().file(QStringLiteral("a.txt"), text).write(zip));
    // Stored, the archive is the text plus headers, so it exceeds 29,000 bytes; deflated, the
    // repetition brings it under 2,900.
    EXPECT_GT(stored, text.size());
    EXPECT_LT(QFileInfo(zip).size(), text.size() / 10);
    const qint64 at = ZipBuilder::dataOffset(zip, QStringLiteral("a.txt"));
    ASSERT_GT(at, 0);
}

TEST_F(ZipBuilderTest, EncryptedEntriesNeedThePassphrase)
{
    ASSERT_TRUE(ZipBuilder()
                    .file(QStringLiteral("chat.txt"), "plain")
                    .encryptedFile(QStringLiteral("secret.jpg"), "hidden", QStringLiteral("pw"))
                    .write(zip))
        << ZipBuilder::lastError().toStdString();
    ReadBack r = readBack(zip);
    // Reading secret.jpg's data fails without the passphrase, yet both headers were read, so both
    // names are in entries with their flags.
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.entries.at("chat.txt").encrypted);
    EXPECT_TRUE(r.entries.at("secret.jpg").encrypted);
    r = readBack(zip, "pw");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.entries.at("secret.jpg").bytes, "hidden");
    EXPECT_EQ(r.order.back(), "secret.jpg");

    // Both schemes of encryptAll are tried: the single entry must read as encrypted without a
    // passphrase and decrypt with "pw".
    for (auto kind : {ZipBuilder::Traditional, ZipBuilder::Aes256}) {
        ASSERT_TRUE(ZipBuilder().file(QStringLiteral("chat.txt"), "all hidden").encryptAll(QStringLiteral("pw"), kind).write(zip))
            << ZipBuilder::lastError().toStdString();
        EXPECT_TRUE(readBack(zip).entries.at("chat.txt").encrypted);
        r = readBack(zip, "pw");
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.entries.at("chat.txt").bytes, "all hidden");
    }
}

TEST_F(ZipBuilderTest, TruncateAndPatchDamageTheArchive)
{
    ASSERT_TRUE(ZipBuilder().file(QStringLiteral("a.bin"), ZipBuilder::randomBytes(10'000), ZipBuilder::Store).write(zip));
    const qint64 at = ZipBuilder::dataOffset(zip, QStringLiteral("a.bin"));
    // Stored data is copied verbatim, so four bytes overwritten ten bytes into it are caught only
    // by the data's checksum, failing the read.
    ASSERT_TRUE(ZipBuilder::patch(zip, at + 10, "XXXX"));
    EXPECT_FALSE(readBack(zip).ok);

    // Random bytes barely deflate, so the archive stays near 10,000 bytes and cutting it at 5000
    // loses part of the data and the central directory.
    ASSERT_TRUE(ZipBuilder().file(QStringLiteral("a.bin"), ZipBuilder::randomBytes(10'000)).write(zip));
    ASSERT_TRUE(ZipBuilder::truncate(zip, 5000));
    EXPECT_EQ(QFileInfo(zip).size(), 5000);
    EXPECT_FALSE(readBack(zip).ok);
}

} // namespace
