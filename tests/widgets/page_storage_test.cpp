// The storage page over a real library: sizes per chat and in total, newest first, the
// deletion by position with its rewrite of the index, and what it does with odd indexes.

#include "library/storage_sizes.h"
#include "my_app.h"
#include "screens/pages/storage_page.h"
#include "support/deep_folder.h"
#include "support/file_permissions_bind.h"
#include "widgets/page_test_support.h"

#include <QThreadPool>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class StoragePageTest : public PageFixture {
protected:
    void open()
    {
        page = new StorageInfoPage;
        openPage(page, QStringLiteral("storage"));
        waitLoaded();
    }
    // Also fails if the QPointer has gone null, that is, if the page was destroyed.
    void waitLoaded() { ASSERT_EVENTUALLY(page && !page->isLoading(), 5000); }

    struct Row {
        QString name;
        QString size;
        int position;
    };
    // Reads the visible storageRow widgets. position is the row's index property, which deleteRow
    // matches to find the row to delete.
    std::vector<Row> rows() const
    {
        std::vector<Row> out;
        for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("storageRow"))) {
            if (!row->isVisibleTo(window.get()))
                continue;
            out.push_back({row->findChild<QLabel*>(QStringLiteral("storageRowName"))->text(),
                           row->findChild<QLabel*>(QStringLiteral("storageRowSize"))->text(),
                           row->property("position").toInt()});
        }
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& r : rows())
            out << r.name;
        return out;
    }
    // Clicks the delete button on every visible row with that position, then answers the
    // confirmation dialog with yes or no.
    void deleteRow(int position, bool confirm = true)
    {
        for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("storageRow")))
            if (row->isVisibleTo(window.get()) && row->property("position").toInt() == position)
                row->findChild<QAbstractButton*>(QStringLiteral("storageDeleteButton"))->click();
        answerDeleteDialog(confirm);
    }

    QPointer<StorageInfoPage> page;
};

TEST_F(StoragePageTest, ListsNewestFirstWithEachFoldersSizeAndTheirSum)
{
    // The last field adds that many media bytes on top of the 60-byte log, as the sizes below
    // show.
    prepareLibrary({{QStringLiteral("A"), QStringLiteral("1700000000000"), {}, {}, 1000},
                    {QStringLiteral("B"), QStringLiteral("1700000000001"), {}, {}, 3000},
                    {QStringLiteral("C"), QStringLiteral("1700000000002"), {}, {}, 0}});
    page = new StorageInfoPage;
    openPage(page, QStringLiteral("storage"));
    // Read before waitLoaded, so the label must show Calculating... while the sizes are still
    // being measured.
    EXPECT_EQ(labelText(QStringLiteral("storageTotal")), QStringLiteral("Calculating..."));
    waitLoaded();

    ASSERT_EQ(qstrlen(kLog), 60u);
    EXPECT_EQ(names(), (QStringList{"C", "B", "A"}));
    const auto r = rows();
    // C holds only the log: 60 B. B is 3000+60 = 3060 bytes, and 3060/1024 ≈ 2.99 KB. A is
    // 1060/1024 ≈ 1.04 KB. The total is 4180/1024 ≈ 4.08 KB.
    EXPECT_EQ(r[0].size, QStringLiteral("60.00 B"));
    EXPECT_EQ(r[1].size, QStringLiteral("2.99 KB"));
    EXPECT_EQ(r[2].size, QStringLiteral("1.04 KB"));
    EXPECT_EQ(page->totalBytes(), 4180);
    EXPECT_EQ(labelText(QStringLiteral("storageTotal")), QStringLiteral("4.08 KB"));
    EXPECT_EQ(page->backButton()->isVisible(), true);
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Storage Info"));
}

TEST_F(StoragePageTest, SharedAndSlashedFolderValuesAreMeasuredByTheirLastSegmentAndKeyedWhole)
{
    // Again shares One's folder, and Nested's folder value contains slashes. Rows run newest
    // first: Nested, Again, One.
    prepareLibrary({{QStringLiteral("One"), QStringLiteral("1700000000000"), {}, {}, 500},
                    {QStringLiteral("Again"), QStringLiteral("1700000000000")},
                    {QStringLiteral("Nested"), QStringLiteral("a/b/c"), {}, {}, 2000}});
    open();
    const qint64 log = qint64(qstrlen(kLog));
    const auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    // Again and One both measure the shared folder with its 500 bytes. Nested is measured in a
    // folder named by its last segment, c.
    EXPECT_EQ(r[0].size, library::_formatBytes(log + 2000));
    EXPECT_EQ(r[1].size, library::_formatBytes(log + 500));
    EXPECT_EQ(r[2].size, library::_formatBytes(log + 500));
    EXPECT_EQ(page->totalBytes(), 3 * log + 3000) << "the shared folder counts twice";
    // Sizes stay keyed by the whole folder value, so a/b/c is found and c is not.
    EXPECT_EQ(page->chatSizes().value(QStringLiteral("a/b/c")), log + 2000);
    EXPECT_FALSE(page->chatSizes().contains(QStringLiteral("c")));

    // Position 2 is Nested's place in the chatMap. Deleting it removes folder c and leaves the
    // shared folder counted twice, as 2 × (log+500).
    deleteRow(2);
    waitLoaded();
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("c"))));
    EXPECT_EQ(names(), (QStringList{"Again", "One"}));
    EXPECT_EQ(page->totalBytes(), 2 * (log + 500));
}

