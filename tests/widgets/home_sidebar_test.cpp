/*
 * Tests the home sidebar's chat list against a three-chat library: order, selection, badges, the
 * status line, search filtering, opening chats, and deletion through the confirmation dialog. The
 * fixture finds the list, its model and the search field by object name. It drives them with real
 * mouse, key and context-menu events, processing events after each. Rows are addressed by their
 * place in the model, newest first, so row 0 is Work, 1 is Family Group and 2 is Ben & Anna. A
 * last test calls the free filter and status-text functions without any widgets.
 */
#include "widgets/home_test_support.h"

#include "library/storage_sizes.h"
#include "screens/home/macos_sidebar.h"
#include "ui_kit/buttons.h"
#include "ui_kit/labels.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class HomeSidebarTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        // Folder numbers and import dates rise together. Family Group also gets a time, its own
        // log and 2048 bytes of data, so the library total exceeds 2048.
        prepareLibrary({
            {QStringLiteral("Ben & Anna"), QStringLiteral("1700000000000"), QStringLiteral("2024-05-30")},
            {QStringLiteral("Family Group"), QStringLiteral("1700000000001"), QStringLiteral("2024-06-03"),
             QStringLiteral("07:05:09"), "12/03/2023, 10:15 - Mum: Hi\n", QByteArray(2048, 'x')},
            {QStringLiteral("Work"), QStringLiteral("1700000000002"), QStringLiteral("2024-06-11")},
        });
    }

    home::SidebarChatList* list() const { return find<home::SidebarChatList>(QStringLiteral("sidebarChatList")); }

    // Returns nothing while the list is not visible in the window, so a hidden list and an empty
    // filter result look the same to callers.
    QStringList names() const
    {
        QStringList out;
        if (!list()->isVisibleTo(window.get()))
            return out;
        for (int i = 0; i < list()->chatModel()->rowCount(); ++i)
            out << list()->chatModel()->index(i).data().toString();
        return out;
    }

    // setText fires the field's change signal, and events are then processed so the filter applies
    // before names are read.
    void search(const QString& text)
    {
        auto* field = find<QLineEdit>(QStringLiteral("sidebarSearchField"));
        ASSERT_NE(field, nullptr);
        field->setText(text);
        QCoreApplication::processEvents();
    }

    // Returns the first non-empty label text in the note, or an empty string when the note is
    // missing or hidden.
    QString emptyNote() const
    {
        auto* note = find(QStringLiteral("sidebarEmptyNote"));
        if (!note || !note->isVisibleTo(window.get()))
            return {};
        for (auto* l : note->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                return l->text();
        return {};
    }

    // The delete icon's position comes from the delegate's own rect function, so the click lands
    // on the icon whatever the row's size.
    QPoint rowPoint(int row, bool onDeleteIcon = false) const
    {
        const QRect r = list()->visualRect(list()->chatModel()->index(row));
        return onDeleteIcon ? home::SidebarChatTileDelegate::deleteIconRect(r).center() : r.center();
    }

    // Returns the popup only when it is the chat context menu, so any other popup reads as null.
    QMenu* openContextMenu(int row)
    {
        const QPoint at = rowPoint(row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        QCoreApplication::processEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->objectName() == QStringLiteral("chatContextMenu") ? menu : nullptr;
    }

    // Triggers each action whose data equals value, then hides the menu and processes events so
    // the chosen action's effects land.
    static void choose(QMenu* menu, const QString& value)
    {
        for (QAction* a : menu->actions())
            if (a->data().toString() == value)
                a->trigger();
        menu->hide();
        QCoreApplication::processEvents();
    }
};

TEST_F(HomeSidebarTest, ListsTheLibraryNewestFirstWithBadgesAndStatus)
{
    openHome(1200);
    // The model tester watches the model for the rest of the test and fails fatally on any
    // inconsistency.
    QAbstractItemModelTester tester(list()->chatModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Work"), QStringLiteral("Family Group"), QStringLiteral("Ben & Anna")}));
    EXPECT_TRUE(list()->chatModel()->index(0).data(home::SidebarChatModel::SelectedRole).toBool())
        << "the newest chat opens at start";
    EXPECT_EQ(list()->chatModel()->index(1).data(home::SidebarChatModel::TimeRole).toString(),
              QStringLiteral("07:05:09"));

    const qint64 total = home->chatLibrary().totalBytes();
    EXPECT_GT(total, 2048);
    // Status is the chat count and the library's byte total formatted by library::_formatBytes,
    // joined by a bullet.
    EXPECT_EQ(find<QLabel>(QStringLiteral("sidebarStatus"))->text(),
              QStringLiteral("3 chats \u2022 ") + library::_formatBytes(total));
    auto* saved = find<home::NavTile>(QStringLiteral("navTile.MacOSWorkspaceSection.chats"));
    auto* space = find<home::NavTile>(QStringLiteral("navTile.MacOSWorkspaceSection.storage"));
    auto* incognito = find<home::NavTile>(QStringLiteral("navTile.MacOSWorkspaceSection.incognito"));
    EXPECT_EQ(saved->badge(), QStringLiteral("3"));
    EXPECT_EQ(space->badge(), library::_formatBytes(total));
    EXPECT_EQ(incognito->badge(), std::nullopt);
    EXPECT_TRUE(saved->isSelected());

    // The highlight follows the chats workspace only.
    press(Qt::Key_3);
    EXPECT_TRUE(space->isSelected());
    EXPECT_FALSE(list()->chatModel()->index(0).data(home::SidebarChatModel::SelectedRole).toBool());
}

// An entry whose name is missing or not text shows each screen's stand-in; an empty name
// stays empty.
TEST_F(HomeSidebarTest, AnEntryWithoutATextNameShowsEachScreensStandIn)
{
    // Index entries with an empty name, a numeric name and no name at all, for folders ending 0, 1
    // and 2.
    ASSERT_TRUE(writeFile(chatsDir() + QStringLiteral("/chat_map.json"),
                          R"({"chatMap":[{"folder":"1700000000000","name":""},{"name":7,"folder":"1700000000001"},)"
                          R"({"folder":"1700000000002","date":"2024-06-11"}]})"));
    openHome(1200);
    // Newest first, the nameless and numeric entries read Unknown Chat. The empty name of the
    // oldest entry stays empty and still counts as having a name.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Unknown Chat"), QStringLiteral("Unknown Chat"), QString()}));
    EXPECT_FALSE(list()->chatModel()->index(0).data(home::SidebarChatModel::HasNameRole).toBool());
    EXPECT_FALSE(list()->chatModel()->index(1).data(home::SidebarChatModel::HasNameRole).toBool());
    EXPECT_TRUE(list()->chatModel()->index(2).data(home::SidebarChatModel::HasNameRole).toBool());
    auto* title = shown(QStringLiteral("chatTitle"));
    ASSERT_NE(title, nullptr);
    // The open chat is row 0, which has no name, so its title is announced as Chat Preview.
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Chat Preview"));

    press(Qt::Key_3);
    QStringList storageNames;
    ASSERT_TRUE(eventually([&] {
        storageNames.clear();
        for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("storageRow")))
            if (row->isVisibleTo(window.get()))
                if (auto* name = row->findChild<ui_kit::ElidedLabel*>())
                    storageNames << name->text();
        return storageNames.size() == 3;
    }));
    storageNames.sort();
    EXPECT_EQ(storageNames, (QStringList{QString(), QStringLiteral("Unknown"), QStringLiteral("Unknown")}));
}

