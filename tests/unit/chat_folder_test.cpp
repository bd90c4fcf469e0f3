// Reading a chat folder from disk: which file is the log, which are media, strict UTF-8,
// mark removal and the joining of physical lines into message entries.

#include "model/chat_reader.h"

#include "support/as_nobody.h"
#include "support/escaped_text.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <thread>

using namespace dovrin::model;

namespace {

// Exercises the chat reader against folders built on disk. It checks which direct child is taken
// as the log, which files come back as media, that the log must be strict UTF-8, and how physical
// lines are joined into entries. The ChatFolder fixture gives each test a fresh temporary folder,
// writes files into it and calls _processFilesInBackground, which returns a finished LoadResult.
// referenceEntries restates the line rules the plain way, so large logs and every ReaderTuning
// split can be compared against it. Further tests re-run this executable as a child process to
// check that no pooled thread outlives the application, and fuzz the decoder against a stateless
// strict QStringDecoder.
QByteArray U(const char16_t* s) { return QStringView(s).toUtf8(); }
// Not fromUtf16: that would take a leading U+FEFF for a byte-order mark and drop it.
QString S(const char16_t* s) { return QStringView(s).toString(); }

// root is a temporary directory that is deleted with the fixture, together with every file, link
// and sibling directory a test made in it. folder is the chat directory inside root that the
// reader is pointed at. path and load read folder at call time, so a test may reassign it before
// writing, as the non-ASCII folder test does.
class ChatFolder : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString folder;

    // A fatal failure recorded in SetUp makes gtest skip the test body, so no test runs against a
    // folder that could not be created.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The log folder is a child of root rather than root itself, so a test can place targets
        // beside it (the symlink test's elsewhere directory) without the reader listing them.
        folder = root.filePath(QStringLiteral("chat"));
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // Joins with a plain slash. name may hold a subpath such as Media/photo.jpg, whose directory
    // must already exist.
    QString path(const QString& name) const { return folder + u'/' + name; }

    // QFile's WriteOnly implies Truncate, so rewriting a name replaces the whole file. The ASSERTs
    // here end only this helper, so a failed write shows up as this message followed by a later
    // mismatch in the caller.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        // Comparing byte counts catches a short write. f is closed and flushed when it leaves
        // scope, before any load reads the file.
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Default tuning. Tests that need other thread or block settings call
    // _processFilesInBackground with a ReaderTuning of their own.
    LoadResult load() const { return _processFilesInBackground(folder); }

    // The folder's files in the order the OS lists them: what the loader must follow.
    QStringList listedFiles() const
    {
        QStringList names;
        // Hidden files are included because the listing-order test expects a dot-named file among
        // the media. QDirIterator returns entries unsorted, in the file system's own order, which
        // is why tests compare against this list instead of a sorted one.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        while (it.hasNext())
            names.append(QFileInfo(it.next()).fileName());
        return names;
    }
};

// The two lines before the system notice are dropped because no entry is open yet. The notice
// matches the start pattern (date, time, dash) and becomes the first entry. It has no "name:"
// part, so localUser is taken from the bracketed entry after it. Continuation lines keep their
// leading spaces and are joined with a bare newline. A start without the dash still opens an
// entry, and the final line without a newline is kept.
TEST_F(ChatFolder, JoinsContinuationLinesAndNamesTheFirstSender)
{
    write(QStringLiteral("chat.txt"),
          U(u"Exported by some tool\n"
            u"still the header\n"
            u"1/2/21, 9:00 - Messages and calls are end-to-end encrypted. Tap to learn more.\n"
            u"[1/2/21, 9:05:07 AM] Bo: first line\n"
            u"second line\n"
            u"  indented third\n"
            u"12/31/20, 10:15 PM - Ann Lee: dash form \U0001F600\n"
            u"12/31/20, 10:15 PM Ann: no dash still starts an entry\n"
            u"trailing"));
    // Any file other than the log is reported as media, by file name only.
    write(QStringLiteral("IMG-0001.jpg"), "x");

    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.chatLines,
              QStringList({S(u"1/2/21, 9:00 - Messages and calls are end-to-end encrypted. Tap to learn more."),
                           S(u"[1/2/21, 9:05:07 AM] Bo: first line\nsecond line\n  indented third"),
                           S(u"12/31/20, 10:15 PM - Ann Lee: dash form \U0001F600"),
                           S(u"12/31/20, 10:15 PM Ann: no dash still starts an entry\ntrailing")}));
    EXPECT_EQ(r.localUser, QStringLiteral("Bo"));
    EXPECT_EQ(r.extractedFiles, QStringList{QStringLiteral("IMG-0001.jpg")});
}

// Every line listed between the entries is blank to the reader. Some are blank after trimming
// (no-break spaces, tab, CR, U+FEFF, NEL); others become blank once their direction marks are
// removed. Blank lines inside an entry do not end it: they vanish, so "two" joins "one" with a
// single newline.
TEST_F(ChatFolder, DropsBlankLinesEverywhere)
{
    write(QStringLiteral("chat.txt"),
          U(u"\n \r\n"
            u"[1/2/21, 9:05] Bo: one\n"
            u"\n"
            u"\u00A0\u202F\t\r\n"
            u"\u200E\u200F\n"  // marks only: blank once they are gone
            u"\uFEFF\n"
            u"\u0085\u0085\n"  // NEL is white space to trimming, though \s leaves it out
            u"two\n"
            u"\n\n"
            u"[1/2/21, 9:06] Ann: three\n\n"));
    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.chatLines, QStringList({S(u"[1/2/21, 9:05] Bo: one\ntwo"), S(u"[1/2/21, 9:06] Ann: three")}));
}

