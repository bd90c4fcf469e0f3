// The checks applied to a picked archive and to what it unpacked, the chat title and
// the alert texts, over real files.
#include "library/archive_checks.h"
#include "library/archive_import.h"
#include "unit/library_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::writeAll;

namespace {

// Fixture that gives each test a fresh temporary directory. Every file and chat folder made
// through it is removed when the test ends, so no case sees another test's files.
class ArchiveChecksTest : public ::testing::Test {
protected:
    // Writes the bytes to a file of that name directly under the temporary directory and returns
    // its path. A failed write is reported, but the path is still returned, so the check that
    // follows fails on its own terms.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(writeAll(path, bytes));
        return path;
    }
    // A chat folder holding the given files.
    QString chat(std::initializer_list<std::pair<const char*, QByteArray>> files)
    {
        // The counter gives each call a new folder name (chat1, chat2, …). A loop over cases
        // therefore builds a separate folder per case instead of adding files to an earlier one.
        const QString folder = tmp.path() + QStringLiteral("/chat") + QString::number(++folders);
        EXPECT_TRUE(QDir().mkpath(folder));
        // Names may contain a slash, as in "Media/chat.txt" below. Only the top folder is made
        // here, so those cases rely on writeAll creating the subfolder.
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(writeAll(folder + QLatin1Char('/') + QString::fromUtf8(name), bytes));
        return folder;
    }

    // Must outlive every path handed out; its destruction removes the whole tree.
    QTemporaryDir tmp;
    // Starts at zero in every test, since each test gets a new fixture object.
    int folders = 0;
};

} // namespace

// A name ending in .zip, in any case, is accepted without reading the file. Otherwise the file
// must be at least four bytes long and start with P and K. "PKzz" passes, while the three-byte
// "PK\x03" and a signature at offset one fail.
TEST_F(ArchiveChecksTest, AcceptRuleTakesAZipNameOrElseTheSignature)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"Chat.ZIP", "not a zip at all", true},   // by name, never opened
        {"export", "PK\x03\x04rest", true},       // by signature
        {"export.bin", "PKzz", true},             // only the first two bytes count
        {"short", "PK\x03", false},               // below 4 bytes
        {"notes.pdf", "%PDF-1.7 ...", false},
        {"empty", "", false},
        {"pk-late", "xPK\x03\x04", false},
    };
    for (const auto& c : cases) {
        const QString path = file(QString::fromUtf8(c.name), c.bytes);
        // waitFor runs the coroutine to completion here, and streaming the name lets a failing row
        // identify itself.
        EXPECT_EQ(QCoro::waitFor(_acceptsArchive(path, QString::fromUtf8(c.name))), c.accepted) << c.name;
    }
    // The signature check answers false, rather than failing, for a missing path or a directory.
    EXPECT_FALSE(QCoro::waitFor(_isActualZipFile(tmp.path() + QStringLiteral("/missing"))));
    EXPECT_FALSE(QCoro::waitFor(_isActualZipFile(tmp.path())));  // a folder
    // The name rule wins even for a file that does not exist, so the name is tested before any
    // read.
    EXPECT_TRUE(QCoro::waitFor(_acceptsArchive(tmp.path() + QStringLiteral("/gone.zip"), QStringLiteral("gone.zip"))));
}

