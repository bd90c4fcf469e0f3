// Importing real archives into the library with the real extractor: the steps, the
// progress texts, the entry written, and what every failure leaves behind.
#include "library/archive_import.h"
#include "support/zip_builder.h"
#include "library/incognito_folder.h"
#include "unit/library_test_support.h"

#include <QRegularExpression>

#include <stdexcept>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;
using dovrin::testing::ZipBuilder;

namespace {

// Log with one system line and two messages. Only the messages have a "Name:" after the dash, so
// Anna and Ben are the only senders; Ben's line names the attachment stored beside it.
const QByteArray kTwoSenders = "12/03/2023, 10:14 - Messages and calls are end-to-end encrypted. Tap to learn more.\n"
                               "12/03/2023, 10:15 - Anna: Hi\n"
                               "12/03/2023, 10:16 - Ben: IMG-0001.jpg (file attached)\n";

// Runs each import against the fixture's library and real folders. It records every status text
// and progress value, and it fakes the front end through `shown` and `dialogsShown`.
class ImportTest : public dovrin::testing::LibraryFixture {
protected:
    ImportTest()
    {
        // Keeps every status in the order it was emitted, so tests can check the first text, the
        // last text and the ones in between.
        progress.status.subscribe([this](const QString& s) { statuses << s; });
        // Kept as a list rather than only the last value, so a test can check that progress never
        // goes backwards.
        progress.progress.subscribe([this](double p) { percents.push_back(p); });
    }

