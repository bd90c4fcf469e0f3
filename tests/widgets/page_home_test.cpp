// The home page over a real library: its three states, the tiles newest first, opening
// and deleting by position, the reload whenever a route above it closes, where its
// controls lead, and the double back request that closes the application.

#include "components/glass_container.h"
#include "my_app.h"
#include "screens/pages/about_page.h"
#include "screens/pages/chat_preview_page.h"
#include "screens/pages/home_page.h"
#include "screens/pages/storage_page.h"
#include "widgets/page_test_support.h"

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Fixture for the home page over a library prepared on disk; open builds the window, pushes
// NewHome as "home" and waits until it has left its loading state.
class HomePageTest : public PageFixture {
protected:
    void open()
    {
        buildWindow({900, 760});
        // Registers the fixture's route observer with this navigator.
        nav->addObserver(&routeObserver());
        // The import and incognito pages are someone else's: plain pages stand in for them.
        nav->setRoutes({
            {QStringLiteral("import"), [] { return std::make_unique<QWidget>(); }},
            {QStringLiteral("incognito"), [] { return std::make_unique<QWidget>(); }},
            {QStringLiteral("storage"), [] { return std::make_unique<StorageInfoPage>(); }},
        });
        // The navigator owns NewHome after the push; the QPointer follows its lifetime.
        home = new NewHome;
        // Counts reloads; tests compare this with the number of routes closed over the page.
        QObject::connect(home, &NewHome::chatsRefreshed, [this] { ++refreshes; });
        nav->push(std::unique_ptr<QWidget>(home), RouteTransition::none(), QStringLiteral("home"));
        ASSERT_TRUE(showWindow());
        // Waits up to 5000 ms for the library to load, whether that ends in the list or in the
        // empty state.
        ASSERT_EVENTUALLY(home->shows() != NewHome::Shows::loading, 5000);
    }

    // One tile as read from the window: its three labels, its "position" property and the child
    // area that takes clicks.
    struct Tile {
        QString name, date, time;
        int position;
        QWidget* area;
    };
    std::vector<Tile> tiles() const
    {
        std::vector<Tile> out;
        // Only tiles visible to the window, in the order findChildren yields them, which the tests
        // compare with the order shown.
        for (auto* t : window->findChildren<GlassContainer*>(QStringLiteral("chatTile")))
            if (t->isVisibleTo(window.get()))
                out.push_back({t->findChild<QLabel*>(QStringLiteral("chatTileName"))->text(),
                               t->findChild<QLabel*>(QStringLiteral("chatTileDate"))->text(),
                               t->findChild<QLabel*>(QStringLiteral("chatTileTime"))->text(),
                               t->property("position").toInt(), t->child()});
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& t : tiles())
            out << t.name;
        return out;
    }
    // Null when no visible tile has that name; longPress asserts on that.
    QWidget* tileArea(const QString& name) const
    {
        for (const auto& t : tiles())
            if (t.name == name)
                return t.area;
        return nullptr;
    }
    // Presses the tile's centre and holds until the delete dialog is on top, then releases, so the
    // hold lasts as long as needed instead of a fixed time.
    void longPress(const QString& name)
    {
        QWidget* area = tileArea(name);
        ASSERT_NE(area, nullptr) << name.toStdString();
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, area->rect().center());
        ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("deleteChatDialog"), 3000);
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, area->rect().center());
    }
    // The hint appears only under a non-empty list.
    bool hintShown() const { return showsText(window.get(), QStringLiteral("Tap and hold to delete a chat")); }

    QPointer<NewHome> home;
    int refreshes = 0;
};

TEST_F(HomePageTest, WithoutAnIndexItCreatesAnEmptyLibraryAndWelcomes)
{
    // Only the documents folder exists, with no index.
    ASSERT_TRUE(QDir().mkpath(engine.documents()));
    open();
    // Opening wrote an index with an empty chat map.
    EXPECT_EQ(readFile(indexFile()), QByteArray(R"({"chatMap":[]})"));
    EXPECT_EQ(home->shows(), NewHome::Shows::empty);
    ASSERT_EVENTUALLY(showsText(window.get(), QStringLiteral("Welcome to Dovrin")), 3000);
    EXPECT_TRUE(showsText(window.get(), QStringLiteral("Import a WhatsApp chat zip file to get started")));
    EXPECT_NE(shownButton(window.get(), QStringLiteral("Import Chat")), nullptr);
    EXPECT_NE(shownButton(window.get(), QStringLiteral("Help")), nullptr);
    EXPECT_FALSE(hintShown());
    EXPECT_EQ(home->titleLabel()->text(), QStringLiteral("Dovrin"));
    // The root page has no back button.
    EXPECT_EQ(home->backButton(), nullptr);
}

