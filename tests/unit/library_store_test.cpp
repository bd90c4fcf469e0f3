// The library on disk as the home window keeps it: loading, selection, deletion and
// rewriting the index, over real folders in a temporary documents folder.
#include "library/chat_library.h"
#include "library/library_staging.h"
#include "library/positional_index.h"
#include "unit/library_test_support.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;

namespace {

// Builds one index entry as raw JSON with keys in the order name, folder, date, time, so tests can
// compare the rewritten index byte for byte; the arguments are pasted in unescaped, so callers
// pass only plain text.
QByteArray entryJson(const char* folder, const char* name = "Chat")
{
    return QByteArray(R"({"name":")") + name + R"(","folder":")" + folder +
           R"(","date":"2025-03-07","time":"09:05:33"})";
}

// The first flag keeps a comma off the front, so an empty list gives {"chatMap":[]}, the exact
// text a fresh library writes.
QByteArray indexOf(std::initializer_list<QByteArray> entries)
{
    QByteArray out = R"({"chatMap":[)";
    bool first = true;
    for (const auto& e : entries) {
        if (!first)
            out += ',';
        out += e;
        first = false;
    }
    return out + "]}";
}

QStringList damagedFiles(const QString& chatsDir)
{
    // Only regular files match, so a folder that was set aside at the index path is not counted by
    // this helper.
    return QDir(chatsDir).entryList({QStringLiteral("chat_map.json.damaged-*")}, QDir::Files);
}

// Gives 0 when stat fails, so a test can tell an index replaced by a rename (new inode) from one
// rewritten in place.
ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class ChatLibraryTest : public dovrin::testing::LibraryFixture {};

} // namespace

// The library reports loading before its first load and no longer after it; at least two change
// signals are expected across the load, and the missing index is created holding an empty map.
TEST_F(ChatLibraryTest, FirstStartCreatesTheFolderAndAnEmptyIndex)
{
    QSignalSpy spy(library.get(), &ChatLibrary::changed);
    EXPECT_TRUE(library->isLoadingChats());
    ASSERT_TRUE(load());
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));
    EXPECT_TRUE(library->chatEntries().empty());
    EXPECT_FALSE(library->selectedChatFolder());
    EXPECT_FALSE(library->isLoadingChats());
    EXPECT_EQ(library->chatsDir(), chatsDir());
    EXPECT_EQ(library->chatIndexFile(), indexFile());
    EXPECT_GE(spy.count(), 2);
}

// A null map and an object with no map both read as an empty library; the byte comparison shows
// the file was not rewritten, and nothing is set aside as damaged.
TEST_F(ChatLibraryTest, NullOrEmptyIndexLoadsAsAnEmptyLibraryAndStaysUntouched)
{
    for (const QByteArray& text : {QByteArray(R"({"chatMap":null})"), QByteArray("{}")}) {
        seedLibrary(text);
        ASSERT_TRUE(load()) << text.constData();
        EXPECT_TRUE(library->chatEntries().empty());
        EXPECT_EQ(readAll(indexFile()), text);
        EXPECT_TRUE(damagedFiles(chatsDir()).isEmpty());
    }
}