// Only the newline splits lines, so each CR stays at the end of its line inside the entry. The
// line holding just a CR is blank after trimming and is dropped. The parsed message text shows the
// trailing CR removed while the inner CR stays.
TEST_F(ChatFolder, KeepsCarriageReturnsOfCrlfLogs)
{
    write(QStringLiteral("chat.txt"), "[1/2/21, 9:05] Bo: one\r\ntwo\r\n\r\n[1/2/21, 9:06] Ann: three\r\n");
    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    ASSERT_EQ(r.chatLines,
              QStringList({QStringLiteral("[1/2/21, 9:05] Bo: one\r\ntwo\r"), QStringLiteral("[1/2/21, 9:06] Ann: three\r")}));
    EXPECT_EQ(_parseWhatsAppLine(r.chatLines[0])->messageText, QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(r.localUser, QStringLiteral("Bo"));
}

// The same log is loaded without and then with the three UTF-8 BOM bytes in front, and both
// results must match. A BOM at byte zero is removed before lines are handled, and nowhere else.
TEST_F(ChatFolder, OnlyALeadingByteOrderMarkIsDropped)
{
    // The second physical line is U+FEFF before text that is no date, so it joins the first entry.
    // The third is U+FEFF before a dashed date, so it opens an entry and keeps the mark, as does
    // the mark at its end.
    const QByteArray log = U(u"[1/2/21, 9:05] Bo: one\n\uFEFF[x] joins\n\uFEFF1/2/21, 9:06 - Ann: two \uFEFF\n");
    write(QStringLiteral("chat.txt"), log);
    const LoadResult plain = load();
    // write truncates, so this file holds exactly the BOM followed by log.
    write(QStringLiteral("chat.txt"), QByteArray("\xEF\xBB\xBF") + log);
    const LoadResult withBom = load();
    ASSERT_TRUE(plain.success && withBom.success);
    EXPECT_EQ(withBom.chatLines, plain.chatLines);
    // Elsewhere U+FEFF is text: white space to the start pattern (which allows it after the
    // optional "[", not before), kept in the entry.
    EXPECT_EQ(plain.chatLines, QStringList({S(u"[1/2/21, 9:05] Bo: one\n\uFEFF[x] joins"),
                                            S(u"\uFEFF1/2/21, 9:06 - Ann: two \uFEFF")}));
    EXPECT_EQ(plain.localUser, QStringLiteral("Bo"));
}

// U+200E, U+200F and U+202A to U+202E are removed everywhere before matching: in front of the
// bracket, between digits of the date, after the comma and around the sender name. So the sender
// comes back clean, and the mark-only prefix of the last line does not stop it joining the
// previous entry.
TEST_F(ChatFolder, DirectionMarksNeverReachThePattern)
{
    write(QStringLiteral("chat.txt"),
          U(u"\u200E[1/2/21, 9:05:07] \u202ABo\u202C: one\n"
            u"1\u200F/2/21,\u202D 9:06 - Ann: \u202Etwo\u202B\n"
            u"\u200Ethree\n"));
    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.chatLines, QStringList({S(u"[1/2/21, 9:05:07] Bo: one"), S(u"1/2/21, 9:06 - Ann: two\nthree")}));
    EXPECT_EQ(r.localUser, QStringLiteral("Bo"));
}

// A zero-byte log still counts as a log. The load succeeds with no entries, an empty localUser,
// and every other file as media.
TEST_F(ChatFolder, EmptyLogSucceedsWithTheOtherFilesAsMedia)
{
    write(QStringLiteral("chat.txt"), QByteArray());
    write(QStringLiteral("a.opus"), "x");
    write(QStringLiteral("b.pdf"), "x");
    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_TRUE(r.chatLines.isEmpty());
    EXPECT_EQ(r.localUser, QString());
    // The expected media come from the real listing rather than a literal, because their order is
    // the file system's.
    QStringList media = listedFiles();
    media.removeAll(QStringLiteral("chat.txt"));
    EXPECT_EQ(r.extractedFiles, media);
}

// With several .txt files, the first .txt in listing order becomes the log. Each file names itself
// as the sender, so chatLines and localUser show which one was chosen. Every other file stays
// media in listing order: later .txt files, a hidden file and a name with non-ASCII characters.
TEST_F(ChatFolder, FollowsTheListingOrderForLogAndMedia)
{
    const QStringList names = {QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("zz.jpg"),
                               QStringLiteral("00.mp4"), QStringLiteral(".hidden.webp"), QStringLiteral("Ä ü.pdf"),
                               QStringLiteral("m.txt")};
    for (const QString& n : names)
        write(n, "[1/2/21, 9:05] " + n.toUtf8() + ": hi\n");
    const QStringList order = listedFiles();
    // Confirms that all seven files, the hidden one included, appear in the listing before the
    // result is compared with it.
    ASSERT_EQ(order.size(), names.size());

    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    QString log;
    for (const QString& n : order)
        if (n.endsWith(QLatin1String(".txt"))) {
            log = n;
            break;
        }
    QStringList media = order;
    media.removeOne(log);
    EXPECT_EQ(r.chatLines, QStringList{"[1/2/21, 9:05] " + log + ": hi"});
    EXPECT_EQ(r.localUser, log);
    EXPECT_EQ(r.extractedFiles, media);  // further .txt files are media too
}

// The extension test is case-sensitive. A folder holding only .TXT and .Txt files fails with the
// fixed message, and no other file is there to be chosen.
TEST_F(ChatFolder, UpperCaseTxtIsNoLog)
{
    write(QStringLiteral("chat.TXT"), "[1/2/21, 9:05] Bo: hi\n");
    write(QStringLiteral("chat.Txt"), "[1/2/21, 9:05] Bo: hi\n");
    const LoadResult r = load();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("No .txt file found"));
}