TEST_F(HomePageTest, ListsTheChatsNewestFirstWithTheHintLast)
{
    // Three entries with dates and times; the newest date must come first.
    prepareLibrary({{QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("2024-01-01"), QStringLiteral("09:05:33")},
                    {QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("2024-01-02"), QStringLiteral("23:59")},
                    {QStringLiteral("C"), QStringLiteral("3"), QStringLiteral("2024-01-03"), QStringLiteral("7:1")}});
    open();
    EXPECT_EQ(home->shows(), NewHome::Shows::list);
    ASSERT_EVENTUALLY(hintShown(), 3000);
    const auto t = tiles();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(names(), (QStringList{"C", "B", "A"}));
    // Times show their first five characters: "09:05:33" becomes "09:05".
    EXPECT_EQ(t[2].time, QStringLiteral("09:05"));
    EXPECT_EQ(t[1].time, QStringLiteral("23:59"));
    EXPECT_EQ(t[0].time, QStringLiteral("7:1")) << "shorter than five characters: shown whole";
    EXPECT_EQ(t[2].date, QStringLiteral("2024-01-01"));
    // C is shown first but keeps position 2, its place in the chat map.
    EXPECT_EQ(t[0].position, 2);
}

TEST_F(HomePageTest, LongPressAndDeleteRemovesThatPositionAndKeepsTheRestOfTheIndex)
{
    // An extra top-level member that deletion must keep.
    library::IndexObject extra = library::IndexObject::object();
    extra["version"] = 3;
    const auto index = prepareLibrary(
        {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")},
         {QStringLiteral("C"), QStringLiteral("3")}},
        extra);
    open();
    // B sits at position 1 in the map.
    longPress(QStringLiteral("B"));
    EXPECT_TRUE(showsText(window.get(), QStringLiteral("Do you want to delete this chat?")));
    answerDeleteDialog(true);
    ASSERT_EVENTUALLY(names() == (QStringList{"C", "A"}), 5000);
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("2"))));
    // The expected index is the prepared one with element 1 of chatMap removed and every other
    // member intact, compared byte for byte.
    library::IndexObject expected = index;
    expected["chatMap"].erase(1);
    EXPECT_EQ(readFile(indexFile()), library::encodeIndexObject(expected));
    // Closing the dialog causes one reload, whose notice is the one shown.
    ASSERT_EVENTUALLY(refreshes >= 1, 5000);
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Chats Refreshed!"))
        << "closing the dialog reloads; the deletion adds no notice";
}

TEST_F(HomePageTest, CancellingTheDeleteReloadsButDeletesNothing)
{
    prepareLibrary({{QStringLiteral("A"), QStringLiteral("1")}});
    const QByteArray before = readFile(indexFile());
    open();
    longPress(QStringLiteral("A"));
    answerDeleteDialog(false);
    // Cancelling still closes the dialog, so one reload, but the index bytes and the folder stay.
    ASSERT_EVENTUALLY(refreshes == 1, 5000);
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Chats Refreshed!"));
    EXPECT_EQ(readFile(indexFile()), before);
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
}

TEST_F(HomePageTest, EntriesSharingAFolderLoseTheFolderButOnlyTheChosenEntry)
{
    // Both entries name folder "1".
    const auto index = prepareLibrary({{QStringLiteral("First"), QStringLiteral("1")},
                                       {QStringLiteral("Second"), QStringLiteral("1")}});
    open();
    longPress(QStringLiteral("First"));
    answerDeleteDialog(true);
    ASSERT_EVENTUALLY(names() == (QStringList{"Second"}), 5000);
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
    // The folder is gone although the second entry names it, and the index keeps only that second
    // entry.
    EXPECT_EQ(readFile(indexFile()), library::encodeIndexObject(library::indexOf({index["chatMap"][1]})));
}

TEST_F(HomePageTest, AFolderValueWithSlashesOpensAndDeletesItsLastSegment)
{
    // Only the part after the last slash counts: "a/b/c" leads to the chat folder "c".
    prepareLibrary({{QStringLiteral("Nested"), QStringLiteral("a/b/c")}});
    open();
    QTest::mouseClick(tileArea(QStringLiteral("Nested")), Qt::LeftButton);
    // Depth 2 means the preview was pushed over home.
    ASSERT_EVENTUALLY(nav->depth() == 2, 3000);
    auto* preview = qobject_cast<ChatPreview*>(nav->currentRoute()->content());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->folderPath, chatDir(QStringLiteral("c")));
    nav->pop();
    // Popping the preview reloads once.
    ASSERT_EVENTUALLY(nav->depth() == 1 && refreshes == 1, 5000);

    longPress(QStringLiteral("Nested"));
    answerDeleteDialog(true);
    // With its only entry gone, the page falls back to the empty state.
    ASSERT_EVENTUALLY(home->shows() == NewHome::Shows::empty, 5000);
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("c"))));
}