TEST_F(ChatLibraryTest, RewriteKeepsExtraEntryKeysInPlaceAndDropsOtherTopLevelMembers)
{
    // This entry carries unknown keys with nested values and non-ASCII text; after the deletion
    // below forces a rewrite, it must come back byte for byte in its own key order, while the
    // top-level "version" and "more" members are gone.
    const QByteArray kept = R"({"name":"A","pinned":[1,{"x":null}],"folder":"1","date":"d","time":"t","z":"é"})";
    seedLibrary(QByteArray(R"({"version":2,"chatMap":[)") + kept + "," + entryJson("2") + R"(],"more":{}})",
                {QStringLiteral("1"), QStringLiteral("2")});
    ASSERT_TRUE(load());
    ASSERT_EQ(folderValues(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    QCoro::waitFor(library->_deleteChatByFolder(QStringLiteral("2")));
    EXPECT_EQ(readAll(indexFile()), indexOf({kept}));
}

TEST_F(ChatLibraryTest, ReloadKeepsTheOpenChatWhileItsEntryRemainsElseOpensTheNewest)
{
    seedLibrary(indexOf({entryJson("1"), entryJson("2"), entryJson("3")}));
    ASSERT_TRUE(load());
    // With nothing open, a load selects the last entry, folder 3.
    EXPECT_EQ(library->selectedChatFolder(), QStringLiteral("3"));

    library->openChat(QStringLiteral("1"));
    // Folder 1 stays open across the reload because its entry is still listed.
    ASSERT_TRUE(load());
    EXPECT_EQ(library->selectedChatFolder(), QStringLiteral("1"));

    ASSERT_TRUE(writeAll(indexFile(), indexOf({entryJson("2"), entryJson("3"), entryJson("4")})));
    // Folder 1 has left the index, so the reload falls back to the last entry, folder 4.
    ASSERT_TRUE(load());
    EXPECT_EQ(library->selectedChatFolder(), QStringLiteral("4"));
}

TEST_F(ChatLibraryTest, DeletionRemovesTheFolderAndEntryAndMovesOnlyAnOpenSelection)
{
    // One row per deletion: selectedAfter empty means nothing is selected, and swappedAfter is the
    // expected swap flag; deleting the open chat clears the flag and moves to the last remaining
    // entry, deleting another chat leaves selection and flag alone.
    struct Case {
        const char* label;
        QStringList folders;
        QString selected;
        QString deleted;
        QStringList remaining;
        std::optional<QString> selectedAfter;
        bool swappedAfter;
    };
    const QString one = QStringLiteral("1"), two = QStringLiteral("2"), three = QStringLiteral("3");
    const Case cases[] = {
        {"the open chat", {one, two, three}, two, two, {one, three}, three, false},
        {"another chat", {one, two, three}, two, three, {one, two}, two, true},
        {"the last chat", {one}, one, one, {}, std::nullopt, false},
        {"both entries of a duplicated folder", {one, two, one}, two, one, {two}, two, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from an empty chats folder, so folders of an earlier row cannot linger.
        QDir(chatsDir()).removeRecursively();
        QByteArray text = R"({"chatMap":[)";
        for (int i = 0; i < c.folders.size(); ++i)
            text += (i ? "," : "") + entryJson(c.folders[i].toUtf8().constData());
        seedLibrary(text + "]}", c.folders);
        ASSERT_TRUE(load());
        library->openChat(c.selected);
        // The flag is set before deleting so each row can show whether the deletion cleared it.
        library->setChatViewSwapped(true);

        QCoro::waitFor(library->_deleteChatByFolder(c.deleted));
        EXPECT_FALSE(QFileInfo::exists(chatDir(c.deleted)));
        EXPECT_EQ(folderValues(), c.remaining);
        EXPECT_EQ(library->selectedChatFolder(), c.selectedAfter);
        EXPECT_EQ(library->isChatViewSwapped(), c.swappedAfter);
        for (const auto& f : c.remaining)
            EXPECT_TRUE(QFileInfo(chatDir(f)).isDir()) << f.toStdString();

        // Checks that the deletion reached the disk and not only memory: the written map has as
        // many entries as remain.
        const auto onDisk = decodeChatMap(readAll(indexFile()));
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->size(), size_t(c.remaining.size()));
    }
}

TEST_F(ChatLibraryTest, FolderValueWithASlashUsesItsLastSegmentOnDiskAndTheWholeValueAsIdentity)
{
    // Only folder 5 exists on disk; the index calls it "old/5".
    seedLibrary(indexOf({entryJson("1"), entryJson("old/5")}), {QStringLiteral("1"), QStringLiteral("5")});
    ASSERT_TRUE(load());
    // The whole value "old/5" is the selection and the identity, while its path on disk uses only
    // the last segment, 5.
    EXPECT_EQ(library->selectedChatFolder(), QStringLiteral("old/5"));
    EXPECT_EQ(library->_selectedChatFullPath(), chatDir(QStringLiteral("5")));
    ASSERT_TRUE(library->_selectedChat());
    EXPECT_EQ(entryFolder(*library->_selectedChat()), QStringLiteral("old/5"));

    QCoro::waitFor(library->_deleteChatByFolder(QStringLiteral("old/5")));
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("5"))));
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
    EXPECT_EQ(folderValues(), QStringList{QStringLiteral("1")});
}

