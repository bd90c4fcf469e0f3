// The library stays whole whatever stops a step part-way: a kill at any moment of an
// import or a deletion (in a real child process), a full disk while the index is
// written, a read-only library, two imports in one millisecond, a damaged index and
// the leftovers of interrupted steps.
#include "library/archive_checks.h"
#include "library/archive_import.h"
#include "library/library_staging.h"
#include "library/positional_index.h"
#include "support/zip_builder.h"
#include "unit/library_test_support.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;
using dovrin::testing::ZipBuilder;

namespace {

using Files = std::map<QString, QByteArray>;  // relative path -> content

// The folder value of the chat that is seeded before every step.
const char* const kOld = "1600000000000";

// Maps each file under folder, including hidden and system files in sub-folders, from its relative
// path to its bytes, so that two chat folders can be compared as wholes.
Files filesBelow(const QString& folder)
{
    Files out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = readAll(path);
    }
    return out;
}

// How a child ended: killed on a crash exit, its exit code, the count from its "steps" line, and
// its last other output line. steps stays -1 when no count was printed.
struct ChildRun {
    bool killed = false;
    int exitCode = -1;
    long steps = -1;
    QString outcome;
};

class RecoveryTest : public dovrin::testing::LibraryFixture {
protected:
    // The chat that is in the library before every step: a log and media, one sub-folder.
    Files oldChat() const
    {
        Files f;
        f[QStringLiteral("chat.txt")] = "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: Hey\n";
        // Five images of distinct sizes and seeds, plus two files in a Media sub-folder, so a
        // restored chat must bring back nested files too.
        for (int i = 1; i <= 5; ++i)
            f[QStringLiteral("IMG-000%1.jpg").arg(i)] = ZipBuilder::randomBytes(3000 + i, i);
        f[QStringLiteral("Media/VID-0001.mp4")] = ZipBuilder::randomBytes(9000, 9);
        f[QStringLiteral("Media/AUD-0001.opus")] = ZipBuilder::randomBytes(700, 10);
        return f;
    }