// The title follows the last extension, compared without case. Archive extensions get their own
// upper-cased title, a few text-like types share the document title, and anything else is an
// invalid type. Every case gets the same message. "letter.docx" falls outside the document list,
// and "archive." has an empty extension.
TEST(ArchiveAlerts, NotAZipIsTitledByTheExtension)
{
    struct Case {
        const char* fileName;
        const char* title;
    };
    const Case cases[] = {
        {"backup.tar.gz", "GZ Files Not Supported"},
        {"chat.RAR", "RAR Files Not Supported"},
        {"chat.7z", "7Z Files Not Supported"},
        {"a.tar", "TAR Files Not Supported"},
        {"notes.pdf", "Document Files Not Supported"},
        {"Chat.TXT", "Document Files Not Supported"},
        {"letter.doc", "Document Files Not Supported"},
        {"letter.docx", "Invalid File Type"},
        {"README", "Invalid File Type"},
        {"gz", "GZ Files Not Supported"},  // no dot: the whole name is the extension
        {"archive.", "Invalid File Type"},
    };
    for (const auto& c : cases) {
        const AlertText alert = userFriendlyErrorAlert(QString::fromUtf8(c.fileName));
        EXPECT_EQ(alert.title, QString::fromUtf8(c.title)) << c.fileName;
        EXPECT_EQ(alert.message, QString::fromUtf16(kNotZipMessage));
    }
    // Pins fragments of the shared message, including its blank line and an arrow character, so
    // wording edits show up here.
    EXPECT_TRUE(QString::fromUtf16(kNotZipMessage)
                    .startsWith(QStringLiteral("Only ZIP files containing WhatsApp Chat Exports are supported.\n\nTo")));
    EXPECT_TRUE(QString::fromUtf16(kNotZipMessage).contains(QStringLiteral("(iOS) \u2192 Export chat\n3. Choose \"Include")));
    // errorAlert keeps a fixed title whatever message it carries.
    EXPECT_EQ(errorAlert(QStringLiteral("m")).title, QStringLiteral("Error"));
}

TEST(ShortName, KeepsTheBaseNameAndCutsBeyond28Characters)
{
    const QString n28 = QStringLiteral("IMG-20230312-WA0001-abcd.jpg");
    const QString n29 = QStringLiteral("IMG-20230312-WA0001-abcde.jpg");
    ASSERT_EQ(n28.size(), 28);
    ASSERT_EQ(n29.size(), 29);
    // 28 characters is the limit. n28 comes back unchanged, while n29 keeps 25 characters plus an
    // ellipsis, 26 in all.
    EXPECT_EQ(_shortName(n28), n28);
    EXPECT_EQ(_shortName(n29), QStringLiteral("IMG-20230312-WA0001-abcde\u2026"));
    // Only the part after the last slash counts, so a path ending in a slash yields an empty name.
    EXPECT_EQ(_shortName(QStringLiteral("Media/IMG-0001.jpg")), QStringLiteral("IMG-0001.jpg"));
    EXPECT_EQ(_shortName(QStringLiteral("a/b/") + n29), n29.left(25) + QChar(0x2026));
    EXPECT_EQ(_shortName(QStringLiteral("Media/")), QString());
    // A cut never splits a character outside the basic plane.
    const QString wide = QString(24, u'x') + QStringLiteral("\U0001F600") + QStringLiteral("yyyy");
    // wide is 30 UTF-16 units. A cut after 25 units would fall between the emoji's two surrogates
    // at indexes 24 and 25, so only the 24 x's are kept.
    EXPECT_EQ(_shortName(wide), QString(24, u'x') + QChar(0x2026));
}

TEST(StatusTexts, NameTheEntryAndTheRoundedPercentage)
{
    // Percentages round half up: 41.5 gives 42, 7.49 gives 7 and 99.5 gives 100. With no entry
    // name the text falls back to an ellipsis, and _percentStatusText drops the name it is given.
    EXPECT_EQ(_entryStatusText(QStringLiteral("Media/IMG-0001.jpg"), 41.5), QStringLiteral("Extracting IMG-0001.jpg \u2022 42%"));
    EXPECT_EQ(_entryStatusText(QString(), 7.49), QStringLiteral("Extracting\u2026 7%"));
    EXPECT_EQ(_percentStatusText(QStringLiteral("x.jpg"), 99.5), QStringLiteral("Extracting\u2026 100%"));
    // barValue divides by 100 and caps at 1.0, so 140 gives 1.0. Zero yields no value at all, and
    // percentText gives an empty string only for exactly zero, while 0.4 still reads "0%".
    EXPECT_EQ(ImportProgress::barValue(0), std::nullopt);
    EXPECT_EQ(ImportProgress::barValue(42), 0.42);
    EXPECT_EQ(ImportProgress::barValue(140), 1.0);
    EXPECT_EQ(ImportProgress::percentText(0), QString());
    EXPECT_EQ(ImportProgress::percentText(0.4), QStringLiteral("0%"));
    EXPECT_EQ(ImportProgress::percentText(62.5), QStringLiteral("63%"));
}