TEST_F(HomeSidebarTest, TheSearchMatchesNamesAndImportDatesAndSaysWhenNothingMatches)
{
    openHome(1200);
    QAbstractItemModelTester tester(list()->chatModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        QString query;
        QStringList expected;
        bool clearShown;
    };
    // Matching ignores case and covers both name and date. A blank query matches all, and spaces
    // are kept, so "work " finds nothing while "& a" matches within Ben & Anna. The clear button
    // shows for any non-empty query, even spaces.
    const std::vector<Case> cases{
        {QStringLiteral("2024-06"), {QStringLiteral("Work"), QStringLiteral("Family Group")}, true},
        {QStringLiteral("FAMILY"), {QStringLiteral("Family Group")}, true},
        {QStringLiteral("   "), {QStringLiteral("Work"), QStringLiteral("Family Group"), QStringLiteral("Ben & Anna")}, true},
        {QStringLiteral("work "), {}, true},
        {QStringLiteral("& a"), {QStringLiteral("Ben & Anna")}, true},
        {QString(), {QStringLiteral("Work"), QStringLiteral("Family Group"), QStringLiteral("Ben & Anna")}, false},
    };
    for (const Case& c : cases) {
        search(c.query);
        EXPECT_EQ(names(), c.expected) << c.query.toStdString();
        EXPECT_EQ(home->sidebarQuery(), c.query);
        EXPECT_EQ(shown(QStringLiteral("clearSearchButton")) != nullptr, c.clearShown) << c.query.toStdString();
        if (c.expected.isEmpty()) {
            EXPECT_EQ(emptyNote(), QStringLiteral("No matching chats"));
        }
    }

    search(QStringLiteral("zzz"));
    click(QStringLiteral("clearSearchButton"));
    EXPECT_EQ(home->sidebarQuery(), QString());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("sidebarSearchField"))->text(), QString());
    EXPECT_EQ(names().size(), 3);

    // The search survives hiding and showing the sidebar.
    search(QStringLiteral("Ben"));
    // Key B hides the sidebar, then shows it again.
    press(Qt::Key_B);
    press(Qt::Key_B);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Ben & Anna")});
}