    void seedOld()
    {
        // Clearing the chats folder first removes anything a previous killed child left behind.
        QDir(chatsDir()).removeRecursively();
        ASSERT_TRUE(writeAll(indexFile(), QByteArray(R"({"chatMap":[{"name":"Ben & Anna","folder":")") + kOld
                                              + R"(","date":"2020-09-13","time":"14:26:40"}]})"));
        for (const auto& [path, bytes] : oldChat())
            ASSERT_TRUE(writeAll(chatDir(QString::fromLatin1(kOld)) + QLatin1Char('/') + path, bytes));
    }

    // An archive of eight entries, a folder among them.
    Files newChat() const
    {
        Files f;
        // Seven files here. Together with the Media/ folder entry that newArchive adds, the
        // archive holds eight entries.
        f[QStringLiteral("WhatsApp Chat with Cleo.txt")] = "1/1/24, 9:00 - Cleo: a\n1/1/24, 9:01 - Dan: b\n";
        for (int i = 1; i <= 5; ++i)
            f[QStringLiteral("PHOTO-%1.jpg").arg(i)] = ZipBuilder::randomBytes(20'000 + i, 20 + i);
        f[QStringLiteral("Media/VID-0002.mp4")] = ZipBuilder::randomBytes(40'000, 31);
        return f;
    }

    QString newArchive()
    {
        ZipBuilder zip;
        bool folder = false;
        for (const auto& [path, bytes] : newChat()) {
            // std::exchange adds the Media/ folder entry only once, just before the first file
            // inside it.
            if (path.startsWith(QLatin1String("Media/")) && !std::exchange(folder, true))
                zip.folder(QStringLiteral("Media/"));
            zip.file(path, bytes);
        }
        const QString path = engine.root.path() + QStringLiteral("/picked/chat.zip");
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(zip.write(path)) << ZipBuilder::lastError().toStdString();
        return path;
    }

    // Runs the step program with a mode, the engine root and an argument. Each KEY=VALUE string is
    // split at its first '=', so a value may itself contain '='.
    ChildRun runChild(const QString& mode, const QString& what, const QStringList& env = {})
    {
        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        child.setProcessEnvironment(e);
        // The child's error output is passed straight through, while its standard output is kept
        // for parsing.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(DOVRIN_LIBRARY_STEP_CHILD), {mode, engine.root.path(), what});
        EXPECT_TRUE(child.waitForStarted(60'000));
        EXPECT_TRUE(child.waitForFinished(300'000));
        ChildRun run;
        run.killed = child.exitStatus() == QProcess::CrashExit;
        run.exitCode = child.exitCode();
        // A line that begins "steps " gives the count of file system steps the child saw. Any
        // other line overwrites the outcome, so the last one wins, for example "imported …" or
        // "alert …".
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("steps ")))
                run.steps = line.mid(6).toLong();
            else
                run.outcome = line;
        }
        return run;
    }

    // A restart: a new library loads what is on disk and counts it. Every folder in the
    // library is then an entry's, every entry's folder whole, and the figure what the
    // disk holds. Answers the folders of the entries.
    QStringList restartAndCheck(const std::map<QString, Files>& wholeChats)
    {
        // A fresh ChatLibrary loads the disk state and computes sizes, as a new start would.
        library = ChatLibrary::create();
        EXPECT_TRUE(load());
        EXPECT_TRUE(QCoro::waitFor(library->_calculateStorageSizes()));
        QStringList listed = folderValues();

        // Everything in the chats folder except the index must be a directory listed by an entry.
        // The bytes of their files are summed for comparison with totalBytes.
        const QFileInfoList there = QDir(chatsDir()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                   | QDir::NoDotAndDotDot);
        std::int64_t onDisk = 0;
        for (const QFileInfo& info : there) {
            if (info.fileName() == QLatin1String("chat_map.json"))
                continue;
            EXPECT_TRUE(info.isDir()) << "stray file " << info.fileName().toStdString();
            EXPECT_TRUE(listed.contains(info.fileName())) << "unlisted folder " << info.fileName().toStdString();
            for (const auto& [path, bytes] : filesBelow(info.filePath()))
                onDisk += bytes.size();
        }
        for (const QString& folder : listed) {
            const auto whole = wholeChats.find(folder);
            // A listed folder not named in wholeChats must hold exactly the new archive's files,
            // so an imported chat is either fully there or not listed.
            const Files& expected = whole != wholeChats.end() ? whole->second : newChat();
            EXPECT_TRUE(filesBelow(chatDir(folder)) == expected) << "chat " << folder.toStdString() << " is not whole";
        }
        EXPECT_EQ(library->totalBytes(), onDisk);
        return listed;
    }
};

TEST_F(RecoveryTest, AnImportKilledAtAnyMomentLeavesTheLibraryWholeAfterARestart)
{
    const QString zip = newArchive();
    const std::map<QString, Files> whole{{QString::fromLatin1(kOld), oldChat()}};
    seedOld();
    // An unkilled run sets the baseline: the import succeeds and reports how many steps it takes.
    const ChildRun plain = runChild(QStringLiteral("import"), zip);
    ASSERT_FALSE(plain.killed);
    ASSERT_TRUE(plain.outcome.startsWith(QLatin1String("imported "))) << plain.outcome.toStdString();
    // A zero count means the child cannot count its calls, so there are no kill points to test.
    if (plain.steps == 0)
        GTEST_SKIP() << "the child cannot see the file system calls on this platform";
    // After the plain import the library lists two chats, the old one and the new one.
    EXPECT_EQ(restartAndCheck(whole).size(), 2);

    // Inside the extraction at each entry, then before every change the import makes.
    QStringList moments;
    // Kill points at archive entries 1 through 8, one for each of the eight entries including the
    // folder, then one at every counted step.
    for (std::size_t entry = 1; entry <= newChat().size() + 1; ++entry)
        moments << QStringLiteral("DOVRIN_KILL_AT_ENTRY=%1").arg(entry);
    for (long s = 1; s <= plain.steps; ++s)
        moments << QStringLiteral("DOVRIN_KILL_AT_STEP=%1").arg(s);
    for (const QString& moment : moments) {
        SCOPED_TRACE(moment.toStdString());
        seedOld();
        const ChildRun run = runChild(QStringLiteral("import"), zip, {moment});
        // Each child must die at its kill point. After the restart the old chat is still listed
        // and whole, and the new one appears only if it is whole.
        ASSERT_TRUE(run.killed) << run.outcome.toStdString();
        const QStringList listed = restartAndCheck(whole);
        EXPECT_TRUE(listed.contains(QString::fromLatin1(kOld)));
    }
}

TEST_F(RecoveryTest, ADeletionKilledAtAnyMomentLeavesTheChatWholeOrGoneAfterARestart)
{
    const std::map<QString, Files> whole{{QString::fromLatin1(kOld), oldChat()}};
    struct Way {
        const char* mode;
        const char* what;
    };
    // The home window's deletion by folder, and the pages' by position.
    for (const Way& way : {Way{"delete", kOld}, Way{"delete-at", "0"}}) {
        SCOPED_TRACE(way.mode);
        seedOld();
        const ChildRun plain = runChild(QString::fromLatin1(way.mode), QString::fromLatin1(way.what));
        ASSERT_FALSE(plain.killed);
        if (plain.steps == 0)
            GTEST_SKIP() << "the child cannot see the file system calls on this platform";
        // More than two counted steps means there are kill points between a deletion's first
        // change and its last.
        ASSERT_GT(plain.steps, 2) << plain.outcome.toStdString();
        // An unkilled deletion leaves no listed chats.
        EXPECT_TRUE(restartAndCheck(whole).isEmpty());
        for (long s = 1; s <= plain.steps; ++s) {
            SCOPED_TRACE(s);
            seedOld();
            const ChildRun run = runChild(QString::fromLatin1(way.mode), QString::fromLatin1(way.what),
                                          {QStringLiteral("DOVRIN_KILL_AT_STEP=%1").arg(s)});
            ASSERT_TRUE(run.killed) << run.outcome.toStdString();
            // After each kill, restartAndCheck requires the old chat to be whole if listed and no
            // unlisted folder to remain.
            restartAndCheck(whole);
        }
    }
}

TEST_F(RecoveryTest, AFullDiskWhileTheIndexIsWrittenKeepsTheOldIndexAndUndoesTheImport)
{
    // A long name makes the index the largest file, so only its rewrite meets the limit.
    QDir(chatsDir()).removeRecursively();
    const QByteArray before = QByteArray(R"({"chatMap":[{"name":")") + QByteArray(2000, 'n') + R"(","folder":")" + kOld
                              + R"(","date":"2020-09-13","time":"14:26:40"}]})";
    ASSERT_TRUE(writeAll(indexFile(), before));
    ASSERT_TRUE(writeAll(chatDir(QString::fromLatin1(kOld)) + QStringLiteral("/chat.txt"), "1/1/24, 9:00 - Ann: a\n"));
    const QString zip = engine.root.path() + QStringLiteral("/picked/small.zip");
    QDir().mkpath(QFileInfo(zip).absolutePath());
    ASSERT_TRUE(ZipBuilder().file(QStringLiteral("chat.txt"), "1/1/24, 9:00 - Cleo: a\n").write(zip));

    // The per-file limit is the old index's size plus 40 bytes. That is enough for the small chat
    // log but too small for the index once it gains an entry.
    const ChildRun run = runChild(QStringLiteral("import"), zip,
                                  {QStringLiteral("DOVRIN_FILE_SIZE_LIMIT=%1").arg(before.size() + 40)});
    ASSERT_FALSE(run.killed);
    // The import reports the extraction failure. The index keeps its old bytes, and the chats
    // folder holds only the old folder and the index, so the new chat was removed.
    EXPECT_EQ(run.outcome, QStringLiteral("alert ") + QString::fromUtf16(kExtractionFailedMessage));
    EXPECT_EQ(readAll(indexFile()), before);
    EXPECT_EQ(QDir(chatsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QString::fromLatin1(kOld), QStringLiteral("chat_map.json")}));
}

