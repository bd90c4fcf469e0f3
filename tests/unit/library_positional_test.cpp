// The index as the route pages handle it: the whole object read and written back, and
// deletion by list position that never reaches outside the library folder.
#include "library/positional_index.h"
#include "support/as_nobody.h"
#include "support/fake_plugins.h"
#include "unit/library_test_support.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>


using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;

namespace {

// The fixture paths mirror the library layout under the engine's documents folder: a chats folder
// holding chat_map.json and one folder per chat.
class PositionalIndexTest : public ::testing::Test {
protected:
    QString documents() const { return engine.documents(); }
    QString chatsDir() const { return documents() + QStringLiteral("/chats"); }
    QString indexFile() const { return chatsDir() + QStringLiteral("/chat_map.json"); }
    QString chatDir(const QString& folder) const { return chatsDir() + QLatin1Char('/') + folder; }

    // Builds one entry's JSON with a fixed date and time, so entries differ only by name and
    // folder.
    static ChatEntry entry(const char* name, const char* folder)
    {
        return ChatMapEntry{QString::fromUtf8(name), QString::fromUtf8(folder), QStringLiteral("2024-01-01"),
                            QStringLiteral("10:00:00")}
            .toJson();
    }

    // Writes the encoded object, then gives each entry whose folder value names a chat folder a
    // one-line log, so a deletion has a real folder to remove. Entries whose value names no folder
    // get none.
    void seed(const IndexObject& index)
    {
        ASSERT_TRUE(writeAll(indexFile(), encodeIndexObject(index)));
        for (const auto& e : chatMapOf(index)) {
            if (const auto path = chatFolderPath(chatsDir(), entryFolder(e))) {
                ASSERT_TRUE(writeAll(*path + QStringLiteral("/chat.txt"), "12/03/2023, 10:15 - Anna: Hi\n"));
            }
        }
    }

    // The form that reads the index from the file itself. It checks that the position still holds
    // the expected entry before it deletes, and blocks until the coroutine ends.
    PositionDeletion deleteInFile(std::size_t position, const ChatEntry& expected)
    {
        return QCoro::waitFor(deleteChatAtPositionInFile(chatsDir(), indexFile(), position, expected));
    }

    dovrin::testing::TestEngine engine;
};

// One read case: the file text or none, the status of a plain read, the status of loadOrCreate,
// and the exact bytes on disk afterwards.
struct ReadCase {
    const char* label;
    const char* text;  // null: no index file
    IndexRead::Status read;
    IndexRead::Status loadOrCreate;
    const char* fileAfterLoad;  // what the file holds after loadOrCreate
};

// Lets GoogleTest name a failing parameter by its label.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class IndexReadTest : public PositionalIndexTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IndexReadTest, ReadsTheWholeObjectCreatesAMissingIndexAndRebuildsAnUnreadableOne)
{
    const ReadCase& c = GetParam();
    // The chats folder is made first, so that loadOrCreate can create a missing index inside it.
    ASSERT_TRUE(QDir().mkpath(chatsDir()));
    if (c.text) {
        ASSERT_TRUE(writeAll(indexFile(), c.text));
    }

    const IndexRead read = QCoro::waitFor(readIndexObject(indexFile()));
    EXPECT_EQ(read.status, c.read);
    // readIndexObject only reports. The file exists afterwards exactly when the case wrote one.
    EXPECT_EQ(QFileInfo::exists(indexFile()), c.text != nullptr) << "reading alone creates nothing";

    const IndexRead loaded = QCoro::waitFor(loadOrCreateIndexObject(chatsDir(), indexFile()));
    EXPECT_EQ(loaded.status, c.loadOrCreate);
    EXPECT_EQ(readAll(indexFile()), QByteArray(c.fileAfterLoad));
    // For a read or created index, the returned object must encode back to the bytes now on disk.
    // For example, the nullChatMap case keeps chatMap as null.
    if (loaded.status == IndexRead::Status::Read || loaded.status == IndexRead::Status::Created) {
        EXPECT_EQ(encodeIndexObject(loaded.index), QByteArray(c.fileAfterLoad)) << "the object as the file holds it";
    }
    // An unreadable index is kept, byte for byte, before a fresh one takes its place.
    const QStringList kept = QDir(chatsDir()).entryList({QStringLiteral("chat_map.json.damaged-*")}, QDir::Files);
    if (c.read == IndexRead::Status::Unreadable) {
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readAll(chatsDir() + QLatin1Char('/') + kept[0]), QByteArray(c.text));
        ASSERT_TRUE(loaded.notice);
        EXPECT_TRUE(loaded.notice->contains(kept[0])) << loaded.notice->toStdString();
    } else {
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_FALSE(loaded.notice);
    }
}

