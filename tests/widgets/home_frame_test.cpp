/*
 * Tests of the home window's frame: where the sidebar docks, how it overlays, the window-wide key
 * bindings and the hints that name them, the import dialog route, library reload, storage
 * counting, incognito wiping and viewer error notices. Each test starts from HomeFixture with the
 * one-chat library prepared in SetUp, opens the home at a given width and drives it with press,
 * click and resizeTo. It then reads the result back from home, the navigator's top route, Notices
 * and the engine's record of file dialog requests. ShortcutHints reads each hint from its widget,
 * parses the keys out of the text, presses them and checks the case's effect; eventually waits for
 * effects that arrive later.
 */
#include "widgets/home_test_support.h"

#include "framework/app_lifecycle.h"
#include "ui_kit/icon_button.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>

#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class HomeFrameTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        // One chat, so the chats workspace has a chat to open; its folder name is the one the
        // reload test expects to stay selected.
        prepareLibrary({{QStringLiteral("Ben & Anna"), QStringLiteral("1700000000000")}});
    }

    // The toggle button in the header of the shown workspace, when it is shown.
    ui_kit::SidebarToggleButton* headerToggle() const
    {
        // Null when the toggle is not shown, which the tests read as "the sidebar is docked".
        return shown<ui_kit::SidebarToggleButton>(QStringLiteral("sidebarToggleButton"));
    }
};