TEST_F(HomeSidebarTest, ClickingAChatOpensItAndOnANarrowWindowClosesTheOverlay)
{
    // At 800 wide the sidebar is not docked, so Key B shows it as an overlay.
    openHome(800);
    press(Qt::Key_B);
    ASSERT_TRUE(home->isSidebarOverlaid());
    // Starting in storage shows that a chat click also switches back to chats.
    press(Qt::Key_3);
    // Row 2 is the oldest chat, folder 1700000000000.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(2));
    EXPECT_EQ(home->section(), MacOSWorkspaceSection::chats);
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), QStringLiteral("1700000000000"));
    EXPECT_FALSE(home->isSidebarVisible()) << "the overlay closed";
    ASSERT_NE(home->chatViewer(), nullptr);
    EXPECT_EQ(home->chatViewer()->widget().folderPath, chatDir(QStringLiteral("1700000000000")));

    // The same viewer takes the next chat.
    QPointer<ChatViewerState> viewer = home->chatViewer();
    press(Qt::Key_B);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    // Same viewer object; only its folder changes.
    EXPECT_EQ(home->chatViewer(), viewer.data());
    EXPECT_EQ(viewer->widget().folderPath, chatDir(QStringLiteral("1700000000001")));
}

TEST_F(HomeSidebarTest, DeletingAfterConfirmationRemovesFolderAndEntryAndCancelKeepsBoth)
{
    openHome(1200);
    const QString family = QStringLiteral("1700000000001");

    // Cancel first: nothing happens.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1, /*onDeleteIcon=*/true));
    // Clicking the delete icon opens the confirmation route, which quotes the chat's name.
    ASSERT_EQ(topRouteName(), QStringLiteral("deleteChatDialog"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("deleteConfirmationText"))->text(),
              QStringLiteral("Are you sure you want to delete \"Family Group\"? This will permanently remove its "
                             "messages and media from Dovrin."));
    click(QStringLiteral("cancelDeleteButton"));
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));
    // A short wait lets any delete the cancel might set off surface before the checks.
    QTest::qWait(30);
    EXPECT_TRUE(QFileInfo::exists(chatDir(family)));
    EXPECT_EQ(names().size(), 3);

    // Through the context menu's delete entry, confirmed.
    QMenu* menu = openContextMenu(1);
    ASSERT_NE(menu, nullptr);
    choose(menu, QStringLiteral("delete"));
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("deleteChatDialog"); }));
    click(QStringLiteral("confirmDeleteButton"));
    ASSERT_TRUE(eventually([&] { return names().size() == 2; }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Work"), QStringLiteral("Ben & Anna")}));
    EXPECT_FALSE(QFileInfo::exists(chatDir(family)));
    // Deleting a chat that is not open leaves the selection on Work.
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), QStringLiteral("1700000000002")) << "the open chat stays";
    // Polled until the index file no longer mentions the deleted folder's name.
    ASSERT_TRUE(eventually([&] {
        QFile index(chatsDir() + QStringLiteral("/chat_map.json"));
        return index.open(QIODevice::ReadOnly) && !index.readAll().contains(family.toUtf8());
    })) << "the index is rewritten without it";
}