using S = IndexRead::Status;
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexReadTest,
    ::testing::Values(
        ReadCase{"missing", nullptr, S::Missing, S::Created, R"({"chatMap":[]})"},
        ReadCase{"extraMembers", R"({"v":2,"chatMap":[{"name":"A","x":1,"folder":"1"}],"z":[true]})", S::Read, S::Read,
                 R"({"v":2,"chatMap":[{"name":"A","x":1,"folder":"1"}],"z":[true]})"},
        ReadCase{"nullChatMap", R"({"chatMap":null})", S::Read, S::Read, R"({"chatMap":null})"},
        ReadCase{"noChatMap", R"({})", S::Read, S::Read, R"({})"},
        ReadCase{"chatMapNotAList", R"({"chatMap":5})", S::Unreadable, S::Read, R"({"chatMap":[]})"},
        ReadCase{"entryNotAnObject", R"({"chatMap":["a"]})", S::Unreadable, S::Read, R"({"chatMap":[]})"},
        ReadCase{"topLevelNull", "null", S::Unreadable, S::Read, R"({"chatMap":[]})"},
        ReadCase{"notJson", "{\"chatMap\":[", S::Unreadable, S::Read, R"({"chatMap":[]})"},
        ReadCase{"byteOrderMark", "\xEF\xBB\xBF{\"chatMap\":[]}", S::Unreadable, S::Read, R"({"chatMap":[]})"},
        ReadCase{"notUtf8", "{\"chatMap\":[{\"name\":\"\xFF\"}]}", S::Unreadable, S::Read, R"({"chatMap":[]})"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PositionalIndexTest, LoadOrCreateMakesTheLibraryFolderButNotTheDocumentsFolder)
{
    // The first call creates the index inside the existing chats folder.
    const IndexRead first = QCoro::waitFor(loadOrCreateIndexObject(chatsDir(), indexFile()));
    EXPECT_EQ(first.status, IndexRead::Status::Created);
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));

    ASSERT_TRUE(QDir(documents()).removeRecursively());
    // With the whole documents folder removed, loadOrCreate does not rebuild the path. It reports
    // Unreadable, and documents stays absent.
    const IndexRead second = QCoro::waitFor(loadOrCreateIndexObject(chatsDir(), indexFile()));
    EXPECT_EQ(second.status, IndexRead::Status::Unreadable);
    EXPECT_FALSE(QFileInfo::exists(documents())) << "the library folder is made only inside existing documents";
}

TEST_F(PositionalIndexTest, DeletesThePositionWithItsFolderAndWritesTheWholeObjectBack)
{
    // A top-level member and a key on one entry must both survive the rewrite.
    IndexObject index = indexOf({entry("A", "1"), entry("B", "2"), entry("C", "3")});
    index["theme"] = "dark";
    index["chatMap"][1]["pinned"] = true;  // an entry key no screen reads
    seed(index);

    // Position 1, with its own entry as the expected value, removes folder 2 and nothing else.
    const PositionDeletion out = deleteInFile(1, index["chatMap"][1]);
    ASSERT_EQ(out.status, PositionDeletion::Status::Deleted);
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("2"))));
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("3"))));
    // The expected text is the seeded object less its middle entry, with pinned gone along with
    // that entry and theme still after chatMap.
    const QByteArray expected =
        R"({"chatMap":[{"name":"A","folder":"1","date":"2024-01-01","time":"10:00:00"},)"
        R"({"name":"C","folder":"3","date":"2024-01-01","time":"10:00:00"}],"theme":"dark"})";
    EXPECT_EQ(readAll(indexFile()), expected);
    EXPECT_EQ(encodeIndexObject(out.index), expected);
}