TEST_F(HomeFrameTest, TheBreakpointDocksTheSidebarFrom860AndCrossingItForgetsTheChoice)
{
    // 859 is one below the breakpoint, so the sidebar starts hidden and the header carries the
    // toggle.
    openHome(859);
    EXPECT_FALSE(home->isSidebarVisible()) << "859 is narrow";
    ASSERT_NE(headerToggle(), nullptr);
    EXPECT_EQ(headerToggle()->toolTip(), QStringLiteral("Show Sidebar (%1)").arg(commandKey("B")));

    resizeTo(860);
    EXPECT_TRUE(home->isSidebarDocked());
    EXPECT_EQ(headerToggle(), nullptr) << "a docked sidebar leaves the header without the toggle";
    auto* sidebar = find(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    // A docked sidebar fills the left column, kSidebarWidth wide and the full home height, and the
    // chats workspace starts at or to the right of its edge.
    EXPECT_EQ(sidebar->geometry(), QRect(0, 0, MacOSHome::kSidebarWidth, home->height()));
    EXPECT_GE(shown(toString(MacOSWorkspaceSection::chats))->geometry().left(), MacOSHome::kSidebarWidth);

    // Hidden by the user, then the window narrows and widens again: docked once more.
    press(Qt::Key_B);
    EXPECT_FALSE(home->isSidebarVisible());
    ASSERT_NE(headerToggle(), nullptr);
    EXPECT_EQ(headerToggle()->toolTip(), QStringLiteral("Show Sidebar (%1)").arg(commandKey("B")));
    // 700 crosses below 860 and 1000 crosses back above it; the sidebar docks again even though
    // the user had hidden it at 860.
    resizeTo(700);
    EXPECT_FALSE(home->isSidebarVisible());
    resizeTo(1000);
    EXPECT_TRUE(home->isSidebarDocked()) << "crossing 860 forgot the choice";
}

TEST_F(HomeFrameTest, TheOverlaySidebarOpensOverAScrimAndClosesByScrimOrSidebarChoice)
{
    // 800 is below the breakpoint, so the toggle shows and opening the sidebar overlays it instead
    // of docking it.
    openHome(800);
    ASSERT_NE(headerToggle(), nullptr);
    headerToggle()->click();
    EXPECT_TRUE(home->isSidebarOverlaid());
    auto* scrim = shown(QStringLiteral("sidebarScrim"));
    ASSERT_NE(scrim, nullptr);
    EXPECT_EQ(scrim->geometry(), home->rect());

    // A tap on the scrim beside the sidebar hides it.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_FALSE(home->isSidebarVisible());

    // Command-2 switches and leaves the overlay open; the sidebar's own entry closes it.
    press(Qt::Key_B);
    // At this narrow width the binding reopens the sidebar as an overlay, not docked.
    ASSERT_TRUE(home->isSidebarOverlaid());
    press(Qt::Key_2);
    EXPECT_EQ(home->section(), MacOSWorkspaceSection::incognito);
    EXPECT_TRUE(home->isSidebarOverlaid());
    click(QStringLiteral("navTile.MacOSWorkspaceSection.storage"));
    EXPECT_EQ(home->section(), MacOSWorkspaceSection::storage);
    EXPECT_FALSE(home->isSidebarVisible());
}

TEST_F(HomeFrameTest, ShortcutsActOnControlOrCommandAloneAndAnyOtherModifierCancelsThem)
{
    openHome(1200);
    struct Case {
        Qt::Key key;
        MacOSWorkspaceSection expected;
    };
    // Cases run in this order so the loop ends on Key_1: the cancelling checks below expect chats
    // and a docked sidebar as the starting state.
    for (const Case& c : {Case{Qt::Key_3, MacOSWorkspaceSection::storage}, Case{Qt::Key_4, MacOSWorkspaceSection::about},
                          Case{Qt::Key_2, MacOSWorkspaceSection::incognito},
                          Case{Qt::Key_1, MacOSWorkspaceSection::chats}}) {
        press(c.key);
        EXPECT_EQ(home->section(), c.expected) << int(c.key);
    }

    // Extra modifiers alongside Control cancel a binding, and so do no modifier and Shift alone.
    const std::vector<Qt::KeyboardModifiers> cancelling{
        Qt::ControlModifier | Qt::ShiftModifier,
        Qt::ControlModifier | Qt::AltModifier,
        Qt::ControlModifier | Qt::MetaModifier,
        Qt::NoModifier,
        Qt::ShiftModifier,
    };
    for (auto mods : cancelling) {
        press(Qt::Key_B, mods);
        EXPECT_TRUE(home->isSidebarDocked()) << "modifiers " << mods.toInt();
        press(Qt::Key_3, mods);
        EXPECT_EQ(home->section(), MacOSWorkspaceSection::chats) << "modifiers " << mods.toInt();
        press(Qt::Key_I, mods);
        EXPECT_EQ(topRouteName(), QStringLiteral("home")) << "modifiers " << mods.toInt();
    }

    // The bindings act with the focus in the sidebar's search field too.
    auto* search = find<QLineEdit>(QStringLiteral("sidebarSearchField"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    ASSERT_TRUE(eventually([&] { return search->hasFocus(); }));
    // The key goes to the focused search field, so the binding must reach the window from a text
    // field that could otherwise keep the key.
    press(Qt::Key_B, Qt::ControlModifier, search);
    EXPECT_FALSE(home->isSidebarVisible());
    home->setFocus();
    press(Qt::Key_B);
    EXPECT_TRUE(home->isSidebarDocked());
}

// One hint to check: name labels the test, widget is the object name to read, before is the setup
// needed for that widget to be shown, and effect selects the check in happened.
struct HintCase {
    const char* name;
    const char* widget;  // object name of the control or label that shows the hint
    QString hint;
    enum { nothing, hideSidebar, showAbout } before;
    enum { sidebarHidden, sidebarDocked, refreshNotice, filePicker, searchBar } effect;  // of the named keys
};

// Case names, not bytes, in the test listings.
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class ShortcutHints : public HomeFrameTest, public ::testing::WithParamInterface<HintCase> {
protected:
    // The hint's text: a control's tooltip, or a label's text.
    QString hintOf(const char* name, const QString& startingWith) const
    {
        // Several widgets can share an object name; only shown ones count, and only the first
        // whose text starts with the hint's lead. Returns an empty string when none matches.
        for (QWidget* w : window->findChildren<QWidget*>(QLatin1String(name))) {
            if (!isShownIn(w, window.get()))
                continue;
            auto* label = qobject_cast<QLabel*>(w);
            const QString text = label ? label->text() : w->toolTip();
            if (text.startsWith(startingWith))
                return text;
        }
        return QString();
    }

    // Maps each effect to the state it leaves behind, so eventually can poll for it.
    bool happened(const HintCase& c) const
    {
        switch (c.effect) {
        case HintCase::sidebarHidden: return !home->isSidebarVisible();
        case HintCase::sidebarDocked: return home->isSidebarDocked();
        case HintCase::refreshNotice: return Notices::currentText(home) == QStringLiteral("Chats refreshed");
        case HintCase::filePicker: return !engine.fileDialogs->requests.empty();
        case HintCase::searchBar: return home->chatViewer() && home->chatViewer()->isSearchBarVisible();
        }
        // Only reached for an effect value outside the enum.
        return false;
    }
};

TEST_P(ShortcutHints, NameThePlatformsKeysAndThoseKeysDoTheAction)
{
    const HintCase& c = GetParam();
    openHome(1200);
    // The header's sidebarToggleButton only appears once the sidebar is collapsed.
    if (c.before == HintCase::hideSidebar)
        click(QStringLiteral("collapseSidebarButton"));
    // The guide tile that names the import keys lives in the about workspace.
    if (c.before == HintCase::showAbout)
        click(QStringLiteral("navTile.MacOSWorkspaceSection.about"));
    // The search pill needs a loaded viewer before its hint can be read.
    if (c.effect == HintCase::searchBar) {
        ASSERT_NE(home->chatViewer(), nullptr);
        ASSERT_TRUE(eventually([&] { return !home->chatViewer()->isLoading(); }));
    }
    // lead is the hint's text before the keys. It only serves to pick, among same-named widgets,
    // the one whose text is compared in full.
    const QString lead = c.hint.left(c.hint.indexOf(commandKey("")));
    const QString shownHint = hintOf(c.widget, lead);
    ASSERT_EQ(shownHint, c.hint);

    // The keys as the hint names them, read back the way the platform writes them.
    const QRegularExpressionMatch keys =
        QRegularExpression(QStringLiteral("(?:\\(|  )([^()]+)\\)?$")).match(shownHint);
    // Both hint forms are matched: "Show Sidebar (" keys ")" starts at the parenthesis, and
    // "Refresh Chats" plus two spaces plus keys starts at the two spaces. In both, group 1 holds
    // just the keys.
    ASSERT_TRUE(keys.hasMatch()) << shownHint.toStdString();
    // NativeText parses the keys as the platform spells them, so a hint naming keys the platform
    // would not read fails here.
    const QKeySequence sequence = QKeySequence::fromString(keys.captured(1), QKeySequence::NativeText);
    // A hint must name exactly one chord.
    ASSERT_EQ(sequence.count(), 1) << keys.captured(1).toStdString();
    // The press goes to the home, so the window's own binding has to act on it.
    home->setFocus();
    press(sequence[0].key(), sequence[0].keyboardModifiers());
    EXPECT_TRUE(eventually([&] { return happened(c); })) << "pressing " << keys.captured(1).toStdString();
}

// Both hint forms, the two-space suffix and the parenthesised one, are covered; each case's name
// becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Hints, ShortcutHints,
    ::testing::Values(
        HintCase{"CollapseSidebar", "collapseSidebarButton", QStringLiteral("Collapse Sidebar  ") + commandKey("B"),
                 HintCase::nothing, HintCase::sidebarHidden},
        HintCase{"ShowSidebar", "sidebarToggleButton", QStringLiteral("Show Sidebar (%1)").arg(commandKey("B")),
                 HintCase::hideSidebar, HintCase::sidebarDocked},
        HintCase{"RefreshChats", "refreshChatsButton", QStringLiteral("Refresh Chats  ") + commandKey("R"),
                 HintCase::nothing, HintCase::refreshNotice},
        HintCase{"ImportChatGuide", "guideTileTitle", QStringLiteral("1. Import Chat (%1)").arg(commandKey("O")),
                 HintCase::showAbout, HintCase::filePicker},
        HintCase{"SearchInChat", "searchPill", QStringLiteral("Search in Chat (%1)").arg(commandKey("F")),
                 HintCase::nothing, HintCase::searchBar}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeFrameTest, CommandIOpensTheImportDialogAndNoBindingActsWhileItIsOpen)
{
    openHome(1200);
    press(Qt::Key_I);
    ASSERT_EQ(topRouteName(), QStringLiteral("importDialog"));
    // The focus is in the dialog now: the window's bindings stay quiet.
    press(Qt::Key_3, Qt::ControlModifier, find(QStringLiteral("importDialog")));
    EXPECT_EQ(home->section(), MacOSWorkspaceSection::chats);
    // Cancel and the close button are both ways out, and each must bring the home back to the top.
    click(QStringLiteral("importDialogCancel"));
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));

    press(Qt::Key_I);
    ASSERT_EQ(topRouteName(), QStringLiteral("importDialog"));
    click(QStringLiteral("importDialogClose"));
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));
}