    // Writes the archive under the test root's "picked" folder, outside the library. The parent
    // folder is created first, because the builder only writes the file.
    QString archive(const QString& name, const ZipBuilder& zip)
    {
        const QString path = engine.root.path() + QStringLiteral("/picked/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A write failure is reported with the builder's last error, but the path is still
        // returned, so the test goes on and fails at the import.
        EXPECT_TRUE(zip.write(path)) << ZipBuilder::lastError().toStdString();
        return path;
    }

    ImportHost host()
    {
        // The first callback answers whether the front end is still shown. The second counts each
        // time the progress dialog is put up, which tests compare with `progressDialogShown`.
        return {[this] { return shown; }, [this] { ++dialogsShown; }};
    }

    ImportOutcome import(const QString& path)
    {
        // Blocks on the import coroutine and passes the path's last component as the display name.
        return QCoro::waitFor(_importArchive(library, path, QFileInfo(path).fileName(), &progress, host()));
    }

    ImportOutcome pickAndImport(std::optional<QString> answer)
    {
        // Queues the fake dialog's answer; `std::nullopt` plays a cancelled pick.
        // `_pickAndImportZip` then asks for a file and imports the file it gets.
        engine.fileDialogs->answers.push_back(std::move(answer));
        return QCoro::waitFor(_pickAndImportZip(library, &progress, host()));
    }

    // Only folders count, without "." and "..", so files in the chats folder such as the index
    // never show up here.
    QStringList chatFolders() const { return QDir(chatsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // Shared by every import in a test, so statuses and percents add up across imports.
    ImportProgress progress;
    QStringList statuses;
    std::vector<double> percents;
    // Set to false to play a front end that went away while the import was running.
    bool shown = true;
    int dialogsShown = 0;
};

} // namespace

// The archive holds a chat log, a stored image, a folder entry and a nested video. This covers
// compressed entries, stored entries and directory entries in one import.
TEST_F(ImportTest, ArchiveBecomesAChatFolderAndTheNewestEntry)
{
    ASSERT_TRUE(load());
    const QString zip = archive(QStringLiteral("WhatsApp Chat - Anna.zip"),
                                ZipBuilder()
                                    .file(QStringLiteral("WhatsApp Chat with Anna.txt"), kTwoSenders)
                                    .file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(50'000), ZipBuilder::Store)
                                    .folder(QStringLiteral("Media/"))
                                    .file(QStringLiteral("Media/VID-0001.mp4"), ZipBuilder::randomBytes(200'000, 7)));

    const ImportOutcome out = pickAndImport(zip);
    // On failure, prints the alert text so the reason shows in the test log.
    ASSERT_EQ(out.kind, ImportOutcome::Kind::Imported) << (out.alert ? out.alert->text.message.toStdString() : "");
    EXPECT_FALSE(out.alert);
    // The title names both senders of kTwoSenders, Ben first, even though Anna writes first.
    EXPECT_EQ(out.title, QStringLiteral("Ben & Anna"));
    EXPECT_EQ(out.noticeText(), QStringLiteral("Imported \"Ben & Anna\""));
    EXPECT_TRUE(out.progressDialogShown);
    EXPECT_EQ(dialogsShown, 1);
    // Exactly one file dialog was opened, and it was filtered to ZIP archives only.
    ASSERT_EQ(engine.fileDialogs->requests.size(), 1u);
    EXPECT_EQ(engine.fileDialogs->requests[0].extensions, QStringList{QStringLiteral("zip")});

    // The folder is named by the import's millisecond and holds the archive as it was.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{13}$")).match(out.folder).hasMatch()) << out.folder.toStdString();
    // This is the only folder in the chats folder, so no temporary or second folder stays behind.
    EXPECT_EQ(chatFolders(), QStringList{out.folder});
    const QString folder = chatDir(out.folder);
    EXPECT_EQ(readAll(folder + QStringLiteral("/WhatsApp Chat with Anna.txt")), kTwoSenders);
    // `randomBytes` is called with the same arguments as in the builder, so it yields the same
    // bytes and the comparison checks the content byte for byte.
    EXPECT_EQ(readAll(folder + QStringLiteral("/IMG-0001.jpg")), ZipBuilder::randomBytes(50'000));
    EXPECT_EQ(readAll(folder + QStringLiteral("/Media/VID-0001.mp4")), ZipBuilder::randomBytes(200'000, 7));

    // The index is read back from disk rather than from memory, so this checks what a later load
    // would see.
    const auto onDisk = decodeChatMap(readAll(indexFile()));
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->size(), 1u);
    const ChatEntry& e = onDisk->at(0);
    // Collects the keys in the order the entry yields them, so the test pins both which keys are
    // written and their order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : e.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "folder", "date", "time"}));
    const ChatMapEntry entry = ChatMapEntry::fromJson(e);
    EXPECT_EQ(entry.name, QStringLiteral("Ben & Anna"));
    EXPECT_EQ(entry.folder, out.folder);
    // The date is four digits, then two, then two, joined by dashes. The time is three pairs of
    // digits joined by colons.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(entry.date).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(entry.time).hasMatch());
    // The library's in-memory list of folders matches the single folder on disk.
    EXPECT_EQ(folderValues(), QStringList{out.folder});

    // What the progress dialog showed, in order.
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses.front(), QStringLiteral("Extracting chat\u2026"));
    EXPECT_EQ(statuses.back(), QStringLiteral("Validating chat\u2026"));
    // A folder entry such as "Media/" has an empty label.
    const QRegularExpression entryStatus(QStringLiteral("^Extracting (.*) \u2022 (\\d+)%$"));
    bool namedAFile = false;
    // Skips the first and last status, which are the fixed texts checked above. Every status
    // between them must be an entry's name and percentage.
    for (qsizetype i = 1; i + 1 < statuses.size(); ++i) {
        const auto m = entryStatus.match(statuses[i]);
        EXPECT_TRUE(m.hasMatch()) << statuses[i].toStdString();
        namedAFile = namedAFile || QStringList{QStringLiteral("WhatsApp Chat with Anna.txt"), QStringLiteral("IMG-0001.jpg"),
                                               QStringLiteral("VID-0001.mp4")}
                                       .contains(m.captured(1));
    }
    // At least one status must name a file entry. This guards against a run where every middle
    // status has an empty label.
    EXPECT_TRUE(namedAFile) << statuses.join(u'|').toStdString();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GT(progress.progress(), 0);
}

TEST_F(ImportTest, UnderTheUsualUmaskTheLibraryAndWhatAnArchiveExtractsAreTheOwnersAlone)
{
    // Under umask 022 a plain mkdir or file create would give 0755 or 0644. Expecting 0700 and
    // 0600 below shows that the library sets the modes itself.
    const mode_t previous = ::umask(022);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        // lstat does not follow a link. Masking with 07777 keeps the permission and special bits
        // and drops the file-type bits. A path that cannot be read gives -1, which no expectation
        // matches.
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // Taken before load(), so it is the documents folder's mode before the library ran.
    const int documentsBefore = modeOf(engine.documents());
    ASSERT_TRUE(load());
    const QString zip = archive(QStringLiteral("chat.zip"),
                                ZipBuilder()
                                    .file(QStringLiteral("chat.txt"), kTwoSenders)
                                    .file(QStringLiteral("Media/Deep/IMG-0001.jpg"), "jpeg"));
    const ImportOutcome out = import(zip);
    // The incognito folder is prepared under the same umask, so its mode is checked together with
    // the library's.
    const bool incognito = recreateIncognitoFolderBlocking(engine.documents() + QStringLiteral("/incognito"));
    ::umask(previous);
    // The umask is restored before any ASSERT, because a failing ASSERT returns early and would
    // leave 022 set for later tests.
    ASSERT_EQ(out.kind, ImportOutcome::Kind::Imported);
    ASSERT_TRUE(incognito);

    const QString folder = chatDir(out.folder);
    // Covers the chats folder, the chat folder and both levels of the nested media folder, which
    // were created only because a file path needed them.
    for (const QString& dir : {chatsDir(), folder, folder + QStringLiteral("/Media"), folder + QStringLiteral("/Media/Deep"),
                               engine.documents() + QStringLiteral("/incognito")}) {
        EXPECT_EQ(modeOf(dir), 0700) << dir.toStdString();
    }
    for (const QString& file : {indexFile(), folder + QStringLiteral("/chat.txt"),
                                folder + QStringLiteral("/Media/Deep/IMG-0001.jpg")}) {
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    }
    // A folder that is not the library's keeps its mode.
    EXPECT_EQ(modeOf(engine.documents()), documentsBefore);
}

// Each case has no second sender, or no sender at all, so the title comes from the archive name
// instead.
TEST_F(ImportTest, TitleFallsBackToTheArchiveName)
{
    struct Case {
        const char* archiveName;
        const char* logName;
        QByteArray log;
        const char* title;
    };
    // Expected titles: a single sender names the chat; "chat.zip.zip" loses only its last
    // extension; ".ZIP" is dropped regardless of case; "Chat.TXT" is still found as the log; a
    // name without an extension stays whole.
    const Case cases[] = {
        {"export.zip", "chat.txt", "[12/03/2023, 10:15:32] Anna: Hi\n", "Anna"},
        {"chat.zip.zip", "chat.txt", "no senders here\n", "chat.zip"},
        {"WhatsApp Chat - Anna.ZIP", "Chat.TXT", "[12/03/2023, 10:15:32] Anna: Hi\n", "WhatsApp Chat - Anna"},
        {"empty log.zip", "chat.txt", "", "empty log"},
        {"signature only", "chat.txt", "", "signature only"},
    };
    ASSERT_TRUE(load());
    for (const auto& c : cases) {
        const QString zip = archive(QString::fromUtf8(c.archiveName),
                                    ZipBuilder().file(QString::fromUtf8(c.logName), c.log));
        const ImportOutcome out = import(zip);
        // Streams the archive name so the failing case can be found.
        ASSERT_EQ(out.kind, ImportOutcome::Kind::Imported) << c.archiveName;
        EXPECT_EQ(out.title, QString::fromUtf8(c.title)) << c.archiveName;
    }
}

// Each broken archive must end in an error alert, with the existing chat "1" and the index
// unchanged byte for byte.
TEST_F(ImportTest, FailuresRemoveTheChatFolderAndLeaveTheIndexAsItWas)
{
    // Sets up an existing library with one entry whose folder is "1", so there is something a
    // failed import could damage.
    ASSERT_TRUE(writeAll(indexFile(), R"({"chatMap":[{"name":"Old","folder":"1","date":"d","time":"t"}]})"));
    ASSERT_TRUE(writeAll(chatDir(QStringLiteral("1")) + QStringLiteral("/chat.txt"), "1/1/24, 9:00 - Anna: a\n"));
    ASSERT_TRUE(load());
    const QByteArray indexBefore = readAll(indexFile());

    const QString truncated = archive(QStringLiteral("truncated.zip"),
                                      ZipBuilder()
                                          .file(QStringLiteral("chat.txt"), kTwoSenders)
                                          .file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(100'000))
                                          .file(QStringLiteral("IMG-0002.jpg"), ZipBuilder::randomBytes(100'000, 3)));
    // Cutting the file in half removes its end and part of the second image. The archive is then
    // unreadable as a whole.
    ASSERT_TRUE(ZipBuilder::truncate(truncated, QFileInfo(truncated).size() / 2));

    struct Case {
        const char* label;
        QString zip;
        const char16_t* message;
    };
    // Only a log at the archive's top level counts, so the nested log gives the no-data message.
    // The other cases fail inside the extractor and give the extraction message.
    const Case cases[] = {
        {"log only in a sub-folder",
         archive(QStringLiteral("nested.zip"), ZipBuilder()
                                                   .folder(QStringLiteral("WhatsApp Chat/"))
                                                   .file(QStringLiteral("WhatsApp Chat/chat.txt"), kTwoSenders)
                                                   .file(QStringLiteral("IMG-0001.jpg"), "jpeg")),
         kNoChatDataMessage},
        {"password-protected",
         archive(QStringLiteral("locked.zip"),
                 ZipBuilder().file(QStringLiteral("chat.txt"), kTwoSenders).encryptAll(QStringLiteral("secret"))),
         kExtractionFailedMessage},
        {"truncated", truncated, kExtractionFailedMessage},
        {"entry escaping the folder",
         archive(QStringLiteral("escape.zip"), ZipBuilder()
                                                   .file(QStringLiteral("chat.txt"), kTwoSenders)
                                                   .file(QStringLiteral("../escape.txt"), "out")
                                                   .file(QStringLiteral("../../escape.txt"), "out")),
         kExtractionFailedMessage},
        {"entry deeper than the system's path limit",
         archive(QStringLiteral("deep.zip"), ZipBuilder()
                                                 .file(QStringLiteral("chat.txt"), kTwoSenders)
                                                 .file(QStringLiteral("a/").repeated(2500) + QStringLiteral("deep.jpg"),
                                                       "jpeg")),
         kExtractionFailedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Reset for each case so that the expected count of 1 is per import.
        dialogsShown = 0;
        const ImportOutcome out = import(c.zip);
        ASSERT_EQ(out.kind, ImportOutcome::Kind::Alerted);
        ASSERT_TRUE(out.alert);
        EXPECT_EQ(out.alert->kind, ImportAlert::Kind::Error);
        EXPECT_EQ(out.alert->text.title, QStringLiteral("Error"));
        EXPECT_EQ(out.alert->text.message, QString::fromUtf16(c.message));
        EXPECT_TRUE(out.progressDialogShown);
        EXPECT_EQ(dialogsShown, 1);
        // Only "1" is left, so the folder made for the failed import has been removed again.
        EXPECT_EQ(chatFolders(), QStringList{QStringLiteral("1")});
        EXPECT_EQ(readAll(indexFile()), indexBefore);
        EXPECT_EQ(folderValues(), QStringList{QStringLiteral("1")});
    }
    // Neither escaping entry may have been written beside the chat folders or in the documents
    // folder.
    EXPECT_FALSE(QFileInfo::exists(chatsDir() + QStringLiteral("/escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(engine.documents() + QStringLiteral("/escape.txt")));
}

// The check happens before anything is written: no dialog, no status and no chat folder.
TEST_F(ImportTest, FileThatIsNoZipIsRefusedBeforeAnythingIsCreated)
{
    ASSERT_TRUE(load());
    const QString pdf = engine.root.path() + QStringLiteral("/notes.pdf");
    // This content has no ZIP signature, which is why the file is refused, whatever its extension.
    ASSERT_TRUE(writeAll(pdf, "%PDF-1.7"));
    const ImportOutcome out = pickAndImport(pdf);
    ASSERT_EQ(out.kind, ImportOutcome::Kind::Alerted);
    EXPECT_EQ(out.alert->kind, ImportAlert::Kind::NotZip);
    EXPECT_EQ(out.alert->text.title, QStringLiteral("Document Files Not Supported"));
    EXPECT_EQ(out.fileName, QStringLiteral("notes.pdf")) << "for a front end that names it in its own alert";
    EXPECT_FALSE(out.progressDialogShown);
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_TRUE(chatFolders().isEmpty());
    EXPECT_TRUE(statuses.isEmpty());

    // A ZIP under another name passes by its signature.
    const QString renamed = archive(QStringLiteral("export.dat"), ZipBuilder().file(QStringLiteral("c.txt"), kTwoSenders));
    EXPECT_EQ(import(renamed).kind, ImportOutcome::Kind::Imported);
}

namespace {

// A file dialog that breaks: it throws, or drops its callback without answering.
class BrokenFileDialogs final : public platform::FileDialogs {
public:
    // `throws` picks which of the two failures openFile plays.
    explicit BrokenFileDialogs(bool throws) : throws_(throws) {}
    void openFile(const QString&, const QStringList&, PathCallback done) override
    {
        // Plays a platform dialog that cannot be opened.
        if (throws_)
            throw std::runtime_error("no panel");
        // The callback is moved into a local and destroyed at the end of the scope without being
        // called, so no answer ever comes.
        PathCallback dropped = std::move(done);
    }
    // Do nothing, since only openFile is used by the import.
    void saveFile(const QString&, const QString&, PathCallback) override {}
    void chooseFolder(const QString&, PathCallback) override {}

private:
    bool throws_;
};

} // namespace

TEST_F(ImportTest, CancelledOrFailedFileDialog)
{
    ASSERT_TRUE(load());
    // A cancelled pick is not an error: it leaves no alert, no folder and no dialog.
    EXPECT_EQ(pickAndImport(std::nullopt).kind, ImportOutcome::Kind::Cancelled);
    EXPECT_TRUE(chatFolders().isEmpty());
    EXPECT_EQ(dialogsShown, 0);

    // Calls `_pickAndImportZip` directly without queuing an answer, because none of the broken
    // dialogs read one. All three must end in the same selection error.
    const auto failsToPick = [&](const char* how) {
        SCOPED_TRACE(how);
        const ImportOutcome out = QCoro::waitFor(_pickAndImportZip(library, &progress, host()));
        ASSERT_EQ(out.kind, ImportOutcome::Kind::Alerted);
        EXPECT_EQ(out.alert->text.title, QStringLiteral("Error"));
        EXPECT_EQ(out.alert->text.message, QStringLiteral("An unexpected error occurred while selecting the file."));
        EXPECT_TRUE(chatFolders().isEmpty());
    };
    // Replaces the fixture's fake dialogs for the following picks.
    engine.registry.registerPlugin<platform::FileDialogs>(std::make_shared<BrokenFileDialogs>(true));
    failsToPick("throws");
    engine.registry.registerPlugin<platform::FileDialogs>(std::make_shared<BrokenFileDialogs>(false));
    failsToPick("drops the answer");
    // With no dialog plugin registered, there is nothing to ask, and the result is the same
    // selection error.
    engine.registry.unregisterPlugin<platform::FileDialogs>();
    failsToPick("none registered");
}

TEST_F(ImportTest, AFrontEndGoneWhileItsFileDialogIsOpenTakesNothingFromIt)
{
    ASSERT_TRUE(load());
    // The front end counts as gone before the picked file is handled. The pick path then stops
    // before it claims a folder or emits any status.
    shown = false;
    const ImportOutcome out =
        pickAndImport(archive(QStringLiteral("chat.zip"), ZipBuilder().file(QStringLiteral("chat.txt"), kTwoSenders)));
    EXPECT_EQ(out.kind, ImportOutcome::Kind::Stopped);
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_TRUE(chatFolders().isEmpty()) << "no chat folder is claimed";
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(ImportTest, HomeGoneBeforeTheDialogStopsWithTheEmptyFolder)
{
    ASSERT_TRUE(load());
    // Going through `_importArchive` directly, a folder is already made before the host is asked.
    // It stays empty, and no entry is added.
    shown = false;
    const ImportOutcome out =
        import(archive(QStringLiteral("chat.zip"), ZipBuilder().file(QStringLiteral("chat.txt"), kTwoSenders)));
    EXPECT_EQ(out.kind, ImportOutcome::Kind::Stopped);
    EXPECT_FALSE(out.progressDialogShown);
    EXPECT_EQ(dialogsShown, 0);
    const QStringList folders = chatFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(QDir(chatDir(folders[0])).isEmpty());
    // The index holds an empty chat map, so no entry was written for the stopped import.
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));
}

TEST_F(ImportTest, IndexThatCannotBeWrittenEndsInTheExtractionAlertWithNothingLeft)
{
    ASSERT_TRUE(load());
    ASSERT_TRUE(QFile::remove(indexFile()));
    // The index path is now a directory, so writing the index must fail after the extraction has
    // succeeded.
    ASSERT_TRUE(QDir().mkpath(indexFile()));  // a folder where the index belongs

    const ImportOutcome out =
        import(archive(QStringLiteral("chat.zip"), ZipBuilder().file(QStringLiteral("chat.txt"), kTwoSenders)));
    ASSERT_EQ(out.kind, ImportOutcome::Kind::Alerted);
    EXPECT_EQ(out.alert->text.message, QString::fromUtf16(kExtractionFailedMessage));
    // No entry is kept in memory for the import whose index write failed.
    EXPECT_TRUE(library->chatEntries().empty());
    // The directory standing in for the index is the only folder left, so the extracted chat
    // folder was removed.
    EXPECT_EQ(chatFolders(), QStringList{QStringLiteral("chat_map.json")});
}

TEST_F(ImportTest, TwoImportsMakeTwoFoldersWithTheNewerEntryLast)
{
    ASSERT_TRUE(load());
    // Each log has a single sender, so the entries are titled "Ann" and "Bo".
    const QString first = archive(QStringLiteral("a.zip"), ZipBuilder().file(QStringLiteral("a.txt"), "1/1/24, 9:00 - Ann: a\n"));
    const QString second = archive(QStringLiteral("b.zip"), ZipBuilder().file(QStringLiteral("b.txt"), "1/1/24, 9:00 - Bo: b\n"));
    const ImportOutcome a = import(first);
    const ImportOutcome b = import(second);
    ASSERT_EQ(a.kind, ImportOutcome::Kind::Imported);
    ASSERT_EQ(b.kind, ImportOutcome::Kind::Imported);
    EXPECT_NE(a.folder, b.folder);
    // Folder names read as numbers grow, so the later import gets the larger name.
    EXPECT_LT(a.folder.toLongLong(), b.folder.toLongLong());
    EXPECT_EQ(folderValues(), (QStringList{a.folder, b.folder}));
    const auto onDisk = decodeChatMap(readAll(indexFile()));
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->size(), 2u);
    // The newer import is written last in the index, after the older one.
    EXPECT_EQ(ChatMapEntry::fromJson(onDisk->back()).name, QStringLiteral("Bo"));
    EXPECT_TRUE(QFileInfo::exists(chatDir(a.folder) + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(chatDir(b.folder) + QStringLiteral("/b.txt")));
}
