/*
 * Checks the storage workspace of the home window against a chat library written to disk before
 * the window opens. Each test prepares chats with prepareLibrary (or writes files by hand) and
 * calls openHome, which waits for the first load and size count. It then switches to storage by
 * its nav tile or Ctrl+3 and waits for isCalculatingStorage to clear before reading labels and
 * rows. The label and rows helpers read only visible widgets, because workspaces being replaced
 * linger hidden until the next loop turn.
 */
#include "widgets/home_test_support.h"

#include "library/storage_sizes.h"
#include "screens/home/macos_sidebar.h"
#include "screens/home/macos_storage_workspace.h"
#include "ui_kit/buttons.h"

#include <QLabel>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class HomeStorageTest : public HomeFixture {
protected:
    // Yields "<missing>" rather than an empty string when no visible label has that name, so a
    // failed comparison shows that the label was absent, not blank.
    QString label(const QString& name) const
    {
        auto* l = shown<QLabel>(name);
        return l ? l->text() : QStringLiteral("<missing>");
    }

    // Rows in the order shown, as (folder, size text, share of the bar).
    struct Row {
        QString folder;
        QString size;
        double share;
    };
    // Collects only rows visible in the window. The folder comes from the row's property, the size
    // from its storageRowSize label (empty without one), and the share from the last descendant
    // that carries a share property.
    std::vector<Row> rows() const
    {
        std::vector<Row> out;
        for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("storageRow"))) {
            if (!row->isVisibleTo(window.get()))
                continue;
            auto* size = row->findChild<QLabel*>(QStringLiteral("storageRowSize"));
            // -1 stays when no child has a share; no expected share in these tests equals it.
            double share = -1;
            for (QWidget* w : row->findChildren<QWidget*>())
                if (w->property("share").isValid())
                    share = w->property("share").toDouble();
            out.push_back({row->property("folder").toString(), size ? size->text() : QString(), share});
        }
        // Sorts by folder name, descending, so the order does not depend on findChildren. With
        // these numeric folders, "1700000000002" comes before "...001" and "...000".
        std::sort(out.begin(), out.end(), [&](const Row& a, const Row& b) { return a.folder > b.folder; });
        return out;
    }
};

TEST_F(HomeStorageTest, ShowsTheTotalAndEachChatsShareAndCountsAMissingFolderAsZero)
{
    // Sizes, counting the one-byte log and the media: Small is 1 + 999 = 1000 bytes, Large is 1 +
    // 2999 = 3000, and Gone is only an index entry.
    prepareLibrary({
        {QStringLiteral("Small"), QStringLiteral("1700000000000"), QStringLiteral("2024-01-01"), QStringLiteral("10:00:00"),
         "a", QByteArray(999, 'x')},
        {QStringLiteral("Large"), QStringLiteral("1700000000001"), QStringLiteral("2024-01-02"), QStringLiteral("10:00:00"),
         "b", QByteArray(2999, 'x')},
        {QStringLiteral("Gone"), QStringLiteral("1700000000002")},
    });
    // Removing the folder after the index is written leaves an entry whose folder is missing. It
    // still counts as a chat (3 Saved Chats) with 0 bytes.
    ASSERT_TRUE(QDir(chatDir(QStringLiteral("1700000000002"))).removeRecursively());
    openHome(1200);
    // While the count runs the summary says so (it may finish within the click).
    QStringList totals;
    // Records the summary on every library change, so the "Calculating…" text is seen even if the
    // count finishes before click returns. Using home as the context ends the connection along
    // with the window.
    QObject::connect(&home->chatLibrary(), &library::ChatLibrary::changed, home, [&] {
        totals << label(QStringLiteral("storageTotal"));
    });
    click(QStringLiteral("navTile.MacOSWorkspaceSection.storage"));
    ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));

    EXPECT_TRUE(totals.contains(QStringLiteral("Calculating\u2026"))) << totals.join(u',').toStdString();
    // 1000 + 3000 + 0 = 4000 bytes, and 4000 / 1024 = 3.906, shown as 3.91 KB.
    EXPECT_EQ(home->chatLibrary().totalBytes(), 4000);
    EXPECT_EQ(label(QStringLiteral("storageTotal")), QStringLiteral("3.91 KB"));
    EXPECT_EQ(label(QStringLiteral("storageCountPill")), QStringLiteral("3 Saved Chats"));
    const auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    // After sorting, the rows are Gone, Large, Small. Large is 3000 / 1024 = 2.93 KB and 3000 /
    // 4000 = 0.75 of the bar. Small stays under 1024, so it shows in bytes with two decimals,
    // unlike the bare 0 B of the missing folder.
    EXPECT_EQ(r[0].size, QStringLiteral("0 B"));
    EXPECT_EQ(r[0].share, 0.0);
    EXPECT_EQ(r[1].size, QStringLiteral("2.93 KB"));
    EXPECT_DOUBLE_EQ(r[1].share, 0.75);
    EXPECT_EQ(r[2].size, QStringLiteral("1000.00 B"));
    EXPECT_DOUBLE_EQ(r[2].share, 0.25);
}