TEST_F(HomeFrameTest, CommandRReloadsTheLibraryAndSaysSo)
{
    openHome(1200);
    EXPECT_EQ(home->chatLibrary().chatEntries().size(), 1u);
    // The library on disk now holds two chats; the home only sees the second after R.
    prepareLibrary({{QStringLiteral("Ben & Anna"), QStringLiteral("1700000000000")},
                    {QStringLiteral("Cleo"), QStringLiteral("1700000000001")}});
    press(Qt::Key_R);
    ASSERT_TRUE(eventually([&] { return Notices::currentText(home) == QStringLiteral("Chats refreshed"); }));
    EXPECT_EQ(home->chatLibrary().chatEntries().size(), 2u);
    // The reload keeps the selection by folder name.
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), QStringLiteral("1700000000000"))
        << "the open chat stays open after a reload";
}

TEST_F(HomeFrameTest, SwitchingToStorageCountsSizesEveryTimeAndLeavingIncognitoWipesIt)
{
    openHome(1200);
    int counts = 0;
    // Counts changed signals seen while a calculation runs; the test expects exactly one for each
    // switch to storage.
    QObject::connect(&home->chatLibrary(), &library::ChatLibrary::changed, home, [&] {
        if (home->chatLibrary().isCalculatingStorage())
            ++counts;
    });
    press(Qt::Key_3);
    EXPECT_EQ(counts, 1);
    ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));
    // Pressing 3 while storage is already shown starts a new count.
    press(Qt::Key_3);
    EXPECT_EQ(counts, 2) << "shown already, counted again";
    ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));

    const QString incognito = engine.documents() + QStringLiteral("/incognito");
    ASSERT_TRUE(writeFile(incognito + QStringLiteral("/chat.txt"), "x"));
    press(Qt::Key_2);
    // Showing incognito a second time; the short wait gives any wipe time to happen before the
    // existence check.
    press(Qt::Key_2);
    QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(incognito)) << "showing incognito again wipes nothing";
    press(Qt::Key_1);
    ASSERT_TRUE(eventually([&] { return !QFileInfo::exists(incognito); }));
}

