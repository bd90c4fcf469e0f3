// The host's ZIP extractor against real archives built by the tests. The destination
// sits inside a sentinel folder with a file of its own; after every run the tree around
// the destination must be exactly as before, whatever the archive tried.
#include "host/plugins/native_plugins.h"
#include "model/chat_reader.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <climits>

#include <functional>
#include <limits>
#include <optional>
#include <set>

using dovrin::platform::ZipEntryInfo;
using dovrin::platform::ZipLimits;
using dovrin::platform::ZipRefusal;
using dovrin::platform::ZipResult;
using dovrin::testing::ZipBuilder;

namespace {

// Gives a marker instead of empty bytes when the file can't be opened, so a missing file never
// equals an expected empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every path under root, links not followed, except what lies inside `skip`.
std::set<QString> treeOutside(const QString& root, const QString& skip)
{
    // Each path is stored with its size, so a snapshot notices a rewritten file of another length
    // as well as added or removed paths; skip itself and everything under it are left out.
    std::set<QString> paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p != skip && !p.startsWith(skip + u'/'))
            paths.insert(p + QStringLiteral(" ") + QString::number(QFileInfo(p).size()));
    }
    return paths;
}

// Paths come back relative to dir, folders included, which is why expected sets list "Media"
// beside its files; a dir that does not exist gives an empty set.
std::set<QString> treeInside(const QString& dir)
{
    std::set<QString> paths;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.insert(QDir(dir).relativeFilePath(it.next()));
    return paths;
}

// Open descriptors of this process, or -1 where the system does not list them.
int openFileCount()
{
    // Each entry of /proc/self/fd is one open descriptor; where the folder is missing both counts
    // are -1 and the comparisons hold.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    return fds.exists() ? int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size()) : -1;
}

class ZipExtractorTest : public ::testing::Test {
protected:
    // dest itself is not created here; the extractor must make it, and tests that loop clear it
    // between passes.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(outer));
        QFile canary(outer + QStringLiteral("/canary.txt"));
        ASSERT_TRUE(canary.open(QIODevice::WriteOnly));
        canary.write("untouched");
        canary.close();
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("zips"))));
        // Only dest is excluded, so the canary, the zips folder and everything else under tmp are
        // watched.
        before = treeOutside(tmp.path(), dest);
        cwdBefore = QDir::currentPath();
    }

    void TearDown() override
    {
        // Runs after every test, the parameterised ones too, so each archive is checked for writes
        // outside dest, the canary's contents and an unchanged working directory.
        EXPECT_EQ(treeOutside(tmp.path(), dest), before) << "something was written outside the destination";
        EXPECT_EQ(readFile(outer + QStringLiteral("/canary.txt")), "untouched");
        EXPECT_EQ(QDir::currentPath(), cwdBefore);
    }

    // Builds the archive (the zips folder is part of the watched tree, so the file
    // exists before the snapshot is compared) and runs the extractor on it.
    ZipResult run(const ZipBuilder& builder, const ZipLimits& limits = {},
                  const dovrin::platform::ZipExtractor::EntryCallback& onEntry = {})
    {
        build(builder);
        return extractor->extract(zip, dest, onEntry, limits);
    }

    void build(const ZipBuilder& builder)
    {
        EXPECT_TRUE(builder.write(zip)) << ZipBuilder::lastError().toStdString();
        // Writing the archive changes the watched zips folder, so the snapshot is retaken; tests
        // that alter the archive afterwards retake it again.
        before = treeOutside(tmp.path(), dest);
    }

    // tmp must stay first: outer, dest and zip are initialised from it in declaration order.
    QTemporaryDir tmp;
    QString outer = tmp.filePath(QStringLiteral("sentinel"));
    QString dest = outer + QStringLiteral("/dest");
    QString zip = tmp.filePath(QStringLiteral("zips/chat.zip"));
    // Each test gets a new extractor from the plugin factory; the concurrency test shares this one
    // instance across its threads.
    std::shared_ptr<dovrin::platform::ZipExtractor> extractor = dovrin::host::plugins::createZipExtractor();
    std::set<QString> before;
    QString cwdBefore;
};

// Two log lines, the second naming IMG-0001.jpg as attached; other tests repeat it into large
// logs.
const QByteArray kChat = "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: IMG-0001.jpg (file attached)\n";