TEST_F(HomePageTest, FolderValuesThatNameNoChatFolderOpenNothingAndDeleteOnlyTheirEntry)
{
    // Folder values that resolve to no chat folder: "..", "/", "a/../.." and the empty string.
    for (const char* odd : {"..", "/", "a/../..", ""}) {
        SCOPED_TRACE(odd);
        // Each round starts from a fresh documents folder holding a file that must survive.
        ASSERT_TRUE(QDir(engine.documents()).removeRecursively());
        ASSERT_TRUE(writeFile(engine.documents() + QStringLiteral("/keep.txt"), "mine"));
        prepareLibrary({{QStringLiteral("Odd"), QString::fromUtf8(odd)}, {QStringLiteral("Real"), QStringLiteral("1")}});
        // open below builds a new window and page, so the count starts again.
        refreshes = 0;
        open();
        QTest::mouseClick(tileArea(QStringLiteral("Odd")), Qt::LeftButton);
        // The click pushes nothing, leaving depth 1.
        EXPECT_EQ(nav->depth(), 1) << "no chat folder to show";
        longPress(QStringLiteral("Odd"));
        answerDeleteDialog(true);
        ASSERT_EVENTUALLY(names() == (QStringList{"Real"}), 5000);
        // Deleting the odd entry removed neither the unrelated file, nor the real chat's folder,
        // nor the index.
        EXPECT_TRUE(QFileInfo::exists(engine.documents() + QStringLiteral("/keep.txt")));
        EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1"))));
        EXPECT_TRUE(QFileInfo::exists(indexFile()));
        // Destroys the window and delivers pending events so the next round opens on a clean
        // state.
        window.reset();
        deliverEvents();
    }
}

TEST_F(HomePageTest, ASecondDeletionChosenBeforeTheFirstEndedNeverHitsAnotherChat)
{
    // A, B and C at positions 0, 1 and 2.
    const auto index = prepareLibrary({{QStringLiteral("A"), QStringLiteral("1")},
                                       {QStringLiteral("B"), QStringLiteral("2")},
                                       {QStringLiteral("C"), QStringLiteral("3")}});
    open();
    {
        // Both deletions are chosen on the list as it was before either ran: A at 0, B at 1.
        IndexWorkerGate gate;
        // Both deletions are chosen inside the gate's scope; the first targets position 0, the
        // second position 1.
        longPress(QStringLiteral("A"));
        answerDeleteDialog(true);
        longPress(QStringLiteral("B"));
        answerDeleteDialog(true);
    }
    // Two dialogs closed, two reloads.
    ASSERT_EVENTUALLY(refreshes == 2, 5000);
    // The first deletion removed A's folder "1".
    ASSERT_EVENTUALLY(!QFileInfo::exists(chatDir(QStringLiteral("1"))), 5000);
    // Position 1 holds C by the time the second deletion runs: it deletes nothing.
    const QByteArray expected = library::encodeIndexObject(library::indexOf({index["chatMap"][1], index["chatMap"][2]}));
    ASSERT_EVENTUALLY(readFile(indexFile()) == expected, 5000);
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("2"))));
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("3"))));
    ASSERT_EVENTUALLY(names() == (QStringList{"C", "B"}), 5000) << "the list shows what the file holds";
}

TEST_F(HomePageTest, ControlsLeadToTheirPagesAndEveryReturnReloads)
{
    prepareLibrary({{QStringLiteral("A"), QStringLiteral("1")}});
    open();
    // One control of the home page and where it leads.
    struct Case {
        const char* button;
        const char* route;  // the name the page was pushed under, or "" for a page built directly
        const char* pageClass;
    };
    // The about page is built and pushed directly, so its route name is empty; the others are
    // pushed under their route names.
    const Case cases[] = {
        {"aboutButton", "", "dovrin::AboutPage"},
        {"privacyModeButton", "incognito", "QWidget"},
        {"manageSpaceButton", "storage", "dovrin::StorageInfoPage"},
        {"importFab", "import", "QWidget"},
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        click(QString::fromLatin1(c.button));
        // Each click pushes exactly one page.
        ASSERT_EVENTUALLY(nav->depth() == 2, 3000);
        EXPECT_EQ(topRouteName(), QString::fromLatin1(c.route));
        EXPECT_STREQ(nav->currentRoute()->content()->metaObject()->className(), c.pageClass);
        nav->pop();
        ++expected;
        // Every pop back to home adds one reload, so after n controls the count is n.
        ASSERT_EVENTUALLY(nav->depth() == 1 && refreshes == expected, 5000);
    }
    // The refresh button reloads once more and shows the same notice as other reloads.
    click(QStringLiteral("refreshChatsButton"));
    ASSERT_EVENTUALLY(refreshes == expected + 1, 5000);
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Chats Refreshed!"));
}