TEST_F(ChatLibraryTest, FolderValuesThatNameNoChatFolderNeverDeleteOutsideOne)
{
    // None of these values names a folder below the chats folder; opening one must yield no path,
    // and deleting it must remove only its entry, leaving keep.txt in the documents folder and
    // chat 1 untouched.
    for (const char* hostile : {"..", "/", "a/../..", "", ".", "x/.."}) {
        SCOPED_TRACE(hostile);
        // The whole documents folder is cleared per value, so keep.txt is rewritten fresh each
        // time.
        QDir(engine.documents()).removeRecursively();
        const QString keep = engine.documents() + QStringLiteral("/keep.txt");
        ASSERT_TRUE(writeAll(keep, "mine"));
        seedLibrary(indexOf({entryJson(hostile), entryJson("1")}), {QStringLiteral("1")});
        ASSERT_TRUE(load());
        library->openChat(QString::fromUtf8(hostile));
        EXPECT_FALSE(library->_selectedChatFullPath());

        QCoro::waitFor(library->_deleteChatByFolder(QString::fromUtf8(hostile)));
        EXPECT_EQ(readAll(keep), QByteArray("mine"));
        EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1")) + QStringLiteral("/chat.txt")));
        EXPECT_EQ(folderValues(), QStringList{QStringLiteral("1")});
        // The index is rewritten without the entry, byte for byte as if only chat 1 had ever been
        // listed.
        EXPECT_EQ(readAll(indexFile()), indexOf({entryJson("1")}));
    }
}

TEST_F(ChatLibraryTest, ChatFolderThatIsALinkLosesOnlyTheLink)
{
    // The target sits outside the chats folder; chat 7 is then made a symbolic link to it.
    const QString outside = engine.root.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(writeAll(outside + QStringLiteral("/precious.jpg"), "jpeg"));
    seedLibrary(indexOf({entryJson("7")}));
    ASSERT_TRUE(QFile::link(outside, chatDir(QStringLiteral("7"))));
    ASSERT_TRUE(load());

    // Deleting removes the link itself: it is gone, the file it pointed to still holds its bytes,
    // and the entry is dropped.
    QCoro::waitFor(library->_deleteChatByFolder(QStringLiteral("7")));
    EXPECT_FALSE(QFileInfo(chatDir(QStringLiteral("7"))).isSymLink());
    EXPECT_EQ(readAll(outside + QStringLiteral("/precious.jpg")), QByteArray("jpeg"));
    EXPECT_TRUE(library->chatEntries().empty());
}

