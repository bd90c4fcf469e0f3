// Disk space of the library: folder sizes, their text form and the background count
// that publishes them.
#include "library/chat_library.h"
#include "library/folder_tree.h"
#include "library/incognito_folder.h"
#include "library/storage_sizes.h"
#include "support/deep_folder.h"
#include "support/file_permissions_bind.h"
#include "unit/library_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;

// Ties round up: 1152 / 1024 is exactly 1.125 and prints "1.13", where rounding half to even would
// give "1.12". A value moves to the next unit only once it exceeds 1024 of the current one, so
// 1024 prints "1024.00 B" and 1025 prints "1.00 KB". Zero and negative counts print "0 B" with no
// decimals. TB is the largest unit: the int64 maximum, 2^63 - 1, is just under 2^23 TB and prints
// "8388608.00 TB".
TEST(FormatBytes, FollowsTheUnitTable)
{
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B"},
        {-5, "0 B"},
        {1, "1.00 B"},
        {1023, "1023.00 B"},
        {1024, "1024.00 B"},
        {1025, "1.00 KB"},
        {1152, "1.13 KB"},  // 1.125 exactly: a tie rounds up
        {1408, "1.38 KB"},  // 1.375
        {1664, "1.63 KB"},  // 1.625
        {1536, "1.50 KB"},
        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},
        {std::int64_t(5) << 30, "5.00 GB"},
        {(std::int64_t(1) << 40) + (std::int64_t(1) << 37), "1.13 TB"},
        {std::int64_t(2048) << 40, "2048.00 TB"},
        {std::numeric_limits<std::int64_t>::max(), "8388608.00 TB"},
    };
    // Streaming the byte count names the failing case, since the loop gives every case the same
    // source location.
    for (const auto& c : cases)
        EXPECT_EQ(_formatBytes(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// Sizes of a folder tree add up regular files only. Symbolic links are never followed, whether
// they point to a file, a folder or nothing.
TEST(DirSize, CountsRegularFilesBelowTheFolderAndNothingBehindLinks)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/chat");
    ASSERT_TRUE(writeAll(root + QStringLiteral("/chat.txt"), QByteArray(100, 'x')));
    ASSERT_TRUE(writeAll(root + QStringLiteral("/Media/deep/IMG.jpg"), QByteArray(2000, 'y')));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/empty")));
    const QString big = tmp.path() + QStringLiteral("/big.bin");
    ASSERT_TRUE(writeAll(big, QByteArray(50000, 'z')));
    // A followed link would add 50000 bytes here. The folder link below would add the whole
    // temporary folder, the chat included.
    ASSERT_TRUE(QFile::link(big, root + QStringLiteral("/link-to-file")));
    ASSERT_TRUE(QFile::link(tmp.path(), root + QStringLiteral("/link-to-folder")));
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/gone"), root + QStringLiteral("/dangling")));

    // 100 for chat.txt plus 2000 for the nested IMG.jpg. The empty folder adds nothing and every
    // link adds nothing.
    EXPECT_EQ(directorySize(root), 2100);
    EXPECT_EQ(QCoro::waitFor(_getDirSize(root)), 2100);
    EXPECT_EQ(directorySize(tmp.path() + QStringLiteral("/missing")), 0);
    // A path naming a regular file counts as no folder and gives 0, not its own 50000 bytes.
    EXPECT_EQ(directorySize(big), 0);
    EXPECT_EQ(directorySize(QString()), 0);
}

// Counting and removal go relative to open folders: a folder deeper than the system's path
// limit is counted whole and removed whole, by every removal the library has.
TEST(FolderTree, AFolderDeeperThanThePathLimitIsCountedAndRemovedWhole)
{
    QTemporaryDir tmp;
    struct Removal {
        const char* label;
        std::function<bool(const QString&)> remove;
    };
    const Removal removals[] = {
        {"chat folder", removeChatFolderBlocking},
        {"incognito folder", removeIncognitoFolderBlocking},
        {"folder tree", [](const QString& p) { return !removeFolderTree(p); }},
    };
    for (const Removal& removal : removals) {
        SCOPED_TRACE(removal.label);
        // Every pass rebuilds the same root. The emptiness check at the end of each pass makes
        // sure the next one starts from a clean temporary folder.
        const QString root = tmp.path() + QStringLiteral("/chat");
        ASSERT_TRUE(writeAll(root + QStringLiteral("/chat.txt"), QByteArray(100, 'x')));
        ASSERT_TRUE(writeAll(root + QStringLiteral("/Media/IMG-0001.jpg"), QByteArray(2000, 'y')));
        dovrin::testing::TooDeepFolder deep(root + QStringLiteral("/Media"), 24, 30000);
        ASSERT_TRUE(deep.ok());

        const DirSize measured = measureDirectoryBlocking(root);
        // 100 + 2000 for the shallow files, plus the 30000 bytes the deep folder holds below the
        // path limit.
        EXPECT_EQ(measured.bytes, 32100);
        EXPECT_FALSE(measured.error.has_value()) << measured.error->toStdString();
        EXPECT_EQ(QCoro::waitFor(_getDirSize(root)), 32100);

        EXPECT_TRUE(removal.remove(root));
        EXPECT_FALSE(QFileInfo::exists(root));
        EXPECT_TRUE(QDir(tmp.path()).isEmpty());
    }
}

// A walk that meets a folder it may not read keeps what it counted, says why, and goes no
// further; a removal that meets one says so and leaves what it could not reach.
TEST(FolderTree, AFolderThatCannotBeReadEndsTheWalkAndFailsTheRemoval)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/chat");
    ASSERT_TRUE(writeAll(root + QStringLiteral("/a.txt"), QByteArray(100, 'x')));
    ASSERT_TRUE(writeAll(root + QStringLiteral("/b.jpg"), QByteArray(2000, 'y')));
    ASSERT_TRUE(writeAll(root + QStringLiteral("/Locked/c.opus"), QByteArray(30000, 'z')));
    const QString locked = root + QStringLiteral("/Locked");
    // With no permissions at all, the walk can neither list nor enter Locked, while root and its
    // two files stay readable.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    DirSize measured;
    std::optional<QString> removal;
    {
        dovrin::testing::FilePermissionsBind bind;
        measured = measureDirectoryBlocking(root);
        removal = removeFolderTree(root);
    }
    // Permissions come back before the checks, so c.opus can be read below and the temporary
    // folder can remove itself.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A folder's own files count before anything below it is entered.
    EXPECT_EQ(measured.bytes, 2100);
    ASSERT_TRUE(measured.error.has_value());
    EXPECT_TRUE(measured.error->contains(QStringLiteral("Permission denied"))) << measured.error->toStdString();
    // The error text carries the system's reason and the full path of the folder that stopped the
    // walk.
    EXPECT_TRUE(measured.error->contains(locked)) << measured.error->toStdString();
    ASSERT_TRUE(removal.has_value());
    EXPECT_TRUE(removal->contains(locked)) << removal->toStdString();
    // The removal left the unreachable file untouched, and it is still byte for byte what was
    // written.
    EXPECT_EQ(readAll(locked + QStringLiteral("/c.opus")), QByteArray(30000, 'z'));

    const DirSize missing = measureDirectoryBlocking(root + QStringLiteral("/missing"));
    EXPECT_EQ(missing.bytes, 0);
    EXPECT_FALSE(missing.error.has_value()) << "a missing folder is no failure";
}