// Subdirectories and everything in them are ignored, including a .txt two levels down. A directory
// named folder.txt is neither taken as the log nor listed as media.
TEST_F(ChatFolder, OnlyDirectChildrenThatAreFilesCount)
{
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("Media/inner")));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("folder.txt")));  // a folder is never the log
    write(QStringLiteral("Media/photo.jpg"), "x");
    write(QStringLiteral("Media/inner/deep.txt"), "[1/2/21, 9:05] X: no\n");
    write(QStringLiteral("chat.txt"), "[1/2/21, 9:05] Bo: hi\n");
    write(QStringLiteral("top.jpg"), "x");
    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.chatLines, QStringList{QStringLiteral("[1/2/21, 9:05] Bo: hi")});
    EXPECT_EQ(r.extractedFiles, QStringList{QStringLiteral("top.jpg")});
}

// Symlinks are followed. A relative link named chat.txt that points to a regular file is the log,
// and an absolute link to a file is media. Links to missing targets, and a .txt link to a
// directory, are neither log nor media.
TEST_F(ChatFolder, LinksToFilesCountAndDanglingLinksDoNot)
{
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    {
        // The inner block closes both files, flushing their contents before the links to them are
        // made and read.
        QFile real(elsewhere + QStringLiteral("/real-log"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
        real.write("[1/2/21, 9:05] Bo: via a link\n");
        QFile photo(elsewhere + QStringLiteral("/photo"));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("x");
    }
    // A relative symlink target is resolved from the link's own directory, so ../elsewhere reaches
    // the sibling of folder.
    ASSERT_EQ(::symlink("../elsewhere/real-log", QFile::encodeName(path(QStringLiteral("chat.txt"))).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere + QStringLiteral("/photo")).constData(),
                        QFile::encodeName(path(QStringLiteral("linked.jpg"))).constData()),
              0);
    ASSERT_EQ(::symlink("nowhere.txt", QFile::encodeName(path(QStringLiteral("gone.txt"))).constData()), 0);
    ASSERT_EQ(::symlink("nowhere.jpg", QFile::encodeName(path(QStringLiteral("gone.jpg"))).constData()), 0);
    ASSERT_EQ(::symlink("../elsewhere", QFile::encodeName(path(QStringLiteral("dir-link.txt"))).constData()), 0);

    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.chatLines, QStringList{QStringLiteral("[1/2/21, 9:05] Bo: via a link")});
    EXPECT_EQ(r.extractedFiles, QStringList{QStringLiteral("linked.jpg")});
}

// The folder's only entry is a chat.txt link to nothing. It counts as no file, so the load fails
// exactly as if no .txt existed.
TEST_F(ChatFolder, OnlyADanglingLinkEndingInTxtMeansNoLog)
{
    ASSERT_EQ(::symlink("nowhere.txt", QFile::encodeName(path(QStringLiteral("chat.txt"))).constData()), 0);
    const LoadResult r = load();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.error, QStringLiteral("No .txt file found"));
}

TEST_F(ChatFolder, MissingFolderOrAFileInsteadOfOne)
{
    // An empty QString is tried alongside a missing path, and the test expects the same "does not
    // exist" error for it.
    for (const QString& p : {root.filePath(QStringLiteral("missing")), QString()}) {
        const LoadResult r = _processFilesInBackground(p);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.error, QStringLiteral("Folder does not exist"));
    }
    write(QStringLiteral("chat.txt"), "[1/2/21, 9:05] Bo: hi\n");
    // A path to a regular file instead of a directory gives the same message.
    const LoadResult r = _processFilesInBackground(path(QStringLiteral("chat.txt")));
    EXPECT_EQ(r.error, QStringLiteral("Folder does not exist"));
}

// The folder name holds umlauts and a character outside the Basic Multilingual Plane. folder is
// reassigned before write, so the files land there, and the sender and media names must come back
// as the same Unicode text.
TEST_F(ChatFolder, WorksInAFolderWithNonAsciiName)
{
    folder = root.filePath(QStringLiteral("Chät \U0001F389 ü"));
    ASSERT_TRUE(QDir().mkpath(folder));
    write(QStringLiteral("Chat mit Zoë.txt"), U(u"[1/2/21, 9:05] Zoë: ü\n"));
    write(QStringLiteral("Bild ä.jpg"), "x");
    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.localUser, S(u"Zoë"));
    EXPECT_EQ(r.extractedFiles, QStringList{S(u"Bild ä.jpg")});
}

// QFile names given as QString pass through QFile::encodeName, so the lone byte that is invalid
// UTF-8 is produced with raw open(2) on the encoded folder plus literal bytes.
TEST_F(ChatFolder, OpensALogWhoseNameIsNotUtf8)
{
    // Latin-1 "Über.txt": the listing cannot decode it without loss, the reader still opens it.
    const QByteArray name = QFile::encodeName(folder) + "/\xDC" "ber.txt";
    // O_EXCL makes the test fail rather than quietly reuse an existing file of that name.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray log = "[1/2/21, 9:05] Bo: hi\n[1/2/21, 9:06] Ann: yo\n";
    ASSERT_EQ(::write(fd, log.constData(), size_t(log.size())), log.size());
    ::close(fd);
    write(QStringLiteral("a.jpg"), "x");
    const LoadResult r = load();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.chatLines, QStringList({QStringLiteral("[1/2/21, 9:05] Bo: hi"), QStringLiteral("[1/2/21, 9:06] Ann: yo")}));
    EXPECT_EQ(r.extractedFiles, QStringList{QStringLiteral("a.jpg")});
}