TEST_F(HomeStorageTest, DeletingFromStorageLowersTheTotalAndOpenShowsTheChatInItsNormalView)
{
    prepareLibrary({
        {QStringLiteral("Small"), QStringLiteral("1700000000000"), QStringLiteral("2024-01-01"), QStringLiteral("10:00:00"),
         "a", QByteArray(999, 'x')},
        {QStringLiteral("Large"), QStringLiteral("1700000000001"), QStringLiteral("2024-01-02"), QStringLiteral("10:00:00"),
         "b", QByteArray(2999, 'x')},
    });
    openHome(1200);
    // A switched view in the chats workspace first.
    click(QStringLiteral("switchViewPill"));
    ASSERT_TRUE(home->chatLibrary().isChatViewSwapped());
    // Ctrl+3 (Command on macOS) goes to storage; the wait lets the count it starts finish.
    press(Qt::Key_3);
    ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));

    // Delete the newest (the first row).
    QAbstractButton* first = nullptr;
    // Finds the row by its folder rather than by position, since findChildren order is not the
    // display order.
    for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("storageRow")))
        if (row->isVisibleTo(window.get()) && row->property("folder").toString() == QStringLiteral("1700000000001"))
            first = row->findChild<QAbstractButton*>(QStringLiteral("storageDeleteButton"));
    ASSERT_NE(first, nullptr);
    first->click();
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("deleteChatDialog"); }));
    click(QStringLiteral("confirmDeleteButton"));
    // Waits until only Small's row is left and the total has dropped to its 1000 bytes.
    ASSERT_TRUE(eventually([&] { return rows().size() == 1 && home->chatLibrary().totalBytes() == 1000; }));
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("1700000000001"))));
    EXPECT_EQ(label(QStringLiteral("storageTotal")), QStringLiteral("1000.00 B"));
    EXPECT_EQ(label(QStringLiteral("storageCountPill")), QStringLiteral("1 Saved Chat"));
    // With one chat left, it fills the whole bar.
    EXPECT_DOUBLE_EQ(rows()[0].share, 1.0);
    EXPECT_FALSE(home->chatLibrary().isChatViewSwapped()) << "deleting the open chat cleared the indicator";

    // Open: the chats workspace, no new size count.
    click(QStringLiteral("storageOpenButton"));
    // Open switches to the chats workspace with the remaining chat selected, and must not start
    // another size count.
    EXPECT_EQ(home->section(), MacOSWorkspaceSection::chats);
    EXPECT_FALSE(home->chatLibrary().isCalculatingStorage());
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), QStringLiteral("1700000000000"));
    auto* pill = shown<ui_kit::ToolbarAction>(QStringLiteral("switchViewPill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->isActive());
}

TEST_F(HomeStorageTest, ADeletionThatFailsSaysSoAndTheChatStays)
{
    prepareLibrary({{QStringLiteral("Kept"), QStringLiteral("1700000000000"), QStringLiteral("2024-01-01"),
                     QStringLiteral("10:00:00"), "a", QByteArray(999, 'x')}});
    openHome(1200);
    press(Qt::Key_3);
    ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));
    // A folder in the index's place: the rewrite cannot go into place.
    const QString index = chatsDir() + QStringLiteral("/chat_map.json");
    ASSERT_TRUE(QFile::remove(index));
    // QFile::remove must succeed first, or mkpath would find a file in the way.
    ASSERT_TRUE(QDir().mkpath(index));

    QAbstractButton* remove = nullptr;
    // The library holds one chat, so the only visible row's delete button is the one wanted.
    for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("storageRow")))
        if (row->isVisibleTo(window.get()))
            remove = row->findChild<QAbstractButton*>(QStringLiteral("storageDeleteButton"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("deleteChatDialog"); }));
    click(QStringLiteral("confirmDeleteButton"));
    // Allows 5 seconds, more than the 3-second default, for the failed delete to surface as an
    // alert.
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("errorAlert"); }, 5000));
    EXPECT_EQ(dialogText("alertMessage"), QString::fromUtf16(library::kDeleteFailedMessage));
    // The entry, its folder and its media bytes all survive the failed delete.
    EXPECT_EQ(home->chatLibrary().chatEntries().size(), 1u);
    QFile media(chatDir(QStringLiteral("1700000000000")) + QStringLiteral("/IMG-0001.jpg"));
    ASSERT_TRUE(media.open(QIODevice::ReadOnly));
    EXPECT_EQ(media.readAll(), QByteArray(999, 'x'));
}