// removeFolderTree returns nullopt on success. Links inside the tree are removed without touching
// their targets.
TEST(FolderTree, RemovalTakesLinksAsLinksAndLeavesAFileAlone)
{
    QTemporaryDir tmp;
    const QString outside = tmp.path() + QStringLiteral("/outside");
    ASSERT_TRUE(writeAll(outside + QStringLiteral("/keep.txt"), "mine"));
    const QString root = tmp.path() + QStringLiteral("/chat");
    ASSERT_TRUE(writeAll(root + QStringLiteral("/Media/chat.txt"), "x"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/Media/folder-link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), root + QStringLiteral("/file-link")));
    EXPECT_FALSE(removeFolderTree(root).has_value());
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep.txt")), QByteArray("mine"));

    const QString link = tmp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside, link));
    // When the given path is itself a link, the link is removed and the folder it points to keeps
    // its contents.
    EXPECT_FALSE(removeFolderTree(link).has_value());
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep.txt")), QByteArray("mine"));

    const QString file = outside + QStringLiteral("/keep.txt");
    // A regular file and a missing path both give no error, and the file is not deleted.
    EXPECT_FALSE(removeFolderTree(file).has_value());
    EXPECT_FALSE(removeFolderTree(tmp.path() + QStringLiteral("/missing")).has_value());
    EXPECT_EQ(readAll(file), QByteArray("mine"));
    // An empty path is refused with an error.
    EXPECT_TRUE(removeFolderTree(QString()).has_value());
    // sub is created so that "sub/.." names an existing folder that resolves to outside itself.
    // Paths ending in "." or ".." are refused, and keep.txt survives each attempt.
    for (const QString& dots : {outside + QStringLiteral("/."), outside + QStringLiteral("/sub/..")}) {
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub")));
        EXPECT_TRUE(removeFolderTree(dots).has_value()) << dots.toStdString();
        EXPECT_EQ(readAll(file), QByteArray("mine"));
    }
}