TEST_F(ChatLibraryTest, AnUnreadableIndexIsKeptAsideAndRebuiltFromTheChatFoldersOnDisk)
{
    seedLibrary(indexOf({entryJson("1"), entryJson("2")}), {QStringLiteral("1"), QStringLiteral("2")});
    ASSERT_TRUE(load());
    library->openChat(QStringLiteral("1"));

    // The unreadable texts are truncated JSON, an entry that is a number, a name with a broken
    // byte sequence and a top-level array; each still loads, is rebuilt from folders 1 and 2, and
    // keeps chat 1 open.
    for (const QByteArray& damaged : {QByteArray("{\"chatMap\":[{\"name\":\"x\""), QByteArray(R"({"chatMap":[3]})"),
                                     QByteArray("{\"chatMap\":[{\"name\":\"\xc3\"}]}"), QByteArray(R"([])")}) {
        SCOPED_TRACE(damaged.constData());
        // Copies from the previous text are removed first, so exactly one new copy is expected per
        // text.
        for (const QString& aside : damagedFiles(chatsDir()))
            ASSERT_TRUE(QFile::remove(chatsDir() + QLatin1Char('/') + aside));
        ASSERT_TRUE(writeAll(indexFile(), damaged));
        EXPECT_TRUE(load());
        EXPECT_FALSE(library->isLoadingChats());
        EXPECT_EQ(folderValues(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        // The rebuilt name is Anna, the only sender in each seeded log.
        EXPECT_EQ(ChatMapEntry::fromJson(library->chatEntries()[0]).name, QStringLiteral("Anna"));
        EXPECT_EQ(library->selectedChatFolder(), QStringLiteral("1"));
        EXPECT_EQ(readAll(indexFile()), encodeChatMap(library->chatEntries()));
        const QStringList aside = damagedFiles(chatsDir());
        ASSERT_EQ(aside.size(), 1);
        // The kept copy is named after the index with ".damaged-" and exactly thirteen digits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^chat_map\\.json\\.damaged-\\d{13}$")).match(aside[0]).hasMatch())
            << aside[0].toStdString();
        EXPECT_EQ(readAll(chatsDir() + QLatin1Char('/') + aside[0]), damaged);
        // Each such load leaves a notice for the user to take.
        EXPECT_TRUE(library->takeIndexNotice());
    }
}

namespace {

// The two loads of the library: the home window's and the pages' (the import, home and
// storage pages read the whole object through it).
struct Loaded {
    QStringList folders;
    // Empty when the load had nothing to tell the user.
    std::optional<QString> notice;
};

struct Loader {
    const char* name;
    // Gets the chats folder and a library slot; only the home loader fills the slot.
    std::function<Loaded(const QString& chatsDir, std::shared_ptr<ChatLibrary>& library)> load;
};

const Loader kLoaders[] = {
    {"home",
     [](const QString&, std::shared_ptr<ChatLibrary>& library) {
         // A fresh library per call, so nothing from an earlier load carries over.
         library = ChatLibrary::create();
         QCoro::waitFor(library->_initChatsAndStorage());
         Loaded out;
         for (const auto& e : library->chatEntries())
             out.folders << entryFolder(e);
         out.notice = library->takeIndexNotice();
         return out;
     }},
    {"pages",
     [](const QString& chats, std::shared_ptr<ChatLibrary>&) {
         const IndexRead read = loadOrCreateIndexObjectBlocking(chats, chats + QStringLiteral("/chat_map.json"));
         Loaded out;
         // Folders are listed only for a Read status; any other status leaves the list empty, as
         // on a full disk.
         if (read.status == IndexRead::Status::Read)
             for (const auto& e : chatMapOf(read.index))
                 out.folders << entryFolder(e);
         out.notice = read.notice;
         return out;
     }},
};

struct IndexGone {
    const char* name;
    std::function<void(const QString& indexFile)> make;
    bool keptAside;  // something stood at the index path and is kept as a damaged copy
};

// The ways the index can be gone: no file, a symbolic link to nothing, a folder holding text
// shaped like a chat log, and no file beside a folder set aside earlier; only the link and the
// folder stand at the index path, so only they are kept aside.
const IndexGone kGone[] = {
    {"missing", [](const QString& index) { QFile::remove(index); }, false},
    {"linkToNothing",
     [](const QString& index) {
         QFile::remove(index);
         QFile::link(QStringLiteral("nowhere.json"), index);
     },
     true},
    {"aFolder",
     [](const QString& index) {
         QFile::remove(index);
         // The log-shaped line means a rebuild that wrongly scanned this folder would take it for
         // a chat.
         writeAll(index + QStringLiteral("/inside.txt"), "1/1/24, 9:00 - Zed: not a chat\n");
     },
     true},
    // A folder kept aside by an earlier load is no chat either.
    {"missingBesideAnEarlierKeptFolder",
     [](const QString& index) {
         QFile::remove(index);
         writeAll(index + QStringLiteral(".damaged-1650000000000/inside.txt"), "1/1/24, 9:00 - Zed: not a chat\n");
     },
     false},
};

class IndexGoneTest : public ChatLibraryTest {};

// While a test lives, no file of this process may grow past `bytes`: a write fails as on
// a full disk (EFBIG), instead of ending the process.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, since its default action ends the process; only the soft limit is
    // lowered and the hard one kept, so the destructor may raise it back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limited{bytes, previous_.rlim_max};
        // False when setrlimit refuses; tests assert on it before relying on the limit.
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The limit is lifted before the old handler returns, so the signal stays ignored for as long
    // as the limit holds.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace

// For every loader and every way the index is gone, the folders on disk are listed with
// 1600000000000 before 1700000000000, the reverse of the seeding order, and the written index
// matches.
TEST_F(IndexGoneTest, WhileChatsLieOnDiskTheIndexIsRebuiltFromThemAndNeverListsAKeptCopy)
{
    for (const Loader& loader : kLoaders) {
        for (const IndexGone& gone : kGone) {
            SCOPED_TRACE(std::string(loader.name) + " " + gone.name);
            ASSERT_TRUE(QDir(chatsDir()).removeRecursively());
            seedLibrary(R"({"chatMap":[]})", {QStringLiteral("1700000000000"), QStringLiteral("1600000000000")});
            gone.make(indexFile());

            const Loaded loaded = loader.load(chatsDir(), library);

            EXPECT_EQ(loaded.folders, (QStringList{QStringLiteral("1600000000000"), QStringLiteral("1700000000000")}));
            const auto written = decodeChatMap(readAll(indexFile()));
            ASSERT_TRUE(written);
            ASSERT_EQ(written->size(), 2u);
            EXPECT_EQ(ChatMapEntry::fromJson(written->at(1)).folder, QStringLiteral("1700000000000"));
            EXPECT_EQ(ChatMapEntry::fromJson(written->at(1)).name, QStringLiteral("Anna"));
            // AllEntries and System make dangling links and folders count, not only files.
            QStringList kept = QDir(chatsDir()).entryList({QStringLiteral("chat_map.json.damaged-*")},
                                                          QDir::AllEntries | QDir::System);
            // The folder planted by the last case is not the load's doing, so it is left out.
            kept.removeAll(QStringLiteral("chat_map.json.damaged-1650000000000"));
            if (gone.keptAside) {
                ASSERT_EQ(kept.size(), 1);
                // The notice names the path of the copy that was set aside.
                EXPECT_EQ(loaded.notice, damagedIndexNotice(chatsDir() + QLatin1Char('/') + kept[0]));
            } else {
                EXPECT_EQ(kept, QStringList());
                // With nothing kept, the notice says only that the index was rebuilt.
                EXPECT_EQ(loaded.notice, QString::fromUtf16(kRebuiltIndexNotice));
            }
        }
    }
}

// A staged import folder and a loose file are no chats, so a missing index gives an empty library,
// no notice and an empty map on disk.
TEST_F(IndexGoneTest, WithoutChatsOnDiskAMissingIndexIsTheEmptyLibraryAndNothingIsSaid)
{
    for (const Loader& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        ASSERT_TRUE(QDir(chatsDir()).removeRecursively());
        // Only what is no chat: a staged import and a file.
        ASSERT_TRUE(QDir().mkpath(chatDir(QStringLiteral("1700000000000.importing"))));
        ASSERT_TRUE(writeAll(chatDir(QStringLiteral("notes.txt")), "mine"));

        const Loaded loaded = loader.load(chatsDir(), library);

        EXPECT_EQ(loaded.folders, QStringList());
        EXPECT_EQ(loaded.notice, std::nullopt);
        EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));
    }
}

// With every file held to 16 bytes, neither a new index nor a copy can be written; each load
// reports a full disk, lists nothing and leaves the chats folder listing and the damaged text as
// they were.
TEST_F(IndexGoneTest, OnAFullDiskADamagedOrMissingIndexIsLeftAsItIsAndTheUserIsTold)
{
    for (const Loader& loader : kLoaders) {
        for (const bool missing : {false, true}) {
            SCOPED_TRACE(std::string(loader.name) + (missing ? " missing" : " damaged"));
            ASSERT_TRUE(QDir(chatsDir()).removeRecursively());
            // Longer than 16 bytes, so any copy of this text would fail too.
            const QByteArray damaged = R"({"chatMap":[{"name":"Ben & Anna","folder":"17)";
            seedLibrary(damaged, {QStringLiteral("1600000000000"), QStringLiteral("1700000000000")});
            if (missing) {
                ASSERT_TRUE(QFile::remove(indexFile()));
            }
            // Hidden is included so a leftover temporary dot-file would show up as a difference.
            const QStringList before = QDir(chatsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

            Loaded loaded;
            {
                // The scope lifts the limit before the checks and the final load.
                const FileSizeLimit full(16);
                ASSERT_TRUE(full.ok());
                loaded = loader.load(chatsDir(), library);
            }

            EXPECT_EQ(loaded.notice, QString::fromUtf16(kIndexDiskFullNotice));
            EXPECT_EQ(loaded.folders, QStringList());
            EXPECT_EQ(QDir(chatsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            if (!missing) {
                EXPECT_EQ(readAll(indexFile()), damaged);
            }

            // With room again, the next load rebuilds it.
            EXPECT_EQ(loader.load(chatsDir(), library).folders.size(), 2);
        }
    }
}

// A damaged index with no chat folders loads empty; the append and the deletion then rewrite the
// index normally, and the one damaged copy stays through both.
TEST_F(ChatLibraryTest, AfterARebuildLaterRewritesReplaceTheIndexAsUsual)
{
    const QByteArray damaged = "{\"chatMap\":[{\"name\":\"Ben & Anna\",\"folder\":\"17";
    seedLibrary(damaged);
    EXPECT_TRUE(load());
    EXPECT_TRUE(library->chatEntries().empty());

    ASSERT_TRUE(QCoro::waitFor(library->appendEntryAndWrite({QStringLiteral("New"), QStringLiteral("2"),
                                                               QStringLiteral("2025-03-07"), QStringLiteral("10:00:00")})));
    const QStringList aside = damagedFiles(chatsDir());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(chatsDir() + QLatin1Char('/') + aside[0]), damaged);
    EXPECT_EQ(readAll(indexFile()),
              indexOf({R"({"name":"New","folder":"2","date":"2025-03-07","time":"10:00:00"})"}));

    QCoro::waitFor(library->_deleteChatByFolder(QStringLiteral("2")));
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));
    EXPECT_EQ(damagedFiles(chatsDir()).size(), 1);
}