TEST_F(HomeStorageTest, ADamagedIndexAtStartIsToldAndItsChatsAreListedAndCounted)
{
    // The log line is 23 bytes and the media 977, so the folder holds 1000 bytes.
    ASSERT_TRUE(writeFile(chatDir(QStringLiteral("1700000000000")) + QStringLiteral("/chat.txt"),
                          "1/1/24, 9:00 - Anna: a\n"));
    ASSERT_TRUE(writeFile(chatDir(QStringLiteral("1700000000000")) + QStringLiteral("/IMG-0001.jpg"), QByteArray(977, 'x')));
    // A truncated index that cannot be parsed.
    ASSERT_TRUE(writeFile(chatsDir() + QStringLiteral("/chat_map.json"), R"({"chatMap":[{"name":"An)"));
    openHome(1200);
    // openHome still completes; the damage is then reported through an error alert.
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("errorAlert"); }, 5000));
    EXPECT_TRUE(dialogText("alertMessage").startsWith(QStringLiteral("The list of chats was damaged")));
    // The chat in the folder is listed even though the index cannot be read, and its folder is
    // counted below.
    EXPECT_EQ(home->chatLibrary().chatEntries().size(), 1u);
    ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));
    EXPECT_EQ(home->chatLibrary().totalBytes(), 1000);
}

TEST_F(HomeStorageTest, AnEmptyLibrarySaysNothingTakesSpace)
{
    // There is no prepareLibrary call, so the window opens on an empty library.
    openHome(1200);
    press(Qt::Key_3);
    ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));
    EXPECT_EQ(label(QStringLiteral("storageTotal")), QStringLiteral("0 B"));
    // The pill uses the plural for zero; one chat reads "1 Saved Chat" in the deletion test.
    EXPECT_EQ(label(QStringLiteral("storageCountPill")), QStringLiteral("0 Saved Chats"));
    EXPECT_EQ(label(QStringLiteral("storageEmptyNote")), QStringLiteral("No saved chats taking up storage space."));
    EXPECT_EQ(find<home::NavTile>(QStringLiteral("navTile.MacOSWorkspaceSection.storage"))->badge(), std::nullopt)
        << "no size badge while the total is 0";
}

} // namespace