// With every permission bit cleared, open fails for a non-root user. The error must contain the
// full log path and be non-empty.
TEST_F(ChatFolder, UnreadableLogReportsTheSystemError)
{
    // File permissions do not bind root.
    if (dovrin::testing::ranAsNobody())
        return;
    write(QStringLiteral("chat.txt"), "[1/2/21, 9:05] Bo: hi\n");
    // An empty Permissions value clears every mode bit, read included.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("chat.txt")), QFileDevice::Permissions()));
    const LoadResult r = load();
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.contains(path(QStringLiteral("chat.txt")))) << r.error.toStdString();
    EXPECT_FALSE(r.error.isEmpty());
}

// ---- Strict UTF-8 ------------------------------------------------------------------------

struct BadUtf8Case {
    // The complete bytes of chat.txt for one case.
    QByteArray log;
    // Printed through operator<< so a failing case is shown by this description rather than by raw
    // bytes.
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const BadUtf8Case& c) { return os << c.why; }

// Each case builds its own QTemporaryDir instead of using the ChatFolder fixture.
class InvalidUtf8 : public ::testing::TestWithParam<BadUtf8Case> {};

// An invalid sequence anywhere fails the whole load. No entries or media are returned, and the
// error names the encoding and the log's path.
TEST_P(InvalidUtf8, FailsTheWholeLoadNamingEncodingAndPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath(QStringLiteral("chat.txt"));
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().log);
    f.close();
    // An empty media file is present, so the empty extractedFiles shows that media are withheld on
    // failure, not merely absent.
    QFile media(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.close();

    const LoadResult r = _processFilesInBackground(dir.path());
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.contains(QLatin1String("utf-8"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(logPath)) << r.error.toStdString();
    EXPECT_TRUE(r.chatLines.isEmpty());
    EXPECT_TRUE(r.extractedFiles.isEmpty());
    // The plain map form carries the failure only.
    const QVariantMap map = r.toMap();
    // QVariantMap keys come back sorted, so "error" precedes "success". A failed result carries no
    // chatLines, extractedFiles or localUser keys.
    EXPECT_EQ(map.keys(), QStringList({QStringLiteral("error"), QStringLiteral("success")}));
    EXPECT_EQ(map.value(QStringLiteral("success")), QVariant(false));
}

// A valid entry start that most cases append their bad bytes to, so the error sits inside a kept
// message rather than a header.
const QByteArray kOk = "[1/2/21, 9:05] Bo: ";
// This string is 56 ASCII bytes, so two copies put 112 pure-ASCII bytes ahead of the invalid ones
// in the case that uses it.
const QByteArray kLong = "[1/2/21, 9:05] Bo: a line long enough for the wide path ";

// Cases include bad lead bytes, overlong forms, surrogates, values past U+10FFFF, and sequences
// cut by a newline or by the end of the file. A half BOM, bad bytes in a header line that would be
// dropped anyway, and bad bytes inside a block are covered too, so validation must cover every
// byte, not only the lines that are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidUtf8,
    ::testing::Values(
        BadUtf8Case{kOk + "\xFF\n", "a byte that never occurs"},
        BadUtf8Case{kOk + "\x80\n", "a lone continuation byte"},
        BadUtf8Case{kOk + "\xC0\xAF\n", "an overlong two-byte form"},
        BadUtf8Case{kOk + "\xE0\x80\xAF\n", "an overlong three-byte form"},
        BadUtf8Case{kOk + "\xF0\x80\x80\xAF\n", "an overlong four-byte form"},
        BadUtf8Case{kOk + "\xED\xA0\x80\n", "an encoded surrogate"},
        BadUtf8Case{kOk + "\xED\xA0\xBD\xED\xB8\x80\n", "a surrogate pair encoded as two sequences"},
        BadUtf8Case{kOk + "\xF4\x90\x80\x80\n", "past U+10FFFF"},
        BadUtf8Case{kOk + "\xF5\x80\x80\x80\n", "a lead byte past F4"},
        BadUtf8Case{kOk + "\xE2\x82\n" + kOk + "x\n", "a sequence cut by a line break"},
        BadUtf8Case{kOk + "ok\n" + kOk + "\xF0\x9F\x98", "a sequence cut by the end of the file"},
        BadUtf8Case{kOk + "\xC3(", "a missing continuation byte"},
        BadUtf8Case{"\xEF\xBB", "half a byte-order mark"},
        BadUtf8Case{"header \xFE\n" + kOk + "x\n", "in a line that is dropped"},
        BadUtf8Case{kLong + kLong + "\xE9t\xE9\n", "Latin-1 after a long ASCII run"},
        BadUtf8Case{kOk + QByteArray(15, 'a') + "\x9F" + QByteArray(40, 'b') + "\n", "inside a 16-byte block"}));