TEST_F(HomeSidebarTest, TheContextMenuOpensAChatAndAMenuClosedWithoutAChoiceDoesNothing)
{
    openHome(1200);
    QMenu* menu = openContextMenu(2);
    ASSERT_NE(menu, nullptr);
    // Two actions, Open Chat first. Closing without a choice keeps Work selected.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Open Chat"));
    menu->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), QStringLiteral("1700000000002"));

    menu = openContextMenu(2);
    ASSERT_NE(menu, nullptr);
    choose(menu, QStringLiteral("open"));
    // Row 2 opens folder 1700000000000, and the menu leaves no dialog route on top.
    ASSERT_TRUE(eventually([&] { return home->chatLibrary().selectedChatFolder() == QStringLiteral("1700000000000"); }));
    EXPECT_EQ(topRouteName(), QStringLiteral("home"));
}

TEST_F(HomeSidebarTest, DeletingTheOpenChatFromItsHeaderShowsTheNewestRemaining)
{
    openHome(1200);
    // Deleting the open chat, Work, selects the newest remaining chat, Family Group, and loads it.
    click(QStringLiteral("deleteChatButton"));
    click(QStringLiteral("confirmDeleteButton"));
    ASSERT_TRUE(eventually([&] { return home->chatLibrary().chatEntries().size() == 2; }));
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), QStringLiteral("1700000000001"));
    ASSERT_TRUE(eventually([&] { return home->chatViewer() != nullptr; }));
    EXPECT_EQ(home->chatViewer()->widget().folderPath, chatDir(QStringLiteral("1700000000001")));
    auto* title = shown(QStringLiteral("chatTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Family Group"));
    auto* subtitle = shown(QStringLiteral("chatSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // The subtitle gives the date plus the hours and minutes of the stored 07:05:09 time.
    EXPECT_EQ(subtitle->accessibleName(), QStringLiteral("Imported 2024-06-03 at 07:05"));
}

TEST_F(HomeSidebarTest, TheChatHeaderPillsGoCompactBelow700AndSwitchViewLightsUp)
{
    openHome(1200);
    auto* pill = shown<ui_kit::ToolbarAction>(QStringLiteral("switchViewPill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->isActive());
    pill->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pill->isActive()) << "the viewer reported the swap";
    EXPECT_TRUE(home->chatLibrary().isChatViewSwapped());

    // Header widths (docked sidebar: 260 + 1 of the window's width); at 700 the labelled
    // pills would leave the title less than a readable width.
    for (auto [header, compact] : {std::pair{939, false}, std::pair{700, true}, std::pair{699, true}}) {
        // Each window is resized to the header width plus kSidebarWidth plus one, and the header
        // must measure exactly that width.
        resizeTo(header + MacOSHome::kSidebarWidth + 1);
        EXPECT_EQ(shown(QStringLiteral("chatHeader"))->width(), header);
        EXPECT_EQ(pill->isCompact(), compact) << header;
    }

    // Choosing a chat again gives the normal view.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    EXPECT_FALSE(home->chatLibrary().isChatViewSwapped());
    EXPECT_FALSE(pill->isActive());
}

// Whitespace-only and empty queries accept every entry, even one with no name or date. Surrounding
// spaces are not trimmed, so " anna " fails though the name contains anna. 1152 bytes is 1152/1024
// = 1.125, shown as 1.13 KB, and "chat" is singular only for a count of 1.
TEST(HomeSidebarFilter, BlankSearchesPassEverythingAndMissingFieldsCountAsEmpty)
{
    const auto entry =
        library::ChatMapEntry::fromJson({{"name", "Ben & Anna"}, {"folder", "1"}, {"date", "2024-06-03"}});
    const auto bare = library::ChatMapEntry::fromJson({{"folder", "2"}});
    EXPECT_TRUE(home::sidebarFilterAccepts(entry, QStringLiteral(" \t")));
    EXPECT_TRUE(home::sidebarFilterAccepts(bare, QString()));
    EXPECT_FALSE(home::sidebarFilterAccepts(bare, QStringLiteral("a")));
    EXPECT_TRUE(home::sidebarFilterAccepts(entry, QStringLiteral("06-0")));
    EXPECT_FALSE(home::sidebarFilterAccepts(entry, QStringLiteral(" anna ")));
    EXPECT_EQ(home::sidebarStatusText(1, 1152), QStringLiteral("1 chat \u2022 1.13 KB"));
    EXPECT_EQ(home::sidebarStatusText(0, 0), QStringLiteral("0 chats \u2022 0 B"));
}

} // namespace