TEST_F(PositionalIndexTest, ChatMapOnlyRewriteDropsOtherMembersAndKeepsEntryKeys)
{
    IndexObject index = indexOf({entry("A", "1"), entry("B", "2")});
    index["chatMap"][0]["pinned"] = true;
    index["theme"] = "dark";
    seed(index);

    // With ChatMapOnly the written file is built from the object passed in, which here holds only
    // chatMap. So theme is dropped from disk, while pinned on the kept entry remains.
    const PositionDeletion out = QCoro::waitFor(deleteChatAtPosition(
        chatsDir(), indexFile(), indexOf(chatMapOf(index)), 1, index["chatMap"][1], IndexRewrite::ChatMapOnly));
    ASSERT_EQ(out.status, PositionDeletion::Status::Deleted);
    EXPECT_EQ(readAll(indexFile()),
              QByteArray(R"({"chatMap":[{"name":"A","folder":"1","date":"2024-01-01","time":"10:00:00","pinned":true}]})"));
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("2"))));
}

TEST_F(PositionalIndexTest, APositionThatNoLongerHoldsTheEntryDeletesNothing)
{
    const IndexObject index = indexOf({entry("A", "1"), entry("B", "2")});
    seed(index);
    const QByteArray before = readAll(indexFile());

    struct Case {
        const char* label;
        std::size_t position;
        ChatEntry expected;
    };
    // Each case must match nothing: a position past the end, an entry that now sits at another
    // position, and an entry whose folder matches but whose name does not. A matching folder alone
    // is therefore not enough.
    const Case cases[] = {
        {"past the end", 2, entry("B", "2")},
        {"another entry there now", 0, entry("B", "2")},
        {"same folder, other name", 1, entry("Bee", "2")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deleteInFile(c.position, c.expected).status, PositionDeletion::Status::NoSuchEntry) << c.label;
        // A refused deletion leaves the file bytes and both chat folders as they were.
        EXPECT_EQ(readAll(indexFile()), before) << c.label;
        EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))) && QFileInfo::exists(chatDir(QStringLiteral("2"))))
            << c.label;
    }
}

TEST_F(PositionalIndexTest, FolderValuesThatNameNoChatFolderNeverDeleteOutsideOne)
{
    struct Case {
        const char* folder;
        const char* removedChild;  // the chat folder the value names, or null
    };
    // Values whose last part is empty, "." or ".." name no chat folder, so only the entry goes.
    // For a/b/c and ../../c only the last part counts, so the folder c inside the chats folder is
    // removed.
    const Case cases[] = {{"..", nullptr}, {"/", nullptr},     {"a/../..", nullptr},
                          {"", nullptr},   {".", nullptr},     {"x/..", nullptr},
                          {"a/b/c", "c"},  {"../../c", "c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each case starts from a fresh documents folder holding one file outside the library and
        // two chat folders.
        ASSERT_TRUE(QDir(documents()).removeRecursively());
        ASSERT_TRUE(writeAll(documents() + QStringLiteral("/keep.txt"), "mine"));
        ASSERT_TRUE(writeAll(chatDir(QStringLiteral("c")) + QStringLiteral("/chat.txt"), "log"));
        ASSERT_TRUE(writeAll(chatDir(QStringLiteral("other")) + QStringLiteral("/chat.txt"), "log"));
        const IndexObject index = indexOf({entry("Odd", c.folder), entry("Other", "other")});
        ASSERT_TRUE(writeAll(indexFile(), encodeIndexObject(index)));

        // The deletion succeeds even when there is no folder to remove, and the entry still leaves
        // the index.
        ASSERT_EQ(deleteInFile(0, index["chatMap"][0]).status, PositionDeletion::Status::Deleted);
        EXPECT_TRUE(QFileInfo::exists(documents() + QStringLiteral("/keep.txt")));
        EXPECT_TRUE(QFileInfo::exists(indexFile()));
        EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("other"))));
        // The folder c survives exactly when the value names no chat folder.
        EXPECT_EQ(QFileInfo::exists(chatDir(QStringLiteral("c"))), c.removedChild == nullptr);
        EXPECT_EQ(readAll(indexFile()), encodeIndexObject(indexOf({entry("Other", "other")})));
    }
}