namespace {

class StorageCountTest : public dovrin::testing::LibraryFixture {
protected:
    void writeChat(const QString& folder, qsizetype bytes)
    {
        ASSERT_TRUE(writeAll(chatDir(folder) + QStringLiteral("/chat.txt"), QByteArray(bytes, 'a')));
    }
    QByteArray entry(const char* folder)
    {
        // One index entry in the chatMap form the library reads. Only the folder varies between
        // entries.
        return QByteArray(R"({"name":"C","folder":")") + folder + R"(","date":"d","time":"t"})";
    }
    // Runs one storage count to the end and reports whether it published its result.
    bool count() { return QCoro::waitFor(library->_calculateStorageSizes()); }
};

} // namespace

// The total adds every index entry, duplicates included: 1000 + 300 + 300 + 40 = 1640. The
// 9999-byte file in Documents is not counted, even though ".." would lead to it if followed.
TEST_F(StorageCountTest, SizesPerFolderValueAndATotalOverEveryEntry)
{
    writeChat(QStringLiteral("1"), 1000);
    writeChat(QStringLiteral("2"), 300);
    writeChat(QStringLiteral("5"), 40);
    ASSERT_TRUE(writeAll(engine.documents() + QStringLiteral("/outside.bin"), QByteArray(9999, 'o')));
    // "3" was removed outside the application; "2" is listed twice; "old/5" is sized by
    // its last segment; ".." names no chat folder.
    ASSERT_TRUE(writeAll(indexFile(), QByteArray(R"({"chatMap":[)") + entry("1") + "," + entry("2") + "," +
                                          entry("3") + "," + entry("2") + "," + entry("old/5") + "," +
                                          entry("..") + "]}"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(count());

    const auto& sizes = library->chatSizes();
    EXPECT_EQ(sizes.value(QStringLiteral("1")), 1000);
    EXPECT_EQ(sizes.value(QStringLiteral("2")), 300);
    // A default of -1 shows the key is present with size 0, not merely absent from the map.
    EXPECT_EQ(sizes.value(QStringLiteral("3"), -1), 0);
    EXPECT_EQ(sizes.value(QStringLiteral("old/5")), 40);
    EXPECT_EQ(sizes.value(QStringLiteral(".."), -1), 0);
    // Five distinct folder values: "1", "2", "3", "old/5" and "..". The second "2" adds no key.
    EXPECT_EQ(sizes.size(), 5);
    EXPECT_EQ(library->totalBytes(), 1000 + 300 + 300 + 40);
    EXPECT_FALSE(library->isCalculatingStorage());
}

TEST_F(StorageCountTest, ACountStopsWhenTheListChangesUnderItButNotWhenItIsReloaded)
{
    writeChat(QStringLiteral("1"), 1000);
    ASSERT_TRUE(writeAll(indexFile(), QByteArray(R"({"chatMap":[)") + entry("1") + "]}"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(count());
    ASSERT_EQ(library->totalBytes(), 1000);

    // An import appends while the count waits for its first folder.
    writeChat(QStringLiteral("2"), 500);
    // Until release, the gate keeps the count from reaching its first folder, so the append lands
    // while the count is still running.
    dovrin::testing::PoolGate hold;
    auto stale = library->_calculateStorageSizes();
    EXPECT_TRUE(library->isCalculatingStorage());
    auto append = library->appendEntryAndWrite(
        {QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("d"), QStringLiteral("t")});
    hold.release();
    ASSERT_TRUE(QCoro::waitFor(std::move(append)));
    // The count saw the list change under it, so it returns false and publishes nothing. The total
    // stays at the old 1000.
    EXPECT_FALSE(QCoro::waitFor(std::move(stale)));
    EXPECT_EQ(library->totalBytes(), 1000);
    EXPECT_FALSE(library->chatSizes().contains(QStringLiteral("2")));
    // A stopped count leaves the flag set. Only the later full count clears it.
    EXPECT_TRUE(library->isCalculatingStorage());

    // A reload replaces the list; a count over the old one still publishes. With one
    // worker the reload is read between the count's two folders.
    auto* pool = QThreadPool::globalInstance();
    // The global pool is shared with every later test, so its thread count is saved here and
    // restored after the block.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    {
        dovrin::testing::PoolGate gate;
        auto overOldList = library->_calculateStorageSizes();
        auto reload = library->_initChatsAndStorage();
        gate.release();
        ASSERT_TRUE(QCoro::waitFor(std::move(reload)));
        // A reload replaces the list rather than changing it, so the count over the old list still
        // finishes and publishes.
        EXPECT_TRUE(QCoro::waitFor(std::move(overOldList)));
    }
    pool->setMaxThreadCount(threads);

    ASSERT_TRUE(count());
    // A fresh count over the reloaded list gives 1000 for "1" plus 500 for "2".
    EXPECT_EQ(library->totalBytes(), 1500);
    EXPECT_FALSE(library->isCalculatingStorage());
}

// When the deletion returns, the count has already been redone: the total and sizes are current
// and no count is running.
TEST_F(StorageCountTest, DeletionWaitsForAFreshCount)
{
    writeChat(QStringLiteral("1"), 1000);
    writeChat(QStringLiteral("2"), 500);
    ASSERT_TRUE(writeAll(indexFile(), QByteArray(R"({"chatMap":[)") + entry("1") + "," + entry("2") + "]}"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(count());
    ASSERT_EQ(library->totalBytes(), 1500);

    QCoro::waitFor(library->_deleteChatByFolder(QStringLiteral("1")));
    EXPECT_EQ(library->totalBytes(), 500);
    EXPECT_FALSE(library->chatSizes().contains(QStringLiteral("1")));
    EXPECT_FALSE(library->isCalculatingStorage());
}

TEST_F(StorageCountTest, AChatDeeperThanThePathLimitIsCountedAndDeletedWhole)
{
    writeChat(QStringLiteral("1"), 1000);
    writeChat(QStringLiteral("2"), 500);
    auto deep = std::make_unique<dovrin::testing::TooDeepFolder>(chatDir(QStringLiteral("1")), 24, 7000);
    ASSERT_TRUE(deep->ok());
    ASSERT_TRUE(writeAll(indexFile(), QByteArray(R"({"chatMap":[)") + entry("1") + "," + entry("2") + "]}"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(count());
    // 1000 for chat.txt plus the 7000 bytes the deep folder holds past the path limit.
    EXPECT_EQ(library->chatSizes().value(QStringLiteral("1")), 8000);
    EXPECT_EQ(library->totalBytes(), 8500);

    QCoro::waitFor(library->_deleteChatByFolder(QStringLiteral("1")));
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
    // The deleted chat's entry is gone from the index as well as its folder from disk.
    EXPECT_EQ(folderValues(), QStringList{QStringLiteral("2")});
    EXPECT_EQ(library->totalBytes(), 500);
}

// Without a load, the library has no chats folder to count, so the count fails and leaves the
// total at 0.
TEST_F(StorageCountTest, NothingIsCountedBeforeALoadFoundTheLibrary)
{
    EXPECT_FALSE(count());
    EXPECT_FALSE(library->isCalculatingStorage());
    EXPECT_EQ(library->totalBytes(), 0);
}
