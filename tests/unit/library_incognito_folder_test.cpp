// Wiping and preparing <documents>/incognito on a real disk: what goes, and that a link
// never takes what it points to with it.
#include "library/incognito_folder.h"
#include "support/deep_folder.h"
#include "unit/library_test_support.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;

namespace {

// Works on the real `<documents>/incognito` path of the fixture's engine.
class IncognitoFolderTest : public dovrin::testing::LibraryFixture {
protected:
    QString incognito() const { return engine.documents() + QStringLiteral("/incognito"); }
    // A folder outside the documents folder with a file in it.
    QString outsideFolder()
    {
        // Lies under the test root but not under the documents folder, so a wipe that follows a
        // link into it would show up as a missing keep.txt.
        const QString dir = engine.root.path() + QStringLiteral("/elsewhere");
        EXPECT_TRUE(writeAll(dir + QStringLiteral("/keep.txt"), "mine"));
        return dir;
    }
};

// The library's own path for the folder is the documents folder plus "/incognito".
TEST_F(IncognitoFolderTest, ThePathIsUnderTheDocumentsFolder) { EXPECT_EQ(incognitoFolderPath(), incognito()); }

TEST_F(IncognitoFolderTest, TheWipeRemovesTheFolderWithEverythingInIt)
{
    ASSERT_TRUE(writeAll(incognito() + QStringLiteral("/chat.txt"), "x"));
    ASSERT_TRUE(writeAll(incognito() + QStringLiteral("/Media/deep/IMG.jpg"), "y"));
    // The wipe also removes nested folders that writeAll created only for the file path.
    EXPECT_TRUE(QCoro::waitFor(_removeIncognitoFolder(incognito())));
    EXPECT_FALSE(QFileInfo::exists(incognito()));
    // Nothing there is nothing to do.
    EXPECT_TRUE(QCoro::waitFor(_removeIncognitoFolder(incognito())));
}

// A tree deeper than the system's path limit (as an older extractor could write) goes
// whole, and the next archive gets an empty folder.
TEST_F(IncognitoFolderTest, AFolderDeeperThanThePathLimitIsWipedWholeAndPreparedAgain)
{
    ASSERT_TRUE(writeAll(incognito() + QStringLiteral("/chat.txt"), "x"));
    {
        // The deep tree is built inside the incognito folder and lives only until the closing
        // brace.
        dovrin::testing::TooDeepFolder deep(incognito(), 24, 100);
        ASSERT_TRUE(deep.ok());
        // Preparing the folder wipes the over-long tree and leaves an empty folder in its place.
        EXPECT_TRUE(QCoro::waitFor(_recreateIncognitoFolder(incognito())));
        EXPECT_TRUE(QDir(incognito()).isEmpty());
    }
    // Builds a second deep tree, this time for the plain wipe.
    dovrin::testing::TooDeepFolder again(incognito(), 24, 100);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(QCoro::waitFor(_removeIncognitoFolder(incognito())));
    EXPECT_FALSE(QFileInfo::exists(incognito()));
}

TEST_F(IncognitoFolderTest, ALinkNamedIncognitoGoesAsALinkOnly)
{
    const QString target = outsideFolder();
    // On Unix QFile::link makes a symbolic link, so incognito itself is now a link to the outside
    // folder.
    ASSERT_TRUE(QFile::link(target, incognito()));
    EXPECT_TRUE(QCoro::waitFor(_removeIncognitoFolder(incognito())));
    // The link is checked on its own because `exists` follows links; a dangling link would report
    // false.
    EXPECT_FALSE(QFileInfo(incognito()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(incognito()));
    EXPECT_EQ(readAll(target + QStringLiteral("/keep.txt")), QByteArray("mine"));

    // A dangling link goes too.
    ASSERT_TRUE(QFile::link(engine.root.path() + QStringLiteral("/nowhere"), incognito()));
    // The blocking variant must also return true when the link points nowhere.
    EXPECT_TRUE(removeIncognitoFolderBlocking(incognito()));
    EXPECT_FALSE(QFileInfo(incognito()).isSymLink());
}

TEST_F(IncognitoFolderTest, ALinkInsideTheFolderIsRemovedWithoutEnteringIt)
{
    const QString target = outsideFolder();
    ASSERT_TRUE(writeAll(incognito() + QStringLiteral("/chat.txt"), "x"));
    // The link sits inside a real incognito folder. The wipe must unlink it rather than descend
    // into the outside folder.
    ASSERT_TRUE(QFile::link(target, incognito() + QStringLiteral("/out")));
    EXPECT_TRUE(removeIncognitoFolderBlocking(incognito()));
    EXPECT_FALSE(QFileInfo::exists(incognito()));
    EXPECT_EQ(readAll(target + QStringLiteral("/keep.txt")), QByteArray("mine"));
}

TEST_F(IncognitoFolderTest, PreparingLeavesAnEmptyRealFolderInPlaceOfWhatWasThere)
{
    ASSERT_TRUE(writeAll(incognito() + QStringLiteral("/old chat.txt"), "x"));
    EXPECT_TRUE(QCoro::waitFor(_recreateIncognitoFolder(incognito())));
    EXPECT_TRUE(QDir(incognito()).isEmpty());

    const QString target = outsideFolder();
    // The real folder is cleared first so that a link can take its place.
    ASSERT_TRUE(QDir(incognito()).removeRecursively());
    ASSERT_TRUE(QFile::link(target, incognito()));
    EXPECT_TRUE(QCoro::waitFor(_recreateIncognitoFolder(incognito())));
    const QFileInfo info(incognito());
    // Preparing replaced the link with a real, empty directory; the target kept its file.
    EXPECT_TRUE(info.isDir());
    EXPECT_FALSE(info.isSymLink());
    EXPECT_TRUE(QDir(incognito()).isEmpty());
    EXPECT_EQ(readAll(target + QStringLiteral("/keep.txt")), QByteArray("mine"));
}

TEST_F(IncognitoFolderTest, WipesThatOverlapAllEndWithTheFolderGone)
{
    // Twenty folders of fifty files, 1000 in all, give the four wipes a tree large enough to run
    // at the same time.
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 50; ++f)
            ASSERT_TRUE(writeAll(incognito() + QStringLiteral("/d%1/f%2.bin").arg(d).arg(f), "x"));
    // A pop, the page's end, then paused and detached on a quit: four wipes at once.
    std::vector<QCoro::Task<bool>> wipes;
    // All four wipes are created before any is awaited. Each must report success even when another
    // one removed the files first.
    for (int i = 0; i < 4; ++i)
        wipes.push_back(_removeIncognitoFolder(incognito()));
    for (auto& w : wipes)
        EXPECT_TRUE(QCoro::waitFor(std::move(w)));
    EXPECT_FALSE(QFileInfo::exists(incognito()));
}

TEST_F(IncognitoFolderTest, AFileOfThatNameIsLeftAloneAndPreparingFails)
{
    // A regular file named incognito is not removed by preparing. Preparing reports false and the
    // file's content stays.
    ASSERT_TRUE(writeAll(incognito(), "not ours"));
    EXPECT_FALSE(recreateIncognitoFolderBlocking(incognito()));
    EXPECT_EQ(readAll(incognito()), QByteArray("not ours"));
}

} // namespace