TEST_F(PositionalIndexTest, TwoEntriesOfOneFolderLoseTheFolderButOnlyTheChosenEntry)
{
    // Both entries share folder 1. Deleting the second entry removes the shared folder but keeps
    // the first entry in the index.
    const IndexObject index = indexOf({entry("First", "1"), entry("Second", "1")});
    seed(index);
    ASSERT_EQ(deleteInFile(1, index["chatMap"][1]).status, PositionDeletion::Status::Deleted);
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
    EXPECT_EQ(readAll(indexFile()), encodeIndexObject(indexOf({entry("First", "1")})));
}

TEST_F(PositionalIndexTest, ADamagedIndexOnDiskIsNeverWrittenOver)
{
    const IndexObject shown = indexOf({entry("A", "1")});
    seed(shown);
    // The file is replaced with broken JSON after the shown list was seeded, so the list in memory
    // and the file disagree.
    ASSERT_TRUE(writeAll(indexFile(), "{\"chatMap\":[oops"));

    // Both the file-reading form and the in-memory form answer IndexUnreadable. Neither writes
    // over the damaged bytes or removes the chat folder.
    EXPECT_EQ(deleteInFile(0, shown["chatMap"][0]).status, PositionDeletion::Status::IndexUnreadable);
    const PositionDeletion fromMemory = QCoro::waitFor(
        deleteChatAtPosition(chatsDir(), indexFile(), shown, 0, shown["chatMap"][0], IndexRewrite::ChatMapOnly));
    EXPECT_EQ(fromMemory.status, PositionDeletion::Status::IndexUnreadable);
    EXPECT_EQ(readAll(indexFile()), QByteArray("{\"chatMap\":[oops"));
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
}

TEST_F(PositionalIndexTest, AFolderThatCannotBeRemovedLeavesTheIndexAsItWas)
{
    // Root removes what it likes.
    if (dovrin::testing::ranAsNobody())
        return;
    const IndexObject index = indexOf({entry("A", "1")});
    seed(index);
    const QByteArray before = readAll(indexFile());
    // Without write permission on the chat folder, its log cannot be removed.
    ASSERT_TRUE(QFile::setPermissions(chatDir(QStringLiteral("1")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const PositionDeletion out = deleteInFile(0, index["chatMap"][0]);
    // Write permission is restored before any check, so the fixture can delete the folder however
    // the checks turn out.
    QFile::setPermissions(chatDir(QStringLiteral("1")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A folder that stays means its entry stays too, so the index never drops a chat that is still
    // on disk.
    EXPECT_EQ(out.status, PositionDeletion::Status::FolderNotRemoved);
    EXPECT_EQ(readAll(indexFile()), before);
}

TEST_F(PositionalIndexTest, AReadStartedAfterADeletionSeesWhatTheDeletionWrote)
{
    const IndexObject index = indexOf({entry("A", "1"), entry("B", "2")});
    seed(index);
    // Both are handed to the index worker before either is awaited.
    auto deletion = deleteChatAtPositionInFile(chatsDir(), indexFile(), 0, index["chatMap"][0]);
    auto read = readIndexObject(indexFile());
    // The read is awaited first, yet it must see the list without A. The worker therefore runs the
    // two jobs in the order they were handed to it.
    const IndexRead seen = QCoro::waitFor(std::move(read));
    EXPECT_EQ(QCoro::waitFor(std::move(deletion)).status, PositionDeletion::Status::Deleted);
    EXPECT_EQ(encodeIndexObject(seen.index), encodeIndexObject(indexOf({entry("B", "2")})));
}

} // namespace