// About 3 MiB of valid multi-byte text, then one lead byte whose continuation is missing at the
// very end. The load must still fail, so no stretch of a large file escapes validation.
TEST(InvalidUtf8, AnInvalidByteFarIntoALargeLogIsFound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray log;
    while (log.size() < 3 * 1024 * 1024)
        log += "[1/2/21, 9:05] Bo: \xF0\x9F\x98\x80 some text\n";
    log += "[1/2/21, 9:05] Bo: \xC3\x28\n";
    QFile f(dir.filePath(QStringLiteral("chat.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(log);
    f.close();
    const LoadResult r = _processFilesInBackground(dir.path());
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.contains(QLatin1String("utf-8"))) << r.error.toStdString();
}

// ---- Large logs: chunked reading must not change a thing -----------------------------------

// The rules, written the plain way: decode all, remove marks, split, join.
QStringList referenceEntries(const QByteArray& bytes)
{
    // hasError is checked because the reference is only meaningful for valid input. Callers strip
    // a leading BOM before calling.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    EXPECT_FALSE(decoder.hasError());
    // Only these seven code points are removed. U+FEFF and every other character stay, as the BOM
    // test expects of the reader.
    for (char16_t mark : {u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E'})
        text.remove(QChar(mark));
    QStringList entries;
    // open tells whether any entry has started. Lines before the first start are header lines and
    // are dropped.
    bool open = false;
    for (const QString& line : text.split(u'\n')) {
        // trimmed is called as a free function, not the QString member. A line counts as blank
        // when the result is empty.
        if (trimmed(line).isEmpty())
            continue;
        // A line that fails _messageStartMatches is a continuation of the open entry.
        if (_messageStartMatches(line)) {
            entries.append(line);
            open = true;
        } else if (open) {
            // Joined with a bare newline, so any CR from a CRLF stays at the end of the earlier
            // line, as KeepsCarriageReturnsOfCrlfLogs expects.
            entries.last() += u'\n' + line;
        }
    }
    return entries;
}

// Lines of every kind, with multi-byte characters, marks, CRLF and blank lines at random
// places, so that block and range edges fall everywhere; a header before the first entry and
// one line of longLine bytes near the end.
QByteArray mixedLog(quint32 seed, qsizetype size, qsizetype longLine)
{
    // A fixed seed makes the log reproducible: the same arguments always give the same bytes.
    QRandomGenerator rng(seed);
    // Pieces are joined with no regard for line boundaries, so a date-like piece may land mid-line
    // and be plain text there, and multi-byte pieces fall across block and range edges.
    const QList<QByteArray> pieces = {
        "[1/2/21, 9:05:07 AM] Ann: ", "12/31/20, 10:15\xE2\x80\xAFPM - Bo: ", "\xE2\x80\x8E[3.4.21, 22:15] ",
        "continued ", "\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",
        "\xE4\xB8\xAD\xE6\x96\x87", "\xE2\x80\x8F", "\xE2\x80\xAA\xE2\x80\xAC", "\xEF\xBB\xBF", "\xC2\xA0",
        "\r\n", "\n", "\n\n", " \r\n", "plain ascii words go here ", ": ", " - "};
    // Starts with a BOM and two header lines. expectSameEntries drops these three BOM bytes before
    // building its reference.
    QByteArray log = "\xEF\xBB\xBFheader line\nmore header\n";
    while (log.size() < size) {
        log += pieces[rng.bounded(int(pieces.size()))];
        // About one piece in forty adds an extra line break, on top of the pieces that carry
        // breaks themselves.
        if (rng.bounded(40) == 0)
            log += "\n";
    }
    // The closing entry holds longLine 'x' bytes and a multi-byte character, followed by two
    // continuation lines. The last one ends in a bare CR with no newline.
    log += "\n[1/2/21, 9:05] Bo: ";
    log += QByteArray(longLine, 'x');
    log += "\xF0\x9F\x98\x80\ncontinued\nend\r";
    return log;
}

void expectSameEntries(const LoadResult& r, const QByteArray& log)
{
    ASSERT_TRUE(r.success) << r.error.toStdString();
    // mid(3) assumes the log begins with a BOM, which every mixedLog output does.
    const QStringList expected = referenceEntries(log.mid(3));
    ASSERT_EQ(r.chatLines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString& got = r.chatLines[i];
        if (got == expected[i])
            continue;
        // On a mismatch, finds the first differing index and prints 60 characters starting 20
        // before it, so multi-megabyte entries still give a readable message. FAIL returns at the
        // first differing entry.
        qsizetype at = 0;
        while (at < got.size() && at < expected[i].size() && got[at] == expected[i][at])
            ++at;
        std::ostringstream gotText, expectedText;  // entries can be megabytes long: show where they part
        PrintTo(got.mid(std::max<qsizetype>(at - 20, 0), 60), &gotText);
        PrintTo(expected[i].mid(std::max<qsizetype>(at - 20, 0), 60), &expectedText);
        FAIL() << "entry " << i << " differs at " << at << ": " << gotText.str() << " instead of "
               << expectedText.str();
    }
    // localUser must equal what _extractLocalUser derives from the reference entries.
    EXPECT_EQ(r.localUser, _extractLocalUser(expected));
}

TEST_F(ChatFolder, LargeLogMatchesThePlainReading)
{
    // Large enough for several ranges at the defaults; the long line outgrows a block and
    // swallows range starts.
    const QByteArray log = mixedLog(20240601, 5 * 1024 * 1024, 3 * 1024 * 1024);
    // 5 MiB of mixed text containing a 3 MiB line, loaded with the default tuning.
    write(QStringLiteral("chat.txt"), log);
    expectSameEntries(load(), log);
}

// Every pairing of six thread counts with four block sizes is tried over the same small log. Odd
// sizes such as 37 keep block edges from lining up with characters or lines.
TEST_F(ChatFolder, EveryWayOfSplittingTheWorkGivesTheSameEntries)
{
    const QByteArray log = mixedLog(99, 6000, 700);
    write(QStringLiteral("chat.txt"), log);
    for (int threads : {1, 2, 3, 5, 8, 13}) {
        for (qsizetype block : {16, 37, 256, 4096}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, block " << block);
            ReaderTuning tuning;
            tuning.maxThreads = threads;
            tuning.minBytesPerThread = 1;
            tuning.blockBytes = block;
            expectSameEntries(_processFilesInBackground(folder, tuning), log);
            // HasFatalFailure stops both loops after the first split that fails, instead of
            // reporting every remaining combination.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_F(ChatFolder, RangesThatHoldNoLineStartGiveNothingTwice)
{
    // More ranges than lines: most ranges start inside a line that an earlier range owns.
    const QByteArray log = "[1/2/21, 9:05] Bo: " + QByteArray(300, 'a') + "\n" + QByteArray(200, 'b') + "\r\n"
        + "[1/2/21, 9:06] Ann: " + QByteArray(100, 'c');
    write(QStringLiteral("chat.txt"), log);
    ReaderTuning tuning;
    // 64 threads and 32-byte blocks against a 642-byte log. The 200-byte second line holds no
    // start and must be joined once to the first entry, with its CR kept.
    tuning.maxThreads = 64;
    tuning.minBytesPerThread = 1;
    tuning.blockBytes = 32;
    const LoadResult r = _processFilesInBackground(folder, tuning);
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.chatLines, QStringList({"[1/2/21, 9:05] Bo: " + QString(300, u'a') + "\n" + QString(200, u'b') + "\r",
                                        "[1/2/21, 9:06] Ann: " + QString(100, u'c')}));
}

// Two bytes are overwritten with 0xFF, at offsets 3000 and 17000. Whatever the thread count, the
// error must give the offset of the earlier one, even when a range holding the later one fails as
// well.
TEST_F(ChatFolder, TheFirstInvalidByteInTheFileIsReported)
{
    QByteArray log;
    while (log.size() < 20000)
        log += "[1/2/21, 9:05] Bo: some words \xC3\xA9\n";
    const qsizetype first = 3000;
    const qsizetype second = 17000;
    // These are byte offsets into the file. The error text is expected to contain 3000 as a
    // decimal number.
    log[first] = '\xFF';
    log[second] = '\xFF';
    write(QStringLiteral("chat.txt"), log);
    for (int threads : {1, 4, 9}) {
        ReaderTuning tuning;
        tuning.maxThreads = threads;
        tuning.minBytesPerThread = 1;
        tuning.blockBytes = 512;
        const LoadResult r = _processFilesInBackground(folder, tuning);
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.error.contains(QString::number(first))) << threads << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String("utf-8")));
    }
}

TEST_F(ChatFolder, MapFormAndBackgroundRunGiveTheSameResult)
{
    write(QStringLiteral("chat.txt"), "[1/2/21, 9:05] Bo: hi\n[1/2/21, 9:06] Ann: yo\n");
    write(QStringLiteral("a.jpg"), "x");
    // loadInBackground returns a QFuture. Waiting on it and converting the result to a map must
    // give the same entries, media and local user, with no error key on success.
    QFuture<LoadResult> future = loadInBackground(folder);
    future.waitForFinished();
    const LoadResult r = future.result();
    ASSERT_TRUE(r.success) << r.error.toStdString();
    const QVariantMap map = r.toMap();
    EXPECT_EQ(map.value(QStringLiteral("success")), QVariant(true));
    EXPECT_EQ(map.value(QStringLiteral("chatLines")).toStringList(),
              QStringList({QStringLiteral("[1/2/21, 9:05] Bo: hi"), QStringLiteral("[1/2/21, 9:06] Ann: yo")}));
    EXPECT_EQ(map.value(QStringLiteral("extractedFiles")).toStringList(), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(map.value(QStringLiteral("localUser")).toString(), QStringLiteral("Bo"));
    EXPECT_FALSE(map.contains(QStringLiteral("error")));
}

// ---- Edges of the shared text: tiny logs, lines dropped inside one wide step, ranges --------

struct EdgeLog {
    QByteArray log;
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const EdgeLog& c) { return os << c.why; }

// Combines the ChatFolder fixture with a parameter, so each case writes chat.txt into the
// fixture's folder.
class EdgeLogs : public ChatFolder, public ::testing::WithParamInterface<EdgeLog> {};

TEST_P(EdgeLogs, GiveThePlainReadingWhateverTheSplit)
{
    const QByteArray& log = GetParam().log;
    write(QStringLiteral("chat.txt"), log);
    // The BOM is stripped by hand because only some cases carry one.
    const QByteArray withoutBom = log.startsWith("\xEF\xBB\xBF") ? log.mid(3) : log;
    const QStringList expected = referenceEntries(withoutBom);
    struct Split {
        int threads;
        qsizetype block;
    };
    // Split{0, 0} passes zeros for every tuning value. The other splits pair small thread counts
    // with 16- to 64-byte blocks, so even a tiny log crosses many edges.
    for (const Split split : {Split{0, 0}, Split{1, 16}, Split{4, 16}, Split{7, 17}, Split{16, 64}}) {
        SCOPED_TRACE(testing::Message() << split.threads << " threads, block " << split.block);
        ReaderTuning tuning;
        tuning.maxThreads = split.threads;
        // minBytesPerThread is 1 whenever threads are requested, and 0 only for the all-zero
        // split.
        tuning.minBytesPerThread = split.threads ? 1 : 0;
        tuning.blockBytes = split.block;
        const LoadResult r = _processFilesInBackground(folder, tuning);
        ASSERT_TRUE(r.success) << r.error.toStdString();
        EXPECT_EQ(r.chatLines, expected);
        EXPECT_EQ(r.localUser, _extractLocalUser(expected));
    }
}

// Tiny and boundary logs: a single byte, a lone newline, a file holding only a BOM, blank or
// header lines packed close together, continuation lines running through every later range, and
// runs of marks that leave lines empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeLogs,
    ::testing::Values(
        EdgeLog{"x", "one byte that is no entry"},
        EdgeLog{"\n", "one line break"},
        EdgeLog{"\xEF\xBB\xBF", "only a byte-order mark"},
        EdgeLog{"\xEF\xBB\xBF[1/2/21, 9:05] Bo: hi\n[1/2/21, 9:06] Ann: yo\n",
                "a byte-order mark before the first entry"},
        EdgeLog{"\xEF\xBB\xBFh\n[1/2/21, 9:05] Bo: x\n", "a byte-order mark before a short header"},
        EdgeLog{"[1/2/21, 9:05] Bo: hi", "one entry without a line break"},
        EdgeLog{"[1/2/21, 9:05] Bo: a\n\n \n\t\n\r\nb\n\n\nc\n \n", "blank lines packed into one step"},
        EdgeLog{"h\ni\nj\nk\n[1/2/21, 9:05] Bo: x\ny\n\nz", "header lines packed into one step"},
        EdgeLog{"[1/2/21, 9:05] Bo: \xC3\xA9\n\n\xE2\x80\x8E\n\xF0\x9F\x98\x80\n\n\xC3\xA9\n",
                "multi-byte characters beside dropped lines"},
        EdgeLog{"[1/2/21, 9:05] Bo: start\n" + QByteArray("more\n").repeated(40) + "the end",
                "continuation lines through every later range"},
        EdgeLog{QByteArray("[1/2/21, 9:05] Bo: x\n").repeated(30) + "\xE2\x80\x8E\n\n",
                "a log that ends in a line of marks"},
        EdgeLog{"\xE2\x80\x8E[1/2/21, 9:05] Bo: \xE2\x80\x8E\xE2\x80\x8E\xE2\x80\x8E\xE2\x80\x8E\xE2"
                "\x80\x8E\xE2\x80\x8Ex\n\xE2\x80\x8E\n1/2/21, 9:06 - Ann: y\n",
                "marks dropped in runs"}));

// The child half of the test below, run in a process of its own: it starts loads of a
// large log and returns at once, so the application object is torn down while they run.
TEST(ChatReaderAtQuit, ChildStartsLoadsAndQuits)
{
    // The variable holds the folder to load. Without it the test is skipped, so a normal run of
    // the suite does nothing here.
    const QString folder = qEnvironmentVariable("DOVRIN_TEST_QUIT_WHILE_LOADING");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ChatFolder.QuittingWhileALargeLogLoadsIsClean";
    // Runs once the application object is gone, and the global pool with it: a pooled
    // thread still there is the reader's. (Where the system lists no threads, none count.)
    // A joined thread is only told apart from a kept one after a moment: Qt's join returns
    // as its thread's work ends, before the system has taken the thread down, while a kept
    // pool thread idles for half a minute.
    std::atexit([] {
        // Counts this process's task entries whose comm reads "Thread (pooled)".
        const auto countPooled = [] {
            int pooled = 0;
            const QString tasks = QStringLiteral("/proc/self/task");
            for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
                // comm ends with a newline, so the bytes are trimmed before comparing.
                if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)")
                    ++pooled;
            }
            return pooled;
        };
        int pooled = countPooled();
        // Polls every 10 ms for up to 200 rounds, about two seconds, giving threads that were
        // already joined time to disappear.
        for (int wait = 0; pooled > 0 && wait < 200; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pooled = countPooled();
        }
        if (pooled > 0) {
            std::fprintf(stderr, "%d pool threads outlived the application\n", pooled);
            // _Exit skips any remaining atexit handlers and destructors, so exit code 3 reaches
            // the parent unchanged.
            std::_Exit(3);
        }
    });
    // Eight loads are started and their futures discarded. The test then returns while they are
    // still reading.
    for (int i = 0; i < 8; ++i)
        (void)loadInBackground(folder);
}

// The child test runs four times, each time in a fresh process with the variable set. Its stderr
// is read so the atexit message appears in any failure.
TEST_F(ChatFolder, QuittingWhileALargeLogLoadsIsClean)
{
    // Large enough that every load reads side by side on the reader's threads.
    write(QStringLiteral("chat.txt"), mixedLog(5, 3 * 1024 * 1024, 1000));
    for (int run = 0; run < 4; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DOVRIN_TEST_QUIT_WHILE_LOADING"), folder);
        child.setProcessEnvironment(env);
        // Re-runs this same executable, filtered to the child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ChatReaderAtQuit.ChildStartsLoadsAndQuits")});
        // -1 means no timeout, so a child that hangs at exit hangs this test too.
        ASSERT_TRUE(child.waitForFinished(-1));
        const std::string said = child.readAllStandardError().toStdString();
        // NormalExit rules out a crash. Exit code 0 rules out both the atexit check's code 3 and a
        // failed test in the child.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(child.exitCode(), 0) << said;
    }
}

TEST_F(ChatFolder, EntriesOutliveTheirLoadAndCompareAsText)
{
    // Long enough that the reader splits it, with an entry that runs across the ranges.
    QByteArray log;
    for (int i = 0; i < 200; ++i)
        log += "[1/2/21, 9:05] Bo: message " + QByteArray::number(i) + " \xF0\x9F\x98\x80\n";
    // One entry of 300 continuation lines which, at six threads, runs across the reader's ranges.
    log += "[1/2/21, 9:06] Ann: long\n" + QByteArray("go on\n").repeated(300);
    log += "[1/2/21, 9:07] Bo: last";
    write(QStringLiteral("chat.txt"), log);
    const QStringList expected = referenceEntries(log);
    ReaderTuning tuning;
    tuning.maxThreads = 6;
    tuning.minBytesPerThread = 1;

    // Declared outside the block so it outlives r. Reading it after r is gone shows the entries do
    // not depend on their LoadResult.
    ChatLines kept;
    {
        const LoadResult r = _processFilesInBackground(folder, tuning);
        ASSERT_TRUE(r.success) << r.error.toStdString();
        kept = r.chatLines;
    }
    ASSERT_EQ(kept.size(), expected.size());
    // Checked four ways: equality with a ChatLines built from a QStringList, conversion back to
    // QStringList, iteration as QStringView, and inequality after changes.
    EXPECT_EQ(kept, ChatLines(expected));
    EXPECT_EQ(kept.toStringList(), expected);
    qsizetype i = 0;
    for (const QStringView entry : kept)
        EXPECT_EQ(entry, expected[i++]);
    EXPECT_EQ(i, expected.size());
    // A list missing only its first entry must compare unequal.
    EXPECT_FALSE(kept == ChatLines(expected.mid(1)));
    QStringList changed = expected;
    // Indices 0 to 199 are the single-line messages and 200 is the long entry, so 201 is the final
    // entry. A one-character change there must break equality.
    changed[201] += u'!';
    EXPECT_FALSE(kept == ChatLines(changed));
}

} // namespace