TEST_F(ChatLibraryTest, AnEntryWhoseFolderIsNoTextIsDeletedAlone)
{
    const QByteArray number = R"({"name":"N","folder":5})";
    const QByteArray null = R"({"name":"Z","folder":null})";
    const QByteArray none = R"({"name":"M"})";
    // Entries whose folder is a number, null or absent sit beside an empty text folder and chat 1.
    seedLibrary(indexOf({number, null, none, entryJson("", "Empty"), entryJson("1")}), {QStringLiteral("1")});
    ASSERT_TRUE(load());

    // Index 1 is the entry whose folder is null; passing the entry itself makes the deletion
    // remove it alone.
    const ChatEntry chosen = library->chatEntries()[1];
    EXPECT_TRUE(QCoro::waitFor(library->_deleteChatByFolder(entryFolder(chosen), chosen)));
    EXPECT_EQ(readAll(indexFile()), indexOf({number, none, entryJson("", "Empty"), entryJson("1")}));
    // Chat 1's log survives, so no folder on disk was removed for the null entry.
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1")) + QStringLiteral("/chat.txt")));

    // A "folder" of "" is text: it goes with its equals only.
    EXPECT_TRUE(QCoro::waitFor(library->_deleteChatByFolder(QString(), library->chatEntries()[2])));
    EXPECT_EQ(readAll(indexFile()), indexOf({number, none, entryJson("1")}));
}