// The sender is the trimmed text between the date part, ending in "] " or " - ", and the first ":
// ". An empty date part still counts, and direction marks are dropped. "Re:" in a message stays in
// the message. There is no sender when the name or the message is empty, the bracket is unclosed,
// or no colon follows.
TEST(SenderName, ReadsTheSenderOfAnyLineShapedLikeAMessage)
{
    struct Case {
        const char* line;
        const char* sender;  // null: none
    };
    const Case cases[] = {
        {"[12/03/2023, 10:15:32] Anna: Hi", "Anna"},
        {"12/03/2023, 10:15 - Anna: Hi", "Anna"},
        {"\u200E[12/03/2023, 10:15:32] \u202AAnna Lee\u202C: photo", "Anna Lee"},
        {"[1/2/21, 9:05:07 AM] Bo: Re: the plan", "Bo"},
        {"  later - Ben :  a continuation that looks like one", "Ben"},
        {"[] Anna: empty date part", "Anna"},
        {" - Anna: empty date part", "Anna"},
        {"12/03/2023, 10:15 - Messages and calls are end-to-end encrypted. Tap to learn more.", nullptr},
        {"[12/03/2023, 10:15:32] Anna: \u200EMessages and calls are end-to-end encrypted: x", "Anna"},
        {"12/03/2023, 10:15 - Your security code with Anna: changed", "Your security code with Anna"},
        {"12/03/2023, 10:15 - ANNA created group \"Trip\"", nullptr},
        {"12/03/2023, 10:15 - : hello", nullptr},
        {"12/03/2023, 10:15 - Anna:", nullptr},
        {"[12/03/2023, 10:15:32 Anna: no bracket", nullptr},
        {"no separator: here", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto sender = _parseSenderName(QString::fromUtf8(c.line));
        if (c.sender) {
            ASSERT_TRUE(sender) << c.line;
            EXPECT_EQ(*sender, QString::fromUtf8(c.sender)) << c.line;
        } else {
            EXPECT_FALSE(sender) << c.line << " -> " << sender.value_or(QString()).toStdString();
        }
    }
    // A candidate sender holding the end-to-end notice, in any letter case, is rejected. The same
    // words after the colon, inside a message, are not.
    EXPECT_FALSE(_parseSenderName(QStringLiteral("1/1/24, 9:00 - Bob and MESSAGES AND CALLS ARE END-TO-END ENCRYPTED: x")));
}

// Senders are taken in order of first appearance and compared with case. The first two distinct
// ones are joined second & first, so Anna, Anna, Ben, Cleo gives "Ben & Anna". LF, CRLF and bare
// CR all end lines, and a leading byte-order mark is skipped. Any invalid UTF-8 anywhere in the
// file, even after both names, empties the title.
TEST_F(ArchiveChecksTest, TitleIsTheFirstTwoDistinctSendersOtherPartyFirst)
{
    const QByteArray kTwo = "1/1/24, 9:00 - Anna: a\n1/1/24, 9:01 - Ben: b\n";
    const QByteArray notice = "12/03/2023, 10:14 - Messages and calls are end-to-end encrypted. Tap to learn more.\n";
    struct Case {
        const char* label;
        QByteArray log;
        const char* title;
    };
    const Case cases[] = {
        {"two senders", notice + "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Anna: there\n"
                                 "12/03/2023, 10:17 - Ben: Hello\n12/03/2023, 10:18 - Cleo: late\n",
         "Ben & Anna"},
        {"one sender", "[12/03/2023, 10:15:32] Anna: Hi\n[12/03/2023, 10:16:00] Anna: again", "Anna"},
        {"case makes two", "[12/03/2023, 10:15:32] Anna: Hi\r\n[12/03/2023, 10:16:00] anna: hi\r\n", "anna & Anna"},
        {"CR line ends", "1/1/24, 9:00 - Anna: a\r1/1/24, 9:01 - Ben: b\r", "Ben & Anna"},
        {"byte-order mark", "\xEF\xBB\xBF[1/1/24, 9:00:00] Anna: a\n", "Anna"},
        {"no senders", notice + "hello\n", ""},
        {"empty log", "", ""},
        {"invalid UTF-8 after the names", "1/1/24, 9:00 - Anna: a\n1/1/24, 9:01 - Ben: b\nbad \xC3\x28 byte\n", ""},
        {"cut inside a character", "1/1/24, 9:00 - Anna: a\n\xE2\x82", ""},
        {"overlong two-byte form", kTwo + "\xC0\xAF\n", ""},
        {"overlong three-byte form", kTwo + "\xE0\x9F\xBF\n", ""},
        {"overlong four-byte form", kTwo + "\xF0\x8F\xBF\xBF\n", ""},
        {"a surrogate", kTwo + "\xED\xA0\x80\n", ""},
        {"past U+10FFFF", kTwo + "\xF4\x90\x80\x80\n", ""},
        {"a byte UTF-8 never uses", kTwo + "\xF5\x80\x80\x80\n", ""},
        {"a stray continuation byte", kTwo + "ok \x80\n", ""},
        {"the edges of what is allowed",
         kTwo + "\xC2\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF\n", "Ben & Anna"},
    };
    for (const auto& c : cases) {
        // The image beside the log shows that other top-level files do not affect the title.
        const QString folder = chat({{"WhatsApp Chat with Anna.txt", c.log}, {"IMG-0001.jpg", "jpeg"}});
        EXPECT_EQ(QCoro::waitFor(_extractStringsFromFile(folder)), QString::fromUtf8(c.title)) << c.label;
    }
}

// Only a top-level file whose name ends in lower-case .txt is read. A missing folder also yields
// an empty title instead of an error.
TEST_F(ArchiveChecksTest, TitleReadsOnlyATopLevelLogEndingInLowerCaseTxt)
{
    EXPECT_EQ(QCoro::waitFor(_extractStringsFromFile(chat({{"Chat.TXT", "1/1/24, 9:00 - Anna: a\n"}}))), QString());
    EXPECT_EQ(QCoro::waitFor(_extractStringsFromFile(chat({{"Media/chat.txt", "1/1/24, 9:00 - Anna: a\n"}}))),
              QString());
    EXPECT_EQ(QCoro::waitFor(_extractStringsFromFile(tmp.path() + QStringLiteral("/missing"))), QString());
}

TEST_F(ArchiveChecksTest, LongLogIsReadAcrossChunks)
{
    QByteArray log;
    // 3 << 20 is 3,145,728 bytes. Ben's line comes only at the end, so the second name is found
    // only after several reads, with a two-byte ü on every line.
    while (log.size() < (3 << 20))
        log += "1/1/24, 9:00 - Anna: a line of chat text that repeats to fill the log ü\r\n";
    log += "1/1/24, 9:01 - Ben: finally\r\n";
    EXPECT_EQ(QCoro::waitFor(_extractStringsFromFile(chat({{"chat.txt", log}}))), QStringLiteral("Ben & Anna"));
}

TEST_F(ArchiveChecksTest, LogIsCheckedToItsEndAfterTheNamesAreFound)
{
    // The names come first; what follows, megabytes of it, is only checked, and a
    // character may span the reads it is checked in.
    QByteArray log = "1/1/24, 9:00 - Anna: a\n1/1/24, 9:01 - Ben: b\n";
    const QByteArray line = "1/1/24, 9:02 - Anna: text with 🙂 and ü in it\n";
    // Padding to 7 bytes past 3 MiB puts each tail into a fourth read. Each filler line carries a
    // four-byte emoji and a two-byte ü.
    while (log.size() < (3 << 20) + 7)
        log += line;
    struct Case {
        const char* label;
        QByteArray tail;
        const char* title;
    };
    const Case cases[] = {
        {"valid to the end", "the end\n", "Ben & Anna"},
        {"a bad byte far after the names", "bad \xFF\n", ""},
        {"a surrogate far after the names", "\xED\xB0\x80\n", ""},
        {"cut inside a character at the end", "\xF0\x9F\x99", ""},
    };
    for (const auto& c : cases) {
        const QString folder = chat({{"chat.txt", log + c.tail}});
        EXPECT_EQ(QCoro::waitFor(_extractStringsFromFile(folder)), QString::fromUtf8(c.title)) << c.label;
    }
    // Every split of a four-byte character between two reads (of a mebibyte each).
    for (int before = 1; before < 4; ++before) {
        QByteArray split = "1/1/24, 9:00 - Anna: a\n1/1/24, 9:01 - Ben: b\n";
        // The filler stops `before` bytes short of 1 MiB. The emoji then starts at offset 2^20 −
        // before, leaving 1, 2 or 3 of its bytes in the first read.
        split += QByteArray((1 << 20) - split.size() - before, 'x');
        split += "🙂\n";
        EXPECT_EQ(QCoro::waitFor(_extractStringsFromFile(chat({{"chat.txt", split}}))), QStringLiteral("Ben & Anna"))
            << before << " bytes before the boundary";
    }
}

// This check, unlike the title, accepts a .txt ending in any case, and an empty log passes. It
// needs a top-level regular file with that ending: a log under Media or an empty folder fails.
TEST_F(ArchiveChecksTest, ContentCheckWantsATopLevelTxtFileInAnyCase)
{
    EXPECT_TRUE(QCoro::waitFor(_validateExtractedContent(chat({{"chat.txt", ""}}))));
    EXPECT_TRUE(QCoro::waitFor(_validateExtractedContent(chat({{"Chat.TXT", "x"}, {"a.jpg", "j"}}))));
    EXPECT_FALSE(QCoro::waitFor(_validateExtractedContent(chat({{"Media/chat.txt", "x"}, {"a.jpg", "j"}}))));
    EXPECT_FALSE(QCoro::waitFor(_validateExtractedContent(chat({}))));
    const QString withFolder = chat({});
    // Makes notes.txt a directory, so a matching name alone is not enough.
    ASSERT_TRUE(QDir().mkpath(withFolder + QStringLiteral("/notes.txt")));
    EXPECT_FALSE(QCoro::waitFor(_validateExtractedContent(withFolder)));
    // A folder that cannot be listed passes; the viewer reports what it finds.
    EXPECT_TRUE(QCoro::waitFor(_validateExtractedContent(tmp.path() + QStringLiteral("/missing"))));
}

TEST(ChatTitle, FallsBackToTheArchiveNameWithoutOneZipEnding)
{
    // A title that is not blank is used as is. Otherwise the archive name is used with one
    // trailing .zip, in any case, removed: "chat.zip.zip" loses only the last, ".zipx" is kept,
    // and spaces, a no-break space and a tab count as blank.
    EXPECT_EQ(_chatTitle(QStringLiteral("Ben & Anna"), QStringLiteral("x.zip")), QStringLiteral("Ben & Anna"));
    EXPECT_EQ(_chatTitle(QString(), QStringLiteral("WhatsApp Chat - Anna.ZIP")), QStringLiteral("WhatsApp Chat - Anna"));
    EXPECT_EQ(_chatTitle(QString(), QStringLiteral("chat.zip.zip")), QStringLiteral("chat.zip"));
    EXPECT_EQ(_chatTitle(QStringLiteral(" \u00A0\t"), QStringLiteral("export")), QStringLiteral("export"));
    EXPECT_EQ(_chatTitle(QString(), QStringLiteral("export.zipx")), QStringLiteral("export.zipx"));
}