TEST_F(HomePageTest, TheApplicationsRouteTableLeadsToTheRealImportIncognitoAndStoragePages)
{
    ASSERT_TRUE(QDir().mkpath(engine.documents()));
    open();
    // Replaces the fixture's routes with the application's own table, after the page is open.
    nav->setRoutes(appRoutes());
    const std::pair<const char*, const char*> cases[] = {
        {"privacyModeButton", "dovrin::Incognito"},
        {"manageSpaceButton", "dovrin::StorageInfoPage"},
        {"importFab", "dovrin::Importchatpage"},
    };
    for (const auto& [button, pageClass] : cases) {
        SCOPED_TRACE(button);
        click(QString::fromLatin1(button));
        ASSERT_EVENTUALLY(nav->depth() == 2, 3000);
        // Checks the pushed page's class by its meta-object name.
        EXPECT_STREQ(nav->currentRoute()->content()->metaObject()->className(), pageClass);
        nav->pop();
        ASSERT_EVENTUALLY(nav->depth() == 1, 3000);
    }
}

TEST_F(HomePageTest, ReturningFromTheEmptyStatesImportReloadsTwice)
{
    ASSERT_TRUE(QDir().mkpath(engine.documents()));
    open();
    // In the empty state the import button appears once the welcome content is shown.
    ASSERT_EVENTUALLY(shownButton(window.get(), QStringLiteral("Import Chat")) != nullptr, 3000);
    shownButton(window.get(), QStringLiteral("Import Chat"))->click();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("import"), 3000);
    // The import page added a chat meanwhile.
    prepareLibrary({{QStringLiteral("Imported"), QStringLiteral("1")}});
    nav->pop();
    // Returning from import out of the empty state reloads twice, and the list then shows the new
    // chat.
    ASSERT_EVENTUALLY(refreshes == 2, 5000);
    EXPECT_EQ(names(), (QStringList{"Imported"}));

    click(QStringLiteral("aboutButton"));
    ASSERT_EVENTUALLY(nav->depth() == 2, 3000);
    nav->pop();
    ASSERT_EVENTUALLY(refreshes == 3, 5000);
    // A short wait, so a late extra reload would still be counted.
    QTest::qWait(50);
    EXPECT_EQ(refreshes, 3) << "other pages reload once";
}

// A second back request secondAtMs after the first, and whether it should close the window.
struct BackCase {
    const char* label;
    int secondAtMs;
    bool closes;
};

class HomeBackTest : public HomePageTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(HomeBackTest, ASecondBackRequestWithinTwoSecondsClosesTheApplication)
{
    ASSERT_TRUE(QDir().mkpath(engine.documents()));
    open();
    const QDateTime start = QDateTime::currentDateTime();
    // The time is passed in, so the test sets the gap without waiting.
    home->handleBackRequest(start);
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Press back again to exit"));
    // Hiding the notice lets the later check see whether the second request shows it again.
    Notices::hideCurrent(home);
    home->handleBackRequest(start.addMSecs(GetParam().secondAtMs));
    deliverEvents();
    // Closing the application hides the window.
    EXPECT_EQ(!window->isVisible(), GetParam().closes);
    EXPECT_EQ(Notices::currentText(home) == QStringLiteral("Press back again to exit"), !GetParam().closes);
    if (!GetParam().closes) {
        // The second request opened a new two-second window.
        home->handleBackRequest(start.addMSecs(GetParam().secondAtMs + 1500));
        EXPECT_FALSE(window->isVisible());
    }
}

// 1500 and exactly 2000 ms close, so the two-second bound is inclusive; 2500 ms only shows the
// notice again.
INSTANTIATE_TEST_SUITE_P(Cases, HomeBackTest,
                         ::testing::Values(BackCase{"at1_5s", 1500, true}, BackCase{"atExactly2s", 2000, true},
                                           BackCase{"at2_5s", 2500, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(HomePageTest, TheNavigatorsBackRequestIsRefusedWithTheExitNotice)
{
    ASSERT_TRUE(QDir().mkpath(engine.documents()));
    open();
    // maybePop reports the request handled but keeps home on the stack and shows the exit notice.
    EXPECT_TRUE(nav->maybePop());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Press back again to exit"));
    // The second request follows at once, well inside two seconds, and closes the window.
    EXPECT_TRUE(nav->maybePop());
    deliverEvents();
    EXPECT_FALSE(window->isVisible());
}

} // namespace