TEST_F(StoragePageTest, DeletingTheMiddleRowRewritesTheIndexWithChatMapOnly)
{
    // An extra top-level settings key lets the test show that the rewritten index keeps only
    // chatMap.
    library::IndexObject extra = library::IndexObject::object();
    extra["settings"] = {{"theme", "dark"}};
    const auto index = prepareLibrary({{QStringLiteral("A"), QStringLiteral("1")},
                                       {QStringLiteral("B"), QStringLiteral("2")},
                                       {QStringLiteral("C"), QStringLiteral("3")}},
                                      extra);
    open();
    {
        // While the index worker is held the deletion cannot finish.
        IndexWorkerGate gate;
        // While the gate is held, the deletion stays pending: the page is loading, the total reads
        // Calculating... and no rows are listed until the gate is released at the end of the
        // block.
        deleteRow(1);
        EXPECT_TRUE(page->isLoading()) << "the deletion shows the loading state";
        EXPECT_EQ(labelText(QStringLiteral("storageTotal")), QStringLiteral("Calculating..."));
        EXPECT_EQ(rows().size(), 0u);
    }
    waitLoaded();

    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("2"))));
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))) && QFileInfo::exists(chatDir(QStringLiteral("3"))));
    // The expected bytes are chatMap entries 0 and 2, encoded on their own, so settings is
    // dropped.
    EXPECT_EQ(readFile(indexFile()),
              library::encodeIndexObject(library::indexOf({index["chatMap"][0], index["chatMap"][2]})));
    EXPECT_EQ(names(), (QStringList{"C", "A"}));
}

TEST_F(StoragePageTest, ARowWhosePositionHoldsAnotherEntryOnDiskDeletesNothing)
{
    prepareLibrary({{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}});
    open();
    // Another screen rewrote the index since the rows were built: B is no longer there.
    const QByteArray changed = R"({"chatMap":[{"name":"A","folder":"1"},{"name":"D","folder":"4"}]})";
    ASSERT_TRUE(writeFile(indexFile(), changed));
    // Position 1 now holds D, not B, so nothing is deleted: the index stays byte for byte, folder
    // 2 stays, and the reload lists D and A.
    deleteRow(1);
    waitLoaded();
    EXPECT_EQ(readFile(indexFile()), changed);
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("2"))));
    EXPECT_EQ(names(), (QStringList{"D", "A"}));
}

TEST_F(StoragePageTest, CancellingTheConfirmationDeletesNothing)
{
    prepareLibrary({{QStringLiteral("A"), QStringLiteral("1")}});
    const QByteArray before = readFile(indexFile());
    open();
    // false answers the confirmation with no, so nothing starts loading.
    deleteRow(0, false);
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(readFile(indexFile()), before);
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
    EXPECT_EQ(names(), (QStringList{"A"}));
}

TEST_F(StoragePageTest, WithoutAnIndexTheLibraryIsEmptyAndNothingIsCreated)
{
    // No index was written. The total reads 0 B, and loading does not create the chats folder.
    open();
    EXPECT_EQ(labelText(QStringLiteral("storageTotal")), QStringLiteral("0 B"));
    EXPECT_EQ(labelText(QStringLiteral("storageEmptyText")), QStringLiteral("No chats found."));
    EXPECT_FALSE(QFileInfo::exists(chatsDir()));
}

TEST_F(StoragePageTest, AnIndexWithoutChatMapShowsNoChatsFirstAndKeepsTheRowsLater)
{
    prepareLibrary({{QStringLiteral("A"), QStringLiteral("1")}});
    const QByteArray listed = readFile(indexFile());
    // The first load reads an index without chatMap and lists nothing.
    ASSERT_TRUE(writeFile(indexFile(), R"({"other":1})"));
    open();
    EXPECT_EQ(labelText(QStringLiteral("storageEmptyText")), QStringLiteral("No chats found."));

    // Once rows exist, each reload keeps them. The full index lists A again, and an index with no
    // chatMap, with a null chatMap or that is not JSON leaves the earlier rows in place.
    for (const QByteArray& text : {listed, QByteArray(R"({"other":1})"), QByteArray(R"({"chatMap":null})"),
                                   QByteArray("{not json")}) {
        ASSERT_TRUE(writeFile(indexFile(), text));
        auto load = page->_loadChatsAndCalculateStorage();
        ASSERT_EVENTUALLY(load.isReady(), 5000);
        EXPECT_EQ(names(), (QStringList{"A"})) << text.toStdString();
    }
    EXPECT_EQ(readFile(indexFile()), QByteArray("{not json")) << "loading writes nothing";
}