TEST_F(HomeFrameTest, HidingOrPausingTheApplicationWipesIncognitoWhileLosingTheFocusDoesNot)
{
    openHome(1200);
    const QString incognito = engine.documents() + QStringLiteral("/incognito");
    ASSERT_TRUE(writeFile(incognito + QStringLiteral("/chat.txt"), "x"));
    // Inactive (focus lost) keeps the folder; Hidden wipes it.
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationInactive);
    QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(incognito));
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationHidden);
    ASSERT_TRUE(eventually([&] { return !QFileInfo::exists(incognito); }));
    // Restores the active state so the rest of the test runs as usual.
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);

    // The end of the window wipes it too.
    ASSERT_TRUE(writeFile(incognito + QStringLiteral("/chat.txt"), "x"));
    // Replacing the home route destroys the window; home reads null once it is gone.
    nav->pushReplacement(std::make_unique<QWidget>(), RouteTransition::none());
    ASSERT_TRUE(eventually([&] { return home.isNull(); }));
    ASSERT_TRUE(eventually([&] { return !QFileInfo::exists(incognito); }));
}

TEST_F(HomeFrameTest, ViewerErrorsBecomeARedNoticeOnlyWhileTheWindowIsShown)
{
    openHome(1200);
    press(Qt::Key_3);
    // Storage has no viewer, and switching back creates a new one.
    EXPECT_EQ(home->chatViewer(), nullptr) << "the viewer goes with its workspace";
    press(Qt::Key_1);
    ChatViewerState* viewer = home->chatViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->widget().onError);
    viewer->widget().onError(QStringLiteral("Chat file not found"));
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Chat file not found"));
    QWidget* notice = Notices::current(home);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->width(), 360);
    Notices::hideCurrent(home);

    // The window leaves the stack (as after a sign-out); a late error shows nothing.
    const auto onError = viewer->widget().onError;
    nav->pushReplacement(std::make_unique<QWidget>(), RouteTransition::none());
    QCoreApplication::processEvents();
    onError(QStringLiteral("late"));
    // Checked on nav because home no longer exists.
    EXPECT_NE(Notices::currentText(nav), QStringLiteral("late"));
}

} // namespace