// A deletion changes nothing when the index was damaged after the load (it returns false) or no
// entry names the folder (it returns true and folder 9 stays).
TEST_F(ChatLibraryTest, ADeletionChangesNothingTheIndexOnDiskDoesNotVouchFor)
{
    struct Case {
        const char* label;
        QByteArray indexAfterLoad;  // empty: as loaded
        const char* deleted;
        bool done;
    };
    const Case cases[] = {
        // The damaged file would be lost under the list in memory.
        {"an index damaged since the load", "{\"chatMap\":[{\"name\":\"A", "1", false},
        // Not the library's: the index names no such chat.
        {"a folder no entry names", {}, "9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(chatsDir()).removeRecursively();
        seedLibrary(indexOf({entryJson("1"), entryJson("2")}),
                    {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9")});
        ASSERT_TRUE(load());
        if (!c.indexAfterLoad.isEmpty()) {
            ASSERT_TRUE(writeAll(indexFile(), c.indexAfterLoad));
        }
        const QByteArray before = readAll(indexFile());

        // done is what the deletion reports.
        EXPECT_EQ(QCoro::waitFor(library->_deleteChatByFolder(QString::fromLatin1(c.deleted))), c.done);
        EXPECT_EQ(readAll(indexFile()), before);
        // No copy is set aside during a deletion.
        EXPECT_TRUE(damagedFiles(chatsDir()).isEmpty());
        EXPECT_EQ(folderValues(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        for (const char* folder : {"1", "2", "9"}) {
            EXPECT_TRUE(QFileInfo::exists(chatDir(QString::fromLatin1(folder)) + QStringLiteral("/chat.txt"))) << folder;
        }
    }
}

// A rewrite writes a complete file and renames it into place: the inode changes and no temporary
// file is left beside the index.
TEST_F(ChatLibraryTest, IndexIsReplacedByRenamingACompleteFile)
{
    ASSERT_TRUE(load());
    const ino_t before = inodeOf(indexFile());
    ASSERT_NE(before, ino_t(0));
    ASSERT_TRUE(QCoro::waitFor(library->appendEntryAndWrite(
        {QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("d"), QStringLiteral("t")})));
    EXPECT_NE(inodeOf(indexFile()), before);
    EXPECT_EQ(QDir(chatsDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("chat_map.json")});
    EXPECT_EQ(readAll(indexFile()), indexOf({R"({"name":"A","folder":"1","date":"d","time":"t"})"}));
}

TEST_F(ChatLibraryTest, FailedIndexWriteTakesTheAppendedEntryOutAgain)
{
    seedLibrary(indexOf({entryJson("1")}));
    ASSERT_TRUE(load());
    // A folder in the index's place: the rename into place cannot succeed.
    ASSERT_TRUE(QFile::remove(indexFile()));
    ASSERT_TRUE(QDir().mkpath(indexFile()));

    EXPECT_FALSE(QCoro::waitFor(library->appendEntryAndWrite(
        {QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("d"), QStringLiteral("t")})));
    // The failed write takes the appended entry out of memory again.
    EXPECT_EQ(folderValues(), QStringList{QStringLiteral("1")});
}

TEST_F(ChatLibraryTest, WithoutADocumentsFolderNothingLoadsAndNothingIsCreated)
{
    // Without the path provider there is no documents folder: loading fails, the chats path is
    // empty and nothing is created.
    engine.registry.unregisterPlugin<platform::PathProvider>();
    EXPECT_FALSE(load());
    EXPECT_FALSE(library->isLoadingChats());
    EXPECT_FALSE(library->chatsDir());
    EXPECT_FALSE(QFileInfo::exists(chatsDir()));
    // Nothing to delete from and nowhere to write.
    QCoro::waitFor(library->_deleteChatByFolder(QStringLiteral("1")));
    // Writing the index fails as there is nowhere to write.
    EXPECT_FALSE(QCoro::waitFor(library->writeIndex()));
}