TEST_F(RecoveryTest, InAReadOnlyLibraryImportAndDeletionSayTheyFailedAndChangeNothing)
{
    seedOld();
    const QString zip = newArchive();
    const QByteArray before = readAll(indexFile());
    // The child runs unprivileged, so it can pass through to the read-only library.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                      | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // The root is opened for others to pass through, and the chats folder is then left without
    // write permission for anyone.
    ASSERT_TRUE(QFile::setPermissions(engine.root.path(), open));
    ASSERT_TRUE(QFile::setPermissions(chatsDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QStringList nobody{QStringLiteral("DOVRIN_AS_NOBODY=1")};
    const ChildRun imported = runChild(QStringLiteral("import"), zip, nobody);
    const ChildRun deleted = runChild(QStringLiteral("delete"), QString::fromLatin1(kOld), nobody);
    const ChildRun deletedAt = runChild(QStringLiteral("delete-at"), QStringLiteral("0"), nobody);
    // Write permission is restored before the checks, so the fixture can clean up.
    QFile::setPermissions(chatsDir(), open);

    // Each way reports failure in its own form: the import as an alert, the deletion by folder as
    // "failed", and the deletion by position as its FolderNotRemoved status number.
    EXPECT_EQ(imported.outcome, QStringLiteral("alert ") + QString::fromUtf16(kLibraryNotWritableMessage));
    EXPECT_EQ(deleted.outcome, QStringLiteral("failed"));
    EXPECT_EQ(deletedAt.outcome,
              QStringLiteral("status %1").arg(int(PositionDeletion::Status::FolderNotRemoved)));
    EXPECT_EQ(readAll(indexFile()), before);
    EXPECT_TRUE(filesBelow(chatDir(QString::fromLatin1(kOld))) == oldChat());
}

TEST_F(RecoveryTest, TwoImportsInTheSameMillisecondClaimTwoFolders)
{
    ASSERT_TRUE(QDir().mkpath(chatsDir()));
    // A folder that is there, and a staging folder of an import under way, are passed over.
    ASSERT_TRUE(QDir().mkpath(chatDir(QStringLiteral("1700000000000"))));
    ASSERT_TRUE(QDir().mkpath(chatDir(QStringLiteral("1700000000001.importing"))));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // Each round uses its own millisecond, a thousand apart from the others, so no round meets
        // another round's folders.
        const std::int64_t millis = 1700000000000 + 1000 * (round + 1);
        // The latch releases both threads together, so their claims race for the same name.
        std::latch start(2);
        std::optional<ClaimedFolder> a;
        std::optional<ClaimedFolder> b;
        std::thread ta([&] {
            start.arrive_and_wait();
            a = claimChatFolderBlocking(chatsDir(), millis);
        });
        std::thread tb([&] {
            start.arrive_and_wait();
            b = claimChatFolderBlocking(chatsDir(), millis);
        });
        ta.join();
        tb.join();
        ASSERT_TRUE(a && b);
        // Both claims succeed with different names, and each gets its own staging directory.
        EXPECT_NE(a->name, b->name);
        EXPECT_TRUE(QFileInfo(a->stagingPath).isDir());
        EXPECT_TRUE(QFileInfo(b->stagingPath).isDir());
    }
    // Claiming at 1700000000000 passes over that existing folder and the staging folder of
    // 1700000000001, so the first free name is 1700000000002.
    const auto first = claimChatFolderBlocking(chatsDir(), 1700000000000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, QStringLiteral("1700000000002"));
}

TEST_F(RecoveryTest, ADamagedIndexIsKeptTheChatsOnDiskComeBackAndTheUserIsToldOnce)
{
    // The index breaks off inside a folder value, so it cannot be parsed.
    const QByteArray damaged = R"({"chatMap":[{"name":"Ben & Anna","folder":"17)";
    ASSERT_TRUE(writeAll(indexFile(), damaged));
    // Three chat folders to recover: two with logs and one holding only an image.
    ASSERT_TRUE(writeAll(chatDir(QStringLiteral("1700000000000")) + QStringLiteral("/chat.txt"),
                         "1/1/24, 9:00 - Anna: a\n1/1/24, 9:01 - Ben: b\n"));
    ASSERT_TRUE(writeAll(chatDir(QStringLiteral("1600000000000")) + QStringLiteral("/chat.txt"), "1/1/24, 9:00 - Cleo: a\n"));
    ASSERT_TRUE(writeAll(chatDir(QStringLiteral("1650000000000")) + QStringLiteral("/IMG-0001.jpg"), "jpeg"));
    // What lies outside the library stays as it is.
    ASSERT_TRUE(writeAll(engine.documents() + QStringLiteral("/keep.txt"), "mine"));
    ASSERT_TRUE(writeAll(engine.documents() + QStringLiteral("/incognito/chat.txt"), "1/1/24, 9:00 - Eve: a\n"));

    // The load succeeds even though its index is damaged.
    ASSERT_TRUE(load());
    const auto told = library->takeIndexNotice();
    ASSERT_TRUE(told);
    EXPECT_FALSE(library->takeIndexNotice()) << "told once";
    const QStringList kept = QDir(chatsDir()).entryList({QStringLiteral("chat_map.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(chatsDir() + QLatin1Char('/') + kept[0]), damaged);
    // The notice gives the full path of the kept copy.
    EXPECT_EQ(*told, QStringLiteral("The list of chats was damaged, so it was rebuilt from the chats still on disk. "
                                    "The damaged list was kept as ")
                         + chatsDir() + QLatin1Char('/') + kept[0] + QLatin1Char('.'));

    // Oldest first, named by their logs (by their folders without one), dated by their names.
    EXPECT_EQ(folderValues(), (QStringList{QStringLiteral("1600000000000"), QStringLiteral("1650000000000"),
                                           QStringLiteral("1700000000000")}));
    const ChatMapEntry newest = ChatMapEntry::fromJson(library->chatEntries().back());
    EXPECT_EQ(newest.name, QStringLiteral("Ben & Anna"));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000000);
    // A rebuilt entry takes its date and time from its folder name read as milliseconds since the
    // epoch, formatted in the C locale.
    EXPECT_EQ(newest.date, QLocale::c().toString(at, QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(newest.time, QLocale::c().toString(at, QStringLiteral("HH:mm:ss")));
    EXPECT_EQ(ChatMapEntry::fromJson(library->chatEntries().front()).name, QStringLiteral("Cleo"));
    EXPECT_EQ(ChatMapEntry::fromJson(library->chatEntries()[1]).name, QStringLiteral("1650000000000"));
    // The rebuilt list is written back in exactly the form encodeChatMap gives.
    EXPECT_EQ(readAll(indexFile()), encodeChatMap(library->chatEntries()));
    // As with any load that has no remembered folder, the last entry becomes the selection.
    EXPECT_EQ(library->selectedChatFolder(), QStringLiteral("1700000000000"));

    EXPECT_EQ(readAll(engine.documents() + QStringLiteral("/keep.txt")), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo::exists(engine.documents() + QStringLiteral("/incognito/chat.txt")));
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1650000000000")) + QStringLiteral("/IMG-0001.jpg")));

    // The next start finds a sound index and has nothing to tell.
    library = ChatLibrary::create();
    ASSERT_TRUE(load());
    EXPECT_FALSE(library->takeIndexNotice());
    EXPECT_EQ(folderValues().size(), 3);
}

TEST_F(RecoveryTest, ALoadTidiesWhatInterruptedStepsLeftAndNothingElse)
{
    // The entries name folder 1, which exists on disk only as 1.deleting; x/2, whose chat folder
    // is 2; and 3.importing as it stands.
    const QByteArray index = R"({"chatMap":[{"name":"A","folder":"1"},{"name":"B","folder":"x/2"},)"
                             R"({"name":"C","folder":"3.importing"}]})";
    ASSERT_TRUE(writeAll(indexFile(), index));
    struct Leftover {
        const char* path;
        bool stays;
        const char* endsAs;  // where it is afterwards, when it stays
    };
    const Leftover leftovers[] = {
        {"chat_map.json.writing-k3j4h5", false, nullptr},  // a rewrite killed before its rename
        {"chat_map.json.Ab12Cd", false, nullptr},          // the same, by an earlier version
        {"chat_map.json.damaged-1700000000000", true, "chat_map.json.damaged-1700000000000"},
        {"9.importing/IMG.jpg", false, nullptr},  // an import killed before its entry was written
        {"8.deleting/IMG.jpg", false, nullptr},   // a deletion killed after the index was rewritten
        {"2.importing/chat.txt", true, "2/chat.txt"},  // its entry was written: it is finished
        {"3.importing/chat.txt", true, "3.importing/chat.txt"},  // an entry names it as it is
        {"notes/plan.txt", true, "notes/plan.txt"},  // not the program's: left alone
    };
    // Each leftover is written as a file, which also makes the folders in its path.
    for (const auto& l : leftovers)
        ASSERT_TRUE(writeAll(chatsDir() + QLatin1Char('/') + QLatin1String(l.path), "bytes"));
    // A deletion killed before the index changed: the chat goes back.
    ASSERT_TRUE(writeAll(chatDir(QStringLiteral("1.deleting")) + QStringLiteral("/chat.txt"), "whole"));

    ASSERT_TRUE(load());
    for (const auto& l : leftovers) {
        SCOPED_TRACE(l.path);
        // A leftover is still at its own path only when it stays and is not moved, so 2.importing
        // must be gone after the rename to 2.
        EXPECT_EQ(QFileInfo::exists(chatsDir() + QLatin1Char('/') + QLatin1String(l.path)),
                  l.stays && !std::strcmp(l.path, l.endsAs));
        if (l.stays) {
            EXPECT_TRUE(QFileInfo::exists(chatsDir() + QLatin1Char('/') + QLatin1String(l.endsAs)));
        }
    }
    // 1.deleting goes back to 1 because an entry still lists folder 1. 9.importing is removed
    // because no entry names 9.
    EXPECT_EQ(readAll(chatDir(QStringLiteral("1")) + QStringLiteral("/chat.txt")), QByteArray("whole"));
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("1.deleting"))));
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("9.importing"))));
    // Tidying changes only folders and files. The index bytes stay exactly as written.
    EXPECT_EQ(readAll(indexFile()), index);
}

} // namespace