namespace {

// Valid UTF-8 of every length, then often one byte changed, dropped or added at an edge
// of the ranges: the loader must accept exactly what a strict decoder accepts, and decode
// it to the same text.
TEST(Utf8Decoding, AgreesWithAStrictDecoderOnDamagedText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Byte values used for corruption. The length is given explicitly because the literal contains
    // a NUL byte.
    const QByteArray edges("\x00\x7F\x80\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF"
                           "\x8E\x8F\xA0\x9F\x90\xAA\xAE\xBB",
                           28);
    // Inclusive code point ranges to draw from. The first five span the valid scalar values,
    // leaving out the surrogate block. The narrow ones make the direction marks, U+FEFF and a few
    // range ends come up often.
    const char32_t ranges[][2] = {{0x20, 0x7E},       {0x80, 0x7FF},     {0x800, 0xD7FF},  {0xE000, 0xFFFF},
                                  {0x10000, 0x10FFFF}, {0x200E, 0x200F},  {0x202A, 0x202E}, {0xFEFF, 0xFEFF},
                                  {0xD7FF, 0xD7FF},   {0xFFFD, 0xFFFF}};
    // Truncate is given explicitly. The file is closed when f leaves the lambda, before the load
    // reads it.
    auto writeLog = [&](const QByteArray& bytes) {
        QFile f(dir.filePath(QStringLiteral("chat.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    QRandomGenerator rng(7);
    QByteArray batch;
    QStringList expectedEntries;
    int invalid = 0;
    for (int round = 0; round < 1200; ++round) {
        QString text;
        // Between 1 and 24 code points per line.
        const int n = 1 + rng.bounded(24);
        for (int i = 0; i < n; ++i) {
            const auto& range = ranges[rng.bounded(int(std::size(ranges)))];
            // bounded(n) excludes n, so the +1 makes the upper end inclusive. For {0x200E, 0x200F}
            // this is 0x200E + bounded(2).
            const char32_t c = range[0] + char32_t(rng.bounded(quint32(range[1] - range[0] + 1)));
            // Code points above U+FFFF are appended as a surrogate pair, so text stays valid
            // UTF-16.
            if (QChar::requiresSurrogates(c)) {
                text += QChar(QChar::highSurrogate(c));
                text += QChar(QChar::lowSurrogate(c));
            } else {
                text += QChar(char16_t(c));  // fromUcs4 would drop a leading U+FEFF
            }
        }
        QByteArray body = text.toUtf8();
        // One line in four stays intact. The others get one byte from edges replacing a byte, one
        // byte removed, or one byte from edges inserted, each at a random position.
        switch (rng.bounded(4)) {
        case 0:
            break;
        case 1:
            body[rng.bounded(int(body.size()))] = edges[rng.bounded(int(edges.size()))];
            break;
        case 2:
            body.remove(rng.bounded(int(body.size())), 1);
            break;
        default:
            body.insert(rng.bounded(int(body.size()) + 1), edges[rng.bounded(int(edges.size()))]);
            break;
        }
        // Keeps each test line a single physical line, whatever bytes were drawn.
        body.replace('\n', 'n');
        const QByteArray line = "[1/2/21, 9:05] Bo: " + body;

        // Stateless: a sequence cut by the end of the input is an error, not pending state.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString expected = strict.decode(line);
        // Valid lines are collected with their marks removed, because the reader removes them too.
        if (!strict.hasError()) {
            // Valid lines are checked together below, one entry each.
            batch += line + '\n';
            for (char16_t mark : {u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E'})
                expected.remove(QChar(mark));
            expectedEntries.append(expected);
            continue;
        }
        // Each invalid line is loaded on its own, so its failure cannot come from another line.
        writeLog(line);
        const LoadResult r = _processFilesInBackground(dir.path());
        // The body is printed as hex so a failing case can be rebuilt.
        ASSERT_FALSE(r.success) << body.toHex().toStdString();
        ++invalid;
    }
    // All valid lines are loaded together as one log and must match one entry per line, in order.
    writeLog(batch);
    const LoadResult r = _processFilesInBackground(dir.path());
    ASSERT_TRUE(r.success) << r.error.toStdString();
    ASSERT_EQ(r.chatLines.size(), expectedEntries.size());
    for (qsizetype i = 0; i < expectedEntries.size(); ++i)
        ASSERT_EQ(r.chatLines[i], expectedEntries[i]) << "entry " << i;
    const qsizetype valid = expectedEntries.size();
    // Both counts above 250 show the random mix tested both sides of the decoder.
    EXPECT_GT(valid, 250);
    EXPECT_GT(invalid, 250);
}

} // namespace