TEST_F(StoragePageTest, FolderValuesThatNameNoChatFolderCountNothingAndDeleteNothingOnDisk)
{
    // Each pass starts from an empty documents folder holding a 7000-byte file that the odd folder
    // value could reach.
    for (const char* odd : {"..", "/", "a/../..", ""}) {
        SCOPED_TRACE(odd);
        ASSERT_TRUE(QDir(engine.documents()).removeRecursively());
        ASSERT_TRUE(writeFile(engine.documents() + QStringLiteral("/keep.bin"), QByteArray(7000, 'k')));
        prepareLibrary({{QStringLiteral("Odd"), QString::fromUtf8(odd)},
                        {QStringLiteral("Real"), QStringLiteral("1"), {}, {}, 100}});
        open();
        // Only Real counts: the log plus its 100 bytes. Neither keep.bin nor the library adds
        // anything.
        EXPECT_EQ(page->totalBytes(), qint64(qstrlen(kLog)) + 100) << "neither the documents nor the library count";
        // Row 0 is Odd by its chatMap position. Deleting it leaves every file on disk, and
        // afterwards only Real is listed.
        deleteRow(0);
        waitLoaded();
        EXPECT_TRUE(QFileInfo::exists(engine.documents() + QStringLiteral("/keep.bin")));
        EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
        EXPECT_TRUE(QFileInfo::exists(indexFile()));
        EXPECT_EQ(names(), (QStringList{"Real"}));
        // Closing the window ends the page before the next pass removes documents.
        window.reset();
        deliverEvents();
    }
}

TEST_F(StoragePageTest, AChatDeeperThanThePathLimitIsCountedWhole)
{
    prepareLibrary({{QStringLiteral("Deep"), QStringLiteral("1"), {}, {}, 0},
                    {QStringLiteral("Plain"), QStringLiteral("2"), {}, {}, 400}});
    // Nests files inside chat 1 that lie deeper than the path limit, as the test name states; the
    // expected size shows they hold 7000 bytes.
    TooDeepFolder deep(chatDir(QStringLiteral("1")), 24, 7000);
    ASSERT_TRUE(deep.ok());
    const qint64 log = qint64(qstrlen(kLog));

    ::testing::internal::CaptureStdout();
    // Stdout is captured so the test can show that the deep walk prints no diagnostic.
    open();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(page->chatSizes().value(QStringLiteral("1")), log + 7000);
    EXPECT_EQ(page->chatSizes().value(QStringLiteral("2")), log + 400);
    EXPECT_EQ(out, "");
}

TEST_F(StoragePageTest, AFolderThatCannotBeWalkedWholeGivesWhatWasCountedAndOneDiagnosticLine)
{
    prepareLibrary({{QStringLiteral("Locked"), QStringLiteral("1"), {}, {}, 0},
                    {QStringLiteral("Plain"), QStringLiteral("2"), {}, {}, 400}});
    const QString locked = chatDir(QStringLiteral("1")) + QStringLiteral("/Locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    {
        QFile inside(locked + QStringLiteral("/IMG-0001.jpg"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write(QByteArray(5000, 'j'));
    }
    // Clearing every permission bit makes the sub-folder unreadable, along with the 5000-byte
    // image inside it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const qint64 log = qint64(qstrlen(kLog));

    // The walks run on the pool's threads: fresh ones, started by this thread while
    // permission bits bind it, and gone again afterwards.
    auto* pool = QThreadPool::globalInstance();
    // Waiting first retires pool threads started earlier, so the walks run on threads started
    // inside the bind.
    pool->waitForDone();
    std::string out;
    {
        FilePermissionsBind bind;
        ::testing::internal::CaptureStdout();
        open();
        out = ::testing::internal::GetCapturedStdout();
        // The pool is drained before the bind ends, so no walk outlives it.
        pool->waitForDone();
    }
    // Permissions are restored before the checks so the fixture can remove the folder afterwards.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The chat folder's own files count; the walk stops at the folder it cannot read.
    EXPECT_EQ(page->chatSizes().value(QStringLiteral("1")), log);
    EXPECT_EQ(page->chatSizes().value(QStringLiteral("2")), log + 400) << "the load goes on with the next entry";
    const std::string prefix = StorageInfoPage::sizeErrorPrefix;
    // The output must start with the page's prefix, name the permission error and be exactly one
    // line.
    EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
    EXPECT_NE(out.find("Permission denied"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(StoragePageTest, TheStorageRouteBuildsTheStoragePage)
{
    buildWindow({900, 760});
    // Uses the application's own route table rather than a page the test builds.
    nav->setRoutes(appRoutes());
    ASSERT_TRUE(showWindow());
    auto* route = nav->pushNamed(QStringLiteral("storage"), RouteTransition::none());
    ASSERT_NE(route, nullptr);
    EXPECT_NE(qobject_cast<StorageInfoPage*>(route->content()), nullptr);
}

} // namespace