TEST_F(ZipExtractorTest, ExtractsAnExportWithMediaAndNestedFolders)
{
    const QByteArray photo = ZipBuilder::randomBytes(300'000, 1);
    const QByteArray video = ZipBuilder::randomBytes(1'200'000, 2);
    const QByteArray voice = ZipBuilder::randomBytes(40'000, 3);
    const QByteArray log = kChat.repeated(2000);
    // "./VID-0001.mp4" must land as VID-0001.mp4, and "Media/2023/Voice" is named as one folder
    // entry though Media/2023 has none of its own.
    const ZipResult r = run(ZipBuilder()
                                .file(QStringLiteral("WhatsApp Chat with Anna.txt"), log)
                                .file(QStringLiteral("IMG-0001.jpg"), photo, ZipBuilder::Store)
                                .file(QStringLiteral("./VID-0001.mp4"), video)
                                .folder(QStringLiteral("Media"))
                                .folder(QStringLiteral("Media/2023/Voice"))
                                .file(QStringLiteral("Media/2023/Voice/PTT-0001 ✓.opus"), voice)
                                .file(QStringLiteral("empty.txt"), {}));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    // Seven entries: five files and the two folder entries; Media/2023, made on the way, does not
    // count.
    EXPECT_EQ(r.entriesWritten, 7);
    EXPECT_EQ(readFile(dest + QStringLiteral("/WhatsApp Chat with Anna.txt")), log);
    EXPECT_EQ(readFile(dest + QStringLiteral("/IMG-0001.jpg")), photo);
    EXPECT_EQ(readFile(dest + QStringLiteral("/VID-0001.mp4")), video);
    EXPECT_EQ(readFile(dest + QStringLiteral("/Media/2023/Voice/PTT-0001 ✓.opus")), voice);
    // empty.txt is in the set, so an entry with no data still yields a file.
    EXPECT_EQ(treeInside(dest),
              (std::set<QString>{"WhatsApp Chat with Anna.txt", "IMG-0001.jpg", "VID-0001.mp4", "Media", "Media/2023",
                                 "Media/2023/Voice", "Media/2023/Voice/PTT-0001 ✓.opus", "empty.txt"}));
}

TEST_F(ZipExtractorTest, GivesFilesAndFoldersOrdinaryUserPermissions)
{
    // Modes from the archive would leave an unreadable log, a folder nothing can be
    // written into, and a set-uid file. Asked for owner-only ones, the modes are exact.
    for (const bool ownerOnly : {false, true}) {
        SCOPED_TRACE(ownerOnly ? "owner only" : "plain user modes");
        // dest lies outside the snapshot, so clearing it between passes keeps TearDown's check
        // intact and gives the second pass a fresh tree.
        QDir(dest).removeRecursively();
        ZipLimits limits;
        limits.ownerOnly = ownerOnly;
        const ZipResult r = run(ZipBuilder()
                                    .file(QStringLiteral("chat.txt"), kChat, ZipBuilder::Deflate, 0)
                                    .folder(QStringLiteral("Locked"), 0500)
                                    .file(QStringLiteral("Locked/IMG-0001.jpg"), "jpg", ZipBuilder::Store, 04755)
                                    // Folders no entry names, made on the way to this one.
                                    .file(QStringLiteral("Media/Deep/PTT-0001.opus"), "opus"),
                                limits);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(readFile(dest + QStringLiteral("/chat.txt")), kChat);
        EXPECT_EQ(readFile(dest + QStringLiteral("/Locked/IMG-0001.jpg")), "jpg");
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(dest + QStringLiteral("/Locked/IMG-0001.jpg")).constData(), &st), 0);
        // Whatever the archive asked, the file loses set-uid, set-gid and owner execute and keeps
        // owner read and write; only owner-only mode fixes all bits at 0600.
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_IXUSR), 0u);
        EXPECT_EQ(st.st_mode & (S_IRUSR | S_IWUSR), unsigned(S_IRUSR | S_IWUSR));
        if (ownerOnly) {
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        // Media and Media/Deep come only from the file's path, yet need the same owner rwx as the
        // named Locked folder, and exactly 0700 in owner-only mode.
        for (const char* folder : {"Locked", "Media", "Media/Deep"}) {
            ASSERT_EQ(::stat(QFile::encodeName(dest + u'/' + QLatin1String(folder)).constData(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & S_IRWXU, unsigned(S_IRWXU)) << folder;
            if (ownerOnly) {
                EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
            }
        }
    }
}

TEST_F(ZipExtractorTest, KeepsLinksThatStayInsideAndNeverWritesThroughThem)
{
    const ZipResult r = run(ZipBuilder()
                                .file(QStringLiteral("chat.txt"), kChat)
                                .folder(QStringLiteral("Media"))
                                .symlink(QStringLiteral("Media/log.txt"), QStringLiteral("../chat.txt"))
                                // A file entry of the same name replaces a link, never fills its target.
                                .symlink(QStringLiteral("alias.txt"), QStringLiteral("chat.txt"))
                                .file(QStringLiteral("alias.txt"), "replaced"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The link inside Media stays a link, and reading through it to ../chat.txt gives the log.
    EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/Media/log.txt")).isSymLink());
    EXPECT_EQ(readFile(dest + QStringLiteral("/Media/log.txt")), kChat);
    // The later file entry replaced the link alias.txt itself, and chat.txt, the link's target,
    // still holds the log.
    EXPECT_FALSE(QFileInfo(dest + QStringLiteral("/alias.txt")).isSymLink());
    EXPECT_EQ(readFile(dest + QStringLiteral("/alias.txt")), "replaced");
    EXPECT_EQ(readFile(dest + QStringLiteral("/chat.txt")), kChat);
}

TEST_F(ZipExtractorTest, RefusesToWriteIntoAFolderThroughALinkInsideIt)
{
    // m points at Media, inside dest, yet the file written through it is refused.
    const ZipResult r = run(ZipBuilder()
                                .folder(QStringLiteral("Media"))
                                .symlink(QStringLiteral("m"), QStringLiteral("Media"))
                                .file(QStringLiteral("m/IMG-0001.jpg"), "jpg"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/Media/IMG-0001.jpg")));
}

// Archives that must be refused whole. `atOnce`: refused by the header pass, before
// anything is written.
struct HostileCase {
    // label names the generated test; archive gets the sentinel path so absolute names and link
    // targets can aim at it; errorPart must appear in the error, case ignored.
    const char* label;
    std::function<ZipBuilder(const QString& outer)> archive;
    const char* errorPart;
    bool atOnce = true;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

class HostileArchive : public ZipExtractorTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchive, FailsAndWritesNothingOutside)
{
    const HostileCase& c = GetParam();
    const ZipResult r = run(c.archive(outer));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart), Qt::CaseInsensitive)) << r.error.toStdString();
    // None of the cases below sets atOnce to false, so each is also checked to have written
    // nothing, not even the chat.txt before its bad entry.
    if (c.atOnce) {
        EXPECT_EQ(r.entriesWritten, 0);
        EXPECT_TRUE(treeInside(dest).empty());
    }
}

// Every refused case starts with a valid chat.txt, so the bad entry is never first and refusing
// the archive whole is what keeps chat.txt off the disk.
ZipBuilder withChat() { return std::move(ZipBuilder().file(QStringLiteral("chat.txt"), kChat)); }

// Each label becomes the test's name; errorPart is a part of the extractor's message.
INSTANTIATE_TEST_SUITE_P(
    Refused, HostileArchive,
    ::testing::Values(
        HostileCase{"DotDot", [](const QString&) { return withChat().file("../escape.txt", "x"); }, "outside"},
        HostileCase{"DotDotInside",
                    [](const QString&) { return withChat().file("Media/../../escape.txt", "x"); }, "outside"},
        HostileCase{"AbsolutePath",
                    [](const QString& outer) { return withChat().file(outer + "/absolute.txt", "x"); }, "absolute"},
        HostileCase{"LinkToParentThenFileThroughIt",
                    [](const QString&) { return withChat().symlink("up", "..").file("up/escape.txt", "x"); },
                    "link pointing outside"},
        HostileCase{"LinkToAbsolutePath",
                    [](const QString& outer) { return withChat().symlink("out", outer); }, "link pointing outside"},
        HostileCase{"LinkClimbingTooFar",
                    [](const QString&) { return withChat().symlink("Media/out", "../../sentinel"); },
                    "link pointing outside"},
        // "P/x/L" resolves to the destination itself, which is fine; "P/M" looks like
        // "P/x" but climbs out through it.
        HostileCase{"LinkClimbingThroughAnotherLink",
                    [](const QString&) {
                        // P/x/L climbs from P/x to dest itself, which is allowed. P/M is "x/L/.."
                        // from P: by its text that is P/x, but followed on disk it enters L, which
                        // is dest, and its ".." is the sentinel.
                        return withChat().symlink("P/x/L", "../..").symlink("P/M", "x/L/..");
                    },
                    "link pointing outside"},
        // Paths that the system could not walk or remove by name later: refused before
        // anything is written.
        HostileCase{"PathLongerThanTheSystemAllows",
                    [](const QString&) {
                        // 2500 levels of "a/" plus deep.jpg make a 5008-byte name, past PATH_MAX,
                        // although it is also 2500 folders deep.
                        return withChat().file(QStringLiteral("a/").repeated(2500) + QStringLiteral("deep.jpg"), "x");
                    },
                    "path longer than the system allows"},
        HostileCase{"PathJustPastTheLimitWithTheDestination",
                    [](const QString& outer) {
                        // The destination's own path counts: this name alone would fit.
                        const qsizetype room = PATH_MAX - QFile::encodeName(outer + QStringLiteral("/dest/")).size();
                        // name is built of 200-byte folders plus '/', 201 bytes each, added while
                        // another fits in room; 'd' and 'f' are ASCII, so QString lengths equal
                        // byte counts.
                        QString name;
                        while (name.size() + 201 <= room)
                            name += QString(200, u'd') + u'/';
                        // The last name fills what is left, at least one byte and at most 200, so
                        // no single name is too long. With room 4036, twenty folders make 4020
                        // bytes and sixteen 'f's reach exactly room, so the full path is PATH_MAX
                        // bytes with no space left for its terminating NUL.
                        name += QString(std::max<qsizetype>(1, room - name.size()), u'f');
                        return withChat().file(name, "x");
                    },
                    "path longer than the system allows"},
        HostileCase{"TooManyFoldersDeep",
                    [](const QString&) { return withChat().file(QStringLiteral("a/").repeated(200) + "x.jpg", "x"); },
                    "folders deep"},
        HostileCase{"NameLongerThanTheSystemAllows",
                    [](const QString&) { return withChat().file(QString(256, u'n') + QStringLiteral(".jpg"), "x"); },
                    "name longer than the system allows"},
        HostileCase{"EncryptedEntryAfterPlainOnes",
                    [](const QString&) { return withChat().encryptedFile("IMG-0001.jpg", "secret photo"); },
                    "password-protected"},
        HostileCase{"EncryptedArchive", [](const QString&) { return withChat().encryptAll(); }, "password-protected"},
        HostileCase{"AesEncryptedArchive",
                    [](const QString&) { return withChat().encryptAll("secret", ZipBuilder::Aes256); },
                    "password-protected"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZipExtractorTest, FailsOnATruncatedArchive)
{
    // 200,000 random bytes keep the archive large, so cutting it in half drops the central
    // directory and part of the video's data.
    build(withChat().file(QStringLiteral("VID-0001.mp4"), ZipBuilder::randomBytes(200'000)));
    ASSERT_TRUE(ZipBuilder::truncate(zip, QFileInfo(zip).size() / 2));
    // Truncation changed the watched archive's size, so the snapshot is retaken.
    before = treeOutside(tmp.path(), dest);
    const ZipResult r = extractor->extract(zip, dest, {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

// The damage shows only while the entry is being written; the half-written file is
// closed all the same.
TEST_F(ZipExtractorTest, FailsOnDamagedEntryDataAndClosesWhatItOpened)
{
    // Counted once before both passes and compared after them, so a descriptor left open by either
    // failure shows.
    const int filesBefore = openFileCount();
    for (auto compression : {ZipBuilder::Store, ZipBuilder::Deflate}) {
        SCOPED_TRACE(compression == ZipBuilder::Store ? "stored" : "deflated");
        QDir(dest).removeRecursively();
        build(withChat().file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(50'000), compression));
        const qint64 at = ZipBuilder::dataOffset(zip, QStringLiteral("IMG-0001.jpg"));
        ASSERT_GT(at, 0);
        // 64 bytes overwritten 20,000 bytes into the 50,000-byte entry, inside its data in both
        // forms since random bytes barely shrink when deflated.
        ASSERT_TRUE(ZipBuilder::patch(zip, at + 20'000, QByteArray(64, '\x55')));
        before = treeOutside(tmp.path(), dest);
        const ZipResult r = extractor->extract(zip, dest, {}, {});
        EXPECT_FALSE(r.ok);
        // Whether the damage lies in stored bytes or in a deflate stream, the message must say
        // damaged.
        EXPECT_TRUE(r.error.contains(QStringLiteral("damaged"))) << r.error.toStdString();
    }
    EXPECT_EQ(openFileCount(), filesBefore);
}

TEST_F(ZipExtractorTest, FailsOnFilesThatAreNoZipArchive)
{
    // A file of log text under a .zip name; the second path in the loop names no file at all, and
    // both must fail with a message.
    QFile notZip(zip);
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write(kChat);
    notZip.close();
    // Writing the fake archive changed the watched zips folder, so the snapshot is retaken.
    before = treeOutside(tmp.path(), dest);
    for (const QString& path : {zip, tmp.filePath(QStringLiteral("zips/missing.zip"))}) {
        const ZipResult r = extractor->extract(path, dest, {}, {});
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
    }
}

// The ZipLimits in the cases below fill, in order, the entry count, the bytes of one entry and the
// bytes of all entries.
struct LimitCase {
    const char* label;
    ZipLimits limits;
    bool ok;
    const char* errorPart;
};

// Case names, not bytes, in the test listings.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

class ExtractionLimits : public ZipExtractorTest, public ::testing::WithParamInterface<LimitCase> {};

// Four entries of 1000 bytes each.
TEST_P(ExtractionLimits, StopBeforeWritingAnything)
{
    const LimitCase& c = GetParam();
    ZipBuilder b;
    for (int i = 0; i < 4; ++i)
        b.file(QStringLiteral("IMG-%1.jpg").arg(i), ZipBuilder::randomBytes(1000, i));
    const ZipResult r = run(b, c.limits);
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    if (c.ok) {
        EXPECT_EQ(r.entriesWritten, 4);
    } else {
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << r.error.toStdString();
        EXPECT_EQ(r.refusal, ZipRefusal::overLimits);
        EXPECT_TRUE(treeInside(dest).empty());
    }
}

// The limits are inclusive: four entries of 1000 bytes, 4000 in all, pass at {4, 1000, 4000}, and
// lowering any one of the three by one refuses the archive before anything is written.
INSTANTIATE_TEST_SUITE_P(
    Limits, ExtractionLimits,
    ::testing::Values(LimitCase{"EntriesAtTheLimit", {4, 1000, 4000}, true, ""},
                      LimitCase{"TooManyEntries", {3, 1000, 4000}, false, "more than 3 entries"},
                      LimitCase{"EntryTooLarge", {4, 999, 4000}, false, "larger than 999 bytes"},
                      LimitCase{"TotalTooLarge", {4, 1000, 3999}, false, "more than 3999 bytes"}),
    [](const auto& info) { return std::string(info.param.label); });

// A bomb declares a small size and inflates to far more: the limit holds on the bytes
// actually produced, and no more than the limit reaches the disk.
TEST_F(ZipExtractorTest, LimitsTheBytesAnEntryReallyInflatesTo)
{
    // Two million zero bytes deflate to a small entry whose headers are then patched to claim 100
    // bytes.
    build(ZipBuilder().file(QStringLiteral("bomb.bin"), QByteArray(2'000'000, '\0')));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            all[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // The single entry's local header and central directory header; the uncompressed size sits 22
    // bytes into the former and 24 into the latter, little-endian.
    const qsizetype local = all.indexOf("PK\x03\x04");
    const qsizetype central = all.indexOf("PK\x01\x02");
    ASSERT_GE(local, 0);
    ASSERT_GT(central, local);
    put32(local + 22, 100);
    put32(central + 24, 100);
    // A data descriptor, if the builder wrote one, follows the 30-byte fixed local header; its
    // uncompressed size is 12 bytes in, after signature, CRC and compressed size. A match past the
    // central directory is ignored.
    const qsizetype descriptor = all.indexOf("PK\x07\x08", local + 30);
    if (descriptor > 0 && descriptor < central)
        put32(descriptor + 12, 100);
    f.seek(0);
    f.write(all);
    f.close();
    before = treeOutside(tmp.path(), dest);

    // Limits of 10 entries, 10,000 bytes per entry and 100 MB in all; the declared 100 bytes pass
    // any check on headers, so only the bytes really inflated can trip the 10,000.
    const ZipResult r = extractor->extract(zip, dest, {}, {10, 10'000, 100'000'000});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("larger than 10000 bytes"))) << r.error.toStdString();
    // QFileInfo reports size 0 for a missing file, so the check holds whether the partial file is
    // kept or removed.
    EXPECT_LE(QFileInfo(dest + QStringLiteral("/bomb.bin")).size(), 10'000);
}

// Bit 11 of the general purpose flags in the first local header: the name is UTF-8.
bool firstNameFlaggedUtf8(const QString& zipPath)
{
    const QByteArray all = readFile(zipPath);
    const qsizetype local = all.indexOf("PK\x03\x04");
    // The flags are the little-endian 16-bit field at offset 6, so bit 11 is 0x08 in byte 7.
    return local >= 0 && (uchar(all[local + 7]) & 0x08) != 0;
}

// Names land as UTF-8 however the archive wrote them, and the chat reader opens the log by
// the name the folder lists: one flagged as UTF-8, one in the legacy code page (CP437,
// where 0x9A is "Ü"), and one whose unflagged bytes happen to be valid UTF-8.
TEST_F(ZipExtractorTest, WritesEveryNameAsUtf8AndTheLogOpens)
{
    struct NameCase {
        const char* label;
        QString built;       // the name the archive is built with
        QByteArray patched;  // its bytes put in its place afterwards (same length), or none
        bool flagged;
        QString onDisk;
    };
    const std::vector<NameCase> cases = {
        {"flagged UTF-8", QStringLiteral("Über Chat.txt"), {}, true, QStringLiteral("Über Chat.txt")},
        {"unflagged CP437", QStringLiteral("Xber Chat.txt"), "\x9A" "ber Chat.txt", false,
         QStringLiteral("Über Chat.txt")},
        {"unflagged bytes that read as UTF-8", QStringLiteral("XXber.txt"), "\xC3\x9C" "ber.txt", false,
         QStringLiteral("├£ber.txt")},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(dest).removeRecursively();
        // A patched case is built with an ASCII name of the same byte length as its patch, which
        // leaves it unflagged, as the assertion below requires.
        build(ZipBuilder().file(c.built, kChat).file(QStringLiteral("IMG-0001.jpg"), "jpg"));
        if (!c.patched.isEmpty()) {
            QByteArray all = readFile(zip);
            const QByteArray from = c.built.toUtf8();
            ASSERT_EQ(from.size(), c.patched.size());
            // Exactly two matches, local header and central directory, so replacing changes only
            // the name.
            ASSERT_EQ(all.count(from), 2) << "local and central header";
            all.replace(from, c.patched);
            QFile f(zip);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(all);
            f.close();
            before = treeOutside(tmp.path(), dest);
        }
        // The flag must already be as the case needs before the extractor reads the archive.
        ASSERT_EQ(firstNameFlaggedUtf8(zip), c.flagged);

        QStringList reported;
        // Default limits; the callback accepts every entry and records the names as the extractor
        // reports them, the log first.
        const ZipResult r = extractor->extract(zip, dest, [&](const ZipEntryInfo& e) {
            reported.append(e.name);
            return true;
        });
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // The reported name must equal the one on disk: the CP437 case turns 0x9A into "Ü", and
        // the third case reads its bytes in the code page, not as UTF-8.
        EXPECT_EQ(reported.value(0), c.onDisk);
        EXPECT_EQ(treeInside(dest), (std::set<QString>{c.onDisk, QStringLiteral("IMG-0001.jpg")}));
        // The chat reader is handed the folder and must find the log by its listed name, reading
        // kChat's two lines with Anna as the local user.
        const auto loaded = dovrin::model::_processFilesInBackground(dest);
        ASSERT_TRUE(loaded.success) << loaded.error.toStdString();
        EXPECT_EQ(loaded.chatLines.size(), 2);
        EXPECT_EQ(loaded.localUser, QStringLiteral("Anna"));
    }
}

// Sets the uncompressed size that every header of the archive declares (local header, data
// descriptor and central directory), as a hostile archive would. The archives patched here
// hold nothing that looks like a header signature inside their data.
bool declareSizes(const QString& zipPath, quint32 size)
{
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray all = f.readAll();
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            all[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // For each header type, its signature and the offset of its uncompressed size field.
    const struct {
        const char* signature;
        int offset;
    } fields[] = {{"PK\x03\x04", 22}, {"PK\x07\x08", 12}, {"PK\x01\x02", 24}};
    int patched = 0;
    // Every occurrence of each signature is patched, so an archive of many entries has all its
    // headers rewritten; the search resumes 4 bytes on, past the signature just found.
    for (const auto& field : fields)
        for (qsizetype at = all.indexOf(field.signature); at >= 0; at = all.indexOf(field.signature, at + 4), ++patched)
            put32(at + field.offset, size);
    f.seek(0);
    // Writes the same number of bytes back over the file; false when no header was found or the
    // write came up short.
    return patched > 0 && f.write(all) == all.size();
}

// Media is compressed already, so an export expands little; a log alone may expand a lot
// but stays small. What would grow past a generous multiple of the archive's size is
// refused before anything is written, and headers that understate it stop the writing at
// what they declared.
TEST_F(ZipExtractorTest, RefusesADecompressionBomb)
{
    struct BombCase {
        const char* label;
        qsizetype zeros;                  // one entry of this many zero bytes, deflated
        std::optional<quint32> declared;  // what its headers say instead of the truth
        const char* errorPart;            // none: extracted
        ZipRefusal refusal;               // a refusal for its size, or a damaged archive
    };
    // 4 MiB of zeros extracts; 40 MiB with truthful headers is refused by its declared size, as
    // overLimits, before writing; 40 MiB claiming 1000 bytes is stopped once it inflates past
    // that, reported as damage, so refusal stays none.
    const BombCase cases[] = {
        {"a small log that expands a lot", 4 << 20, {}, nullptr, ZipRefusal::none},
        {"declares far more than the archive's size", 40 << 20, {}, "decompression bomb", ZipRefusal::overLimits},
        {"declares little and inflates to far more", 40 << 20, 1000, "more data than its header declares",
         ZipRefusal::none},
    };
    for (const BombCase& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(dest).removeRecursively();
        build(ZipBuilder().file(QStringLiteral("bomb.txt"), QByteArray(c.zeros, '\0')));
        // Even 40 MiB of zeros must deflate under 100,000 bytes, so its true size is over 400
        // times the archive's.
        ASSERT_LT(QFileInfo(zip).size(), 100'000);
        if (c.declared) {
            ASSERT_TRUE(declareSizes(zip, *c.declared));
            // Patching rewrote the watched archive, so the snapshot is retaken.
            before = treeOutside(tmp.path(), dest);
        }
        const ZipResult r = extractor->extract(zip, dest, {}, {});
        if (!c.errorPart) {
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(QFileInfo(dest + QStringLiteral("/bomb.txt")).size(), c.zeros);
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << r.error.toStdString();
        EXPECT_EQ(r.refusal, c.refusal);
        // Not a byte past what the headers declared reaches the disk.
        EXPECT_LE(QFileInfo(dest + QStringLiteral("/bomb.txt")).size(), qint64(c.declared.value_or(0)));
        // Only the refusal by declared size must leave dest empty; the understated case is not
        // checked for a partial tree.
        if (!c.declared) {
            EXPECT_TRUE(treeInside(dest).empty());
        }
    }
}

TEST_F(ZipExtractorTest, RefusesAnArchiveThatCannotFitInTheFreeSpace)
{
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(QFile::encodeName(tmp.path()).constData(), &fs), 0);
    // Bytes available to an unprivileged user on tmp's filesystem, which also holds dest.
    const std::int64_t free = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
    // Entries whose headers declare 3.75 GiB each, together well past what is free.
    constexpr std::int64_t kDeclared = 0xF0000000;
    ZipBuilder b;
    // One-byte stored entries are added until their declared total passes the free space plus 8
    // GiB; with 100 GiB free, that is 29 entries.
    for (std::int64_t total = 0; total <= free + (std::int64_t(8) << 30); total += kDeclared)
        b.file(QStringLiteral("VID-%1.mp4").arg(b.entryCount()), "x", ZipBuilder::Store);
    build(b);
    ASSERT_TRUE(declareSizes(zip, quint32(kDeclared)));
    before = treeOutside(tmp.path(), dest);
    const std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();
    // A million entries allowed and both byte limits lifted, so only the free-space check can
    // refuse.
    const ZipResult r = extractor->extract(zip, dest, {}, {1'000'000, unlimited, unlimited});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("free at the destination"))) << r.error.toStdString();
    EXPECT_EQ(r.refusal, ZipRefusal::overFreeSpace);
    // The refusal comes before dest is even created.
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(ZipExtractorTest, CallbackDeclinesEntries)
{
    const ZipResult r = run(withChat()
                                .file(QStringLiteral("IMG-0001.jpg"), "jpg")
                                .folder(QStringLiteral("Media"))
                                .file(QStringLiteral("Media/IMG-0002.jpg"), "jpg")
                                .file(QStringLiteral("Media/notes.txt"), "notes"),
                            {}, [](const ZipEntryInfo& e) { return !e.name.endsWith(QStringLiteral(".jpg")); });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Three written: chat.txt, the Media folder entry and Media/notes.txt; the two declined .jpg
    // entries neither count nor appear on disk.
    EXPECT_EQ(r.entriesWritten, 3);
    EXPECT_EQ(treeInside(dest), (std::set<QString>{"chat.txt", "Media", "Media/notes.txt"}));
}

TEST_F(ZipExtractorTest, ReportsEveryEntryInOrderBeforeWritingItWithRisingProgress)
{
    // 23 entries: the log, 20 images of 5,000 to 100,000 bytes, the 2,000,000-byte video and
    // last.txt.
    ZipBuilder b = withChat();
    for (int i = 0; i < 20; ++i)
        b.file(QStringLiteral("Media/IMG-%1.jpg").arg(i, 4, 10, QChar(u'0')), ZipBuilder::randomBytes(5'000 * (i + 1), i));
    b.file(QStringLiteral("VID-0001.mp4"), ZipBuilder::randomBytes(2'000'000, 99));
    b.file(QStringLiteral("last.txt"), "end");

    std::vector<ZipEntryInfo> seen;
    std::vector<QString> violations;
    const ZipResult r = run(b, {}, [&](const ZipEntryInfo& e) {
        // Checked from inside the callback: this entry may not exist yet, and the one reported
        // before it must already be on disk.
        if (QFileInfo::exists(dest + u'/' + e.name))
            violations.push_back(e.name + QStringLiteral(" existed before its callback"));
        if (!seen.empty() && !QFileInfo::exists(dest + u'/' + seen.back().name))
            violations.push_back(seen.back().name + QStringLiteral(" missing when the next entry was reported"));
        seen.push_back(e);
        return true;
    });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // gtest evaluates the streamed message only on failure, so front() is read only when
    // violations is not empty.
    EXPECT_TRUE(violations.empty()) << violations.front().toStdString();
    ASSERT_EQ(seen.size(), 23u);
    EXPECT_EQ(seen.front().name, "chat.txt");
    EXPECT_EQ(seen[1].name, "Media/IMG-0000.jpg");
    EXPECT_EQ(seen.back().name, "last.txt");
    // Progress is taken before each entry is written, so the first reads 0 and the last stays
    // under 100.
    EXPECT_EQ(seen.front().exactPercent, 0.0);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].exactPercent, seen[i - 1].exactPercent) << seen[i].name.toStdString();
        // percent is exactPercent rounded half up: 33.5 gives 34.
        EXPECT_EQ(seen[i].percent, int(std::floor(seen[i].exactPercent + 0.5)));
    }
    EXPECT_LT(seen.back().exactPercent, 100.0);
    // The two-megabyte video is most of the archive: the figure jumps across it.
    EXPECT_LT(seen[21].exactPercent, 50.0);
    EXPECT_GT(seen[22].exactPercent, 95.0);
}

// A log of many megabytes is written beside the other entries; the run still reports
// every entry in order before writing it, has written it before the next is reported,
// and ends as a run in turn would.
TEST_F(ZipExtractorTest, ALongLogWrittenBesideTheOtherEntriesEndsAsInTurn)
{
    QByteArray log;
    // Lines are appended until the log reaches 9 MiB; the line number makes every line differ.
    for (int line = 0; log.size() < (9 << 20); ++line)
        log += "12/03/2023, 10:15 - Anna: see you at the station tomorrow " + QByteArray::number(line) + '\n';
    struct Case {
        const char* label;
        bool logLast;
        bool declineLog;
        bool damageLog;
    };
    const Case cases[] = {
        {"log first", false, false, false},
        {"log last", true, false, false},
        {"log declined", false, true, false},
        {"log data damaged", false, false, true},
    };
    const int filesBefore = openFileCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(dest).removeRecursively();
        ZipBuilder b;
        if (!c.logLast)
            b.file(QStringLiteral("chat.txt"), log);
        // Twelve stored images, odd ones under Media, so i = 11 lands at Media/IMG-11.jpg, checked
        // at the end; Media itself is no entry.
        for (int i = 0; i < 12; ++i)
            b.file((i % 2 ? QStringLiteral("Media/IMG-%1.jpg") : QStringLiteral("IMG-%1.jpg")).arg(i),
                   ZipBuilder::randomBytes(20'000, std::uint32_t(i)), ZipBuilder::Store);
        if (c.logLast)
            b.file(QStringLiteral("chat.txt"), log);
        build(b);
        if (c.damageLog) {
            const qint64 at = ZipBuilder::dataOffset(zip, QStringLiteral("chat.txt"));
            ASSERT_GT(at, 0);
            // 64 bytes overwritten 10,000 bytes into the log's data.
            ASSERT_TRUE(ZipBuilder::patch(zip, at + 10'000, QByteArray(64, '\x55')));
        }
        ZipLimits limits;
        limits.ownerOnly = true;
        std::vector<QString> seen;
        std::vector<QString> violations;
        const ZipResult r = extractor->extract(zip, dest, [&](const ZipEntryInfo& e) {
            if (QFileInfo::exists(dest + u'/' + e.name))
                violations.push_back(e.name + QStringLiteral(" existed before its callback"));
            if (!seen.empty() && !QFileInfo::exists(dest + u'/' + seen.back()))
                violations.push_back(seen.back() + QStringLiteral(" missing when the next entry was reported"));
            // A declined log is not recorded, so the next callback does not look for it on disk.
            const bool extract = !(c.declineLog && e.name == u"chat.txt");
            if (extract)
                seen.push_back(e.name);
            return extract;
        }, limits);
        if (c.damageLog) {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.error.contains(QStringLiteral("damaged"))) << r.error.toStdString();
            // A damaged run skips the checks below; TearDown still checks that nothing escaped
            // dest.
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_TRUE(violations.empty()) << violations.front().toStdString();
        // 13 is the log plus twelve images; the Media folder made on the way is not counted.
        EXPECT_EQ(r.entriesWritten, c.declineLog ? 12 : 13);
        EXPECT_EQ(QFileInfo::exists(dest + QStringLiteral("/chat.txt")), !c.declineLog);
        if (!c.declineLog) {
            EXPECT_EQ(readFile(dest + QStringLiteral("/chat.txt")), log);
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(dest + QStringLiteral("/chat.txt")).constData(), &st), 0);
            // ownerOnly gives the large log exactly 0600, as the permissions test asks of small
            // files.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        EXPECT_EQ(readFile(dest + QStringLiteral("/Media/IMG-11.jpg")), ZipBuilder::randomBytes(20'000, 11));
    }
    // All four cases, the damaged one included, must leave the descriptor count as it was.
    EXPECT_EQ(openFileCount(), filesBefore);
}

// Each extraction stands in its own destination only on its own thread.
TEST_F(ZipExtractorTest, ConcurrentExtractionsKeepToTheirOwnDestinations)
{
    // Four archives of 60 files of 2,000 bytes, each under its own runN folder, extracted into
    // dest/0 to dest/3.
    constexpr int kRuns = 4;
    std::vector<QString> zips, dests;
    for (int i = 0; i < kRuns; ++i) {
        zips.push_back(tmp.filePath(QStringLiteral("zips/%1.zip").arg(i)));
        dests.push_back(dest + QStringLiteral("/%1").arg(i));
        ZipBuilder b;
        for (int k = 0; k < 60; ++k)
            b.file(QStringLiteral("run%1/file%2.bin").arg(i).arg(k), ZipBuilder::randomBytes(2'000, k));
        ASSERT_TRUE(b.write(zips.back()));
    }
    // Retaken once all four archives are in the watched zips folder.
    before = treeOutside(tmp.path(), dest);
    QList<QFuture<ZipResult>> futures;
    for (int i = 0; i < kRuns; ++i)
        futures.push_back(QtConcurrent::run([&, i] { return extractor->extract(zips[i], dests[i], {}, {}); }));
    for (int i = 0; i < kRuns; ++i) {
        const ZipResult r = futures[i].result();
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const std::set<QString> files = treeInside(dests[i]);
        // 61 paths: the runN folder plus its 60 files.
        EXPECT_EQ(files.size(), 61u);
        EXPECT_TRUE(files.count(QStringLiteral("run%1/file59.bin").arg(i)));
    }
}

} // namespace
