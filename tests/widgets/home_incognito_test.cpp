/*
 * Drives the home screen's incognito workspace through real widgets. A fixture wraps the zip
 * extractor in a gate, so the tests can hold an import part way, and it seeds a one-chat library.
 * Tests queue a file-dialog answer and click, then check the temporary folder, the header pills
 * and badge, and that the saved library's index, folders and byte total do not change.
 * Parameterised suites sweep window widths for the header layout, each way of leaving the
 * workspace for the wipe, and failing archives for their alerts. TearDown reopens the gate and
 * resets the shared app state before the base teardown.
 */
#include "widgets/home_test_support.h"

#include "support/gated_extractor.h"

#include "framework/app_lifecycle.h"
#include "library/archive_checks.h"
#include "screens/home/macos_incognito_workspace.h"
#include "screens/home/macos_sidebar.h"
#include "ui_kit/buttons.h"
#include "ui_kit/labels.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QThreadPool>

#include <ostream>
#include <stdexcept>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Two-message chat log that every test archive carries, unless a test passes its own log.
const QByteArray kLog = "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: Hello\n";

// A file dialog that cannot be opened.
class BrokenFileDialogs final : public platform::FileDialogs {
public:
    // Throws instead of calling back, so the exception comes from the dialog itself. The
    // DialogBroken failure case expects this to end in the generic error alert, with the open chat
    // kept.
    void openFile(const QString&, const QStringList&, PathCallback) override
    {
        throw std::runtime_error("no file dialog");
    }
    // The other two entry points throw as well, so no dialog of any kind completes while this
    // plugin is registered.
    void saveFile(const QString&, const QString&, PathCallback) override { throw std::runtime_error("no"); }
    void chooseFolder(const QString&, PathCallback) override { throw std::runtime_error("no"); }
};

// Fixture for the incognito workspace, built on HomeFixture. Its zip extractor sits behind a gate
// that tests close to hold an import and open to release it.
class HomeIncognitoTest : public HomeFixture {
protected:
    // Wraps a real zip extractor, so archives still unpack, and registers the wrapper for
    // ZipExtractor before any test opens the home.
    HomeIncognitoTest()
    {
        gate = std::make_shared<GatedExtractor>(host::plugins::createZipExtractor());
        engine.registry.registerPlugin<platform::ZipExtractor>(gate);
    }

    void SetUp() override
    {
        HomeFixture::SetUp();
        // One saved chat, so the library has an index, folders and a byte total to compare before
        // and after incognito use.
        prepareLibrary({{QStringLiteral("Ben & Anna"), QStringLiteral("1700000000000")}});
    }

    // Order matters here. The gate opens first so a held extraction can finish. The lifecycle
    // singleton is set back to active because some tests hide or suspend the app. Then the base
    // teardown runs, and the thread pool gets up to five seconds to drain.
    void TearDown() override
    {
        gate->open();
        AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
        HomeFixture::TearDown();
        QThreadPool::globalInstance()->waitForDone(5000);
    }

    // Fixed location of every temporary session: a folder named incognito directly in the engine's
    // documents directory, whatever archive was opened.
    QString incognitoDir() const { return engine.documents() + QStringLiteral("/incognito"); }

    // The empty card and the progress card take turns in the workspace body, and these check each
    // one by object name.
    bool showsEmptyCard() const { return shown(QStringLiteral("incognitoEmptyCard")) != nullptr; }
    bool showsProgressCard() const { return shown(QStringLiteral("incognitoProgressCard")) != nullptr; }
    home::IncognitoProgressCard* progressCard() const
    {
        return shown<home::IncognitoProgressCard>(QStringLiteral("incognitoProgressCard"));
    }
    QString subtitle() const
    {
        auto* l = shown<ui_kit::ElidedLabel>(QStringLiteral("incognitoSubtitle"));
        return l ? l->text() : QString();
    }
    ui_kit::ToolbarAction* pill(const char* name) const
    {
        return shown<ui_kit::ToolbarAction>(QString::fromLatin1(name));
    }
    // Gives the text <no tile> when the tile is not found, so a missing tile fails comparisons
    // against both "Active" and nullopt instead of passing as no badge.
    std::optional<QString> incognitoBadge() const
    {
        auto* tile = find<home::NavTile>(QStringLiteral("navTile.MacOSWorkspaceSection.incognito"));
        return tile ? tile->badge() : std::optional<QString>(QStringLiteral("<no tile>"));
    }

    // Opens an archive from the empty card and holds its extraction at the gate.
    void startHeldImport(const QString& fileName)
    {
        // Closing the gate before the click stops the extraction at the gate. The archive's
        // 50,000-byte media file is checked later at its full size.
        gate->close();
        engine.fileDialogs->answers.push_back(makeArchive(fileName, kLog, 50'000));
        click(QStringLiteral("incognitoSelectButton"));
        // Exactly one held extraction shows the import has started, so callers can inspect the
        // progress card.
        ASSERT_TRUE(eventually([&] { return gate->held() == 1; }));
    }

    // Shows the incognito workspace and opens an archive there through the control
    // that fits what is shown, until its viewer has loaded the chat.
    void openIncognito(const QString& fileName, const QByteArray& log = kLog)
    {
        // Key 2 is pressed only when another section is showing; pressing it while incognito is
        // already shown is covered by a test of its own.
        if (home->section() != MacOSWorkspaceSection::incognito)
            press(Qt::Key_2);
        engine.fileDialogs->answers.push_back(makeArchive(fileName, log));
        // The empty card offers the select button and an open chat offers the Open Another pill.
        // Clicking whichever is shown lets this helper open both a first archive and a replacing
        // one.
        click(showsEmptyCard() ? QStringLiteral("incognitoSelectButton") : QStringLiteral("incognitoOpenAnotherPill"));
        // Two waits: first for a viewer with the progress card gone, then for that viewer to
        // finish loading. Tests therefore start from a fully loaded chat.
        ASSERT_TRUE(eventually([&] { return home->incognitoViewer() && !showsProgressCard(); }));
        ASSERT_TRUE(eventually([&] { return !home->incognitoViewer()->isLoading(); }));
    }

    std::shared_ptr<GatedExtractor> gate;
};

TEST_F(HomeIncognitoTest, AnArchiveOpensInATemporaryViewerWithoutTouchingTheLibrary)
{
    openHome(1200);
    // Snapshot of the index file, the folder listing and the byte total, taken before incognito is
    // used. All three are compared again at the end of the test.
    QFile index(chatsDir() + QStringLiteral("/chat_map.json"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray indexBefore = index.readAll();
    index.close();
    const QStringList foldersBefore = QDir(chatsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const qint64 bytesBefore = home->chatLibrary().totalBytes();

    press(Qt::Key_2);
    EXPECT_TRUE(showsEmptyCard());
    EXPECT_EQ(subtitle(), QStringLiteral("Chats opened here are automatically erased when you leave"));
    EXPECT_EQ(pill("incognitoSearchPill"), nullptr) << "no actions while no chat is open";
    EXPECT_EQ(shown(QStringLiteral("incognitoClearButton")), nullptr);

    // The progress card stands in the body while the archive unpacks.
    ASSERT_NO_FATAL_FAILURE(startHeldImport(QStringLiteral("Chat with Anna.zip")));
    // The status is read while extraction is held, so it shows "Extracting…" followed by a
    // percentage.
    ASSERT_TRUE(eventually([&] { return progressCard() && progressCard()->statusText().startsWith(u"Extracting\u2026 "); }));
    EXPECT_FALSE(showsEmptyCard());
    EXPECT_TRUE(progressCard()->statusText().endsWith(u'%')) << progressCard()->statusText().toStdString();
    // Releasing the gate lets extraction finish and the viewer appear.
    gate->open();

    ASSERT_TRUE(eventually([&] { return home->incognitoViewer() != nullptr; }));
    ChatViewerState* viewer = home->incognitoViewer();
    // The viewer points at the incognito folder and is marked temporary, not at a folder under the
    // chats directory.
    EXPECT_EQ(viewer->widget().folderPath, incognitoDir());
    EXPECT_TRUE(viewer->widget().isTemporary);
    ASSERT_TRUE(eventually([&] { return !viewer->isLoading(); }));
    EXPECT_GT(viewer->messageCount(), 0);
    EXPECT_FALSE(showsProgressCard());
    EXPECT_EQ(home->incognitoPath(), incognitoDir());
    EXPECT_TRUE(QFileInfo::exists(incognitoDir() + QStringLiteral("/WhatsApp Chat with Anna.txt")));
    EXPECT_EQ(QFileInfo(incognitoDir() + QStringLiteral("/IMG-0001.jpg")).size(), 50'000);

    EXPECT_EQ(subtitle(), QStringLiteral("Chat with Anna.zip \u2022 Temporary session"));
    // With a chat open, all five pills exist. Switch View starts inactive, and the search tooltip
    // carries the platform's command-key shortcut.
    for (const char* name : {"incognitoSearchPill", "incognitoMediaPill", "incognitoDatePill",
                             "incognitoSwitchViewPill", "incognitoOpenAnotherPill"})
        EXPECT_NE(pill(name), nullptr) << name;
    EXPECT_FALSE(pill("incognitoSwitchViewPill")->isActive());
    EXPECT_EQ(pill("incognitoSearchPill")->toolTip(),
              QStringLiteral("Search in Incognito Chat (%1)").arg(commandKey("F")));
    EXPECT_NE(shown(QStringLiteral("incognitoClearButton")), nullptr);
    // The nav tile reads Active while a session holds a folder; the wipe tests expect no badge
    // after leaving.
    EXPECT_EQ(incognitoBadge(), QStringLiteral("Active"));

    // Nothing reached the library.
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // The index must match byte for byte, and the entry count stays at the one prepared chat.
    EXPECT_EQ(index.readAll(), indexBefore);
    EXPECT_EQ(QDir(chatsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), foldersBefore);
    EXPECT_EQ(home->chatLibrary().chatEntries().size(), 1u);
    EXPECT_EQ(home->chatLibrary().totalBytes(), bytesBefore);
}

TEST_F(HomeIncognitoTest, TheToolbarAndCommandFDriveTheIncognitoViewer)
{
    openHome(1200);
    openIncognito(QStringLiteral("chat.zip"));
    ChatViewerState* viewer = home->incognitoViewer();

    // Switch View flips its highlight on each press, as the viewer calls back.
    click(QStringLiteral("incognitoSwitchViewPill"));
    EXPECT_TRUE(viewer->isSwitched());
    EXPECT_TRUE(pill("incognitoSwitchViewPill")->isActive());
    click(QStringLiteral("incognitoSwitchViewPill"));
    EXPECT_FALSE(viewer->isSwitched());
    EXPECT_FALSE(pill("incognitoSwitchViewPill")->isActive());
    // This waits for the reload that follows the second switch, before the search bar is opened.
    ASSERT_TRUE(eventually([&] { return !viewer->isLoading(); })) << "a reload closes the search bar";

    click(QStringLiteral("incognitoSearchPill"));
    EXPECT_TRUE(viewer->isSearchBarVisible());
    // Key F toggles the bar like the Search pill does: the first press hides the bar the pill
    // opened, and the second shows it again.
    press(Qt::Key_F);
    EXPECT_FALSE(viewer->isSearchBarVisible()) << "the search key does what Search does";
    press(Qt::Key_F);
    EXPECT_TRUE(viewer->isSearchBarVisible());
}

TEST_F(HomeIncognitoTest, TheHeaderTurnsCompactBelow760)
{
    // The docked sidebar and its divider take 261 of the window's width.
    openHome(261 + 1100);
    openIncognito(QStringLiteral("chat.zip"));
    EXPECT_FALSE(pill("incognitoOpenAnotherPill")->isCompact());
    // At 760 five labelled pills would leave the title too little room.
    resizeTo(261 + 760);
    EXPECT_TRUE(pill("incognitoOpenAnotherPill")->isCompact());
    resizeTo(261 + 759);
    EXPECT_TRUE(pill("incognitoOpenAnotherPill")->isCompact());
    // A compact pill keeps its label as its tooltip.
    EXPECT_EQ(pill("incognitoOpenAnotherPill")->toolTip(), QStringLiteral("Select a different ZIP file"));
    EXPECT_EQ(shown(QStringLiteral("sidebarToggleButton")), nullptr) << "docked: no toggle in the header";

    // 700 is under the 860 at which the sidebar docks, so the header takes the full width and
    // gains the sidebar toggle.
    resizeTo(700);
    EXPECT_TRUE(pill("incognitoSearchPill")->isCompact());
    EXPECT_NE(shown(QStringLiteral("sidebarToggleButton")), nullptr) << "narrow: the header holds the toggle";
}

// One window layout for HeaderFits: its width, whether Key B hides the sidebar, and which headers
// should show pill labels.
struct HeaderCase {
    const char* name;
    int windowWidth;
    bool hideSidebar;
    // Whether the pills show their labels, chats and incognito header.
    bool chatsLabelled;
    bool incognitoLabelled;
};

// Test names, not bytes, in the listings.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Reuses the incognito fixture, so one window can show a saved chat's header and then the
// incognito header.
class HeaderFits : public HomeIncognitoTest, public ::testing::WithParamInterface<HeaderCase> {
protected:
    // Every pill lies inside the header with its label whole or left out, and the title keeps
    // a readable width (or its whole text when that is shorter).
    void expectReadable(const char* headerName, const char* titleName, const std::vector<const char*>& pills,
                        bool labelled)
    {
        SCOPED_TRACE(headerName);
        deliverEvents();
        QWidget* header = shown(QString::fromLatin1(headerName));
        auto* title = shown<ui_kit::ElidedLabel>(QString::fromLatin1(titleName));
        ASSERT_NE(header, nullptr);
        ASSERT_NE(title, nullptr);
        // The title must reach the smaller of kReadableTitleWidth and its own size hint, so a
        // short title shown whole passes without being that wide.
        EXPECT_GE(title->width(), std::min(home::ViewerWorkspace::kReadableTitleWidth, title->sizeHint().width()))
            << "header " << header->width() << " wide";
        for (const char* name : pills) {
            ui_kit::ToolbarAction* p = pill(name);
            ASSERT_NE(p, nullptr) << name;
            // Labelled means not compact, so a case expecting labels fails on any compact pill,
            // and the reverse.
            EXPECT_EQ(!p->isCompact(), labelled) << name << " in a header " << header->width() << " wide";
            // A labelled pill may not be narrower than its labelledWidth, which would cut the
            // label. A compact pill may not be narrower than its size hint.
            EXPECT_GE(p->width(), p->isCompact() ? p->sizeHint().width() : p->labelledWidth()) << name;
            // The pill's rectangle is mapped into header coordinates and must lie inside the
            // header's own rect.
            const QRect at(p->mapTo(header, QPoint(0, 0)), p->size());
            EXPECT_TRUE(header->rect().contains(at)) << name;
        }
    }
};

TEST_P(HeaderFits, TitlesStayReadableAndPillLabelsAreWholeOrLeftOut)
{
    const HeaderCase& c = GetParam();
    // A chat of two long names, as a group of two often is.
    prepareLibrary({{QStringLiteral("Alexandra Montgomery-Fairweather & Bartholomew Okonkwo-Lindqvist"),
                     QStringLiteral("1700000000000")}});
    openHome(c.windowWidth, 640);
    if (c.hideSidebar)
        press(Qt::Key_B);
    // The docked sidebar and its divider take 261 of the window's width.
    const bool docked = c.windowWidth >= 860 && !c.hideSidebar;
    ASSERT_NE(shown(QStringLiteral("chatHeader")), nullptr);
    ASSERT_EQ(shown(QStringLiteral("chatHeader"))->width(), docked ? c.windowWidth - 261 : c.windowWidth);
    expectReadable("chatHeader", "chatTitle", {"searchPill", "mediaPill", "datePill", "switchViewPill"},
                   c.chatsLabelled);

    // A long archive name gives the incognito header long text to fit beside five pills.
    openIncognito(QStringLiteral("A weekend in Lisbon with the whole family.zip"));
    expectReadable("incognitoHeader", "incognitoTitle",
                   {"incognitoSearchPill", "incognitoMediaPill", "incognitoDatePill", "incognitoSwitchViewPill",
                    "incognitoOpenAnotherPill"},
                   c.incognitoLabelled);
}

// At 1180 docked, the four-pill chat header keeps its labels but the five-pill incognito header
// does not. Hiding the sidebar or widening to 1600 labels both headers, and at 860 or 800 neither
// is labelled.
INSTANTIATE_TEST_SUITE_P(
    Widths, HeaderFits,
    ::testing::Values(HeaderCase{"DefaultWindow", 1180, false, true, false},
                      HeaderCase{"DefaultWindowSidebarHidden", 1180, true, true, true},
                      HeaderCase{"MinimumWindowDocked", 860, false, false, false},
                      HeaderCase{"MinimumWindowSidebarHidden", 860, true, false, false},
                      HeaderCase{"NarrowWindowWithoutManager", 800, false, false, false},
                      HeaderCase{"WideWindow", 1600, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeIncognitoTest, TheProgressCardRunsWithoutAValueAtZeroAndFollowsBothValues)
{
    // The card is built directly on two observables, with no home around it.
    Observable<double> progress{0.0};
    Observable<QString> status{QStringLiteral("Please wait...")};
    home::IncognitoProgressCard card(progress, status);
    // At exactly 0 the indicator carries no value and the percent text is empty.
    EXPECT_EQ(card.indicator()->value(), std::nullopt);
    EXPECT_EQ(card.percentText(), QString());
    EXPECT_EQ(card.statusText(), QStringLiteral("Please wait..."));
    // Progress is a percentage: 42.5 shows as 0.425 on the indicator and rounds to 43% in the
    // text.
    progress.set(42.5);
    status.set(QStringLiteral("Extracting\u2026 43%"));
    ASSERT_TRUE(card.indicator()->value().has_value());
    EXPECT_DOUBLE_EQ(*card.indicator()->value(), 0.425);
    EXPECT_EQ(card.percentText(), QStringLiteral("43%"));
    EXPECT_EQ(card.statusText(), QStringLiteral("Extracting\u2026 43%"));
    // Values above 100 are capped, so 140 gives a full indicator of 1.0.
    progress.set(140);
    EXPECT_DOUBLE_EQ(*card.indicator()->value(), 1.0);
}

// Each way of leaving or ending an incognito session that the wipe suite fires.
enum class Trigger {
    commandOne,
    commandThree,
    commandFour,
    savedChatsEntry,
    sidebarChat,
    sidebarMenuOpen,
    libraryImport,
    clearButton,
    appHidden,
    appPaused,
};

// A trigger paired with the section expected afterwards. Leaving keys and sidebar clicks land
// elsewhere, while the clear button and app hide or suspend stay in incognito.
struct WipeCase {
    const char* name;
    Trigger trigger;
    MacOSWorkspaceSection after;
};

void PrintTo(const WipeCase& c, std::ostream* os) { *os << c.name; }

class HomeIncognitoWipeTest : public HomeIncognitoTest, public ::testing::WithParamInterface<WipeCase> {
protected:
    home::SidebarChatList* list() const { return find<home::SidebarChatList>(QStringLiteral("sidebarChatList")); }
    // Centre of a row's rectangle in viewport coordinates, where clicks and context-menu events
    // are aimed.
    QPoint rowPoint(int row) const { return list()->visualRect(list()->chatModel()->index(row)).center(); }

    // Each case returns, so the switch needs no breaks. Presses and clicks return void and can be
    // returned directly.
    void fire(Trigger trigger)
    {
        switch (trigger) {
        case Trigger::commandOne:
            return press(Qt::Key_1);
        case Trigger::commandThree:
            return press(Qt::Key_3);
        case Trigger::commandFour:
            return press(Qt::Key_4);
        case Trigger::savedChatsEntry:
            return click(QStringLiteral("navTile.MacOSWorkspaceSection.chats"));
        case Trigger::sidebarChat:
            // Clicking row 0 opens that saved chat, which leaves incognito for the chats section.
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(0));
            QCoreApplication::processEvents();
            return;
        case Trigger::sidebarMenuOpen: {
            const QPoint at = rowPoint(0);
            // A mouse context-menu event is sent to the viewport, and events are processed so the
            // menu becomes the active popup.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list()->viewport(), &event);
            QCoreApplication::processEvents();
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // Actions are matched by their data, not their text; only those whose data is "open"
            // are triggered.
            for (QAction* a : menu->actions())
                if (a->data().toString() == QStringLiteral("open"))
                    a->trigger();
            menu->hide();
            QCoreApplication::processEvents();
            return;
        }
        case Trigger::libraryImport:
            // Key O imports a second archive into the library. Two entries afterwards show it was
            // saved there and not to incognito.
            engine.fileDialogs->answers.push_back(makeArchive(QStringLiteral("Saved.zip"), kLog));
            press(Qt::Key_O);
            ASSERT_TRUE(eventually([&] { return home->section() == MacOSWorkspaceSection::chats; }));
            ASSERT_EQ(home->chatLibrary().chatEntries().size(), 2u);
            return;
        case Trigger::clearButton:
            return click(QStringLiteral("incognitoClearButton"));
        case Trigger::appHidden:
            // The lifecycle is told about state changes directly; both hidden and suspended are
            // expected to wipe.
            return AppLifecycle::instance().handleApplicationState(Qt::ApplicationHidden);
        case Trigger::appPaused:
            return AppLifecycle::instance().handleApplicationState(Qt::ApplicationSuspended);
        }
    }
};

TEST_P(HomeIncognitoWipeTest, EveryWayOutWipesTheFolderAndShowsTheEmptyCardAgain)
{
    const WipeCase& c = GetParam();
    openHome(1200);
    openIncognito(QStringLiteral("chat.zip"));
    ASSERT_TRUE(QFileInfo::exists(incognitoDir()));

    // The section is checked right after firing, while the folder removal and the cleared path are
    // awaited with eventually.
    fire(c.trigger);
    EXPECT_EQ(home->section(), c.after);
    ASSERT_TRUE(eventually([&] { return !QFileInfo::exists(incognitoDir()); }));
    ASSERT_TRUE(eventually([&] { return !home->incognitoPath(); }));
    EXPECT_EQ(incognitoBadge(), std::nullopt);
    EXPECT_EQ(home->incognitoViewer(), nullptr);
    // Only the library import opens a chat of its own, and the viewer must show the newest library
    // entry's folder.
    if (c.trigger == Trigger::libraryImport) {
        ASSERT_NE(home->chatViewer(), nullptr);
        EXPECT_EQ(home->chatViewer()->widget().folderPath,
                  chatDir(library::entryFolder(home->chatLibrary().chatEntries().back())))
            << "the new chat is shown";
    }

    // Cases that left incognito return with Key 2 to check the empty card and its default
    // subtitle.
    if (c.after != MacOSWorkspaceSection::incognito)
        press(Qt::Key_2);
    EXPECT_TRUE(showsEmptyCard());
    EXPECT_EQ(subtitle(), QStringLiteral("Chats opened here are automatically erased when you leave"));
}

// Command-one and the Saved Chats tile both land in chats; three goes to storage and four to
// about.
INSTANTIATE_TEST_SUITE_P(
    Triggers, HomeIncognitoWipeTest,
    ::testing::Values(WipeCase{"CommandOne", Trigger::commandOne, MacOSWorkspaceSection::chats},
                      WipeCase{"CommandThree", Trigger::commandThree, MacOSWorkspaceSection::storage},
                      WipeCase{"CommandFour", Trigger::commandFour, MacOSWorkspaceSection::about},
                      WipeCase{"SavedChatsEntry", Trigger::savedChatsEntry, MacOSWorkspaceSection::chats},
                      WipeCase{"SidebarChat", Trigger::sidebarChat, MacOSWorkspaceSection::chats},
                      WipeCase{"SidebarMenuOpen", Trigger::sidebarMenuOpen, MacOSWorkspaceSection::chats},
                      WipeCase{"LibraryImport", Trigger::libraryImport, MacOSWorkspaceSection::chats},
                      WipeCase{"ClearButton", Trigger::clearButton, MacOSWorkspaceSection::incognito},
                      WipeCase{"AppHidden", Trigger::appHidden, MacOSWorkspaceSection::incognito},
                      WipeCase{"AppPaused", Trigger::appPaused, MacOSWorkspaceSection::incognito}),
    [](const ::testing::TestParamInfo<WipeCase>& info) { return std::string(info.param.name); });

TEST_F(HomeIncognitoTest, LosingTheFocusOrShowingIncognitoAgainKeepsTheChat)
{
    openHome(1200);
    openIncognito(QStringLiteral("chat.zip"));
    // Inactive, unlike hidden or suspended, keeps the session, and so does pressing Key 2 while
    // incognito is already shown.
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationInactive);
    press(Qt::Key_2);
    // A short wait gives any wipe a chance to run before the files are checked.
    QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(incognitoDir() + QStringLiteral("/WhatsApp Chat with Anna.txt")));
    EXPECT_EQ(home->incognitoPath(), incognitoDir());
    EXPECT_NE(home->incognitoViewer(), nullptr);
}

TEST_F(HomeIncognitoTest, ClearingAFolderThatIsAlreadyGoneStillResetsTheWorkspace)
{
    openHome(1200);
    openIncognito(QStringLiteral("chat.zip"));
    // The folder is removed before the clear button is used, so clearing must cope with a folder
    // that no longer exists.
    ASSERT_TRUE(QDir(incognitoDir()).removeRecursively());
    click(QStringLiteral("incognitoClearButton"));
    ASSERT_TRUE(eventually([&] { return showsEmptyCard(); }));
    EXPECT_EQ(home->incognitoPath(), std::nullopt);
    EXPECT_EQ(home->section(), MacOSWorkspaceSection::incognito);
}

TEST_F(HomeIncognitoTest, CancellingOpenAnotherBringsTheOpenChatBackInAFreshViewer)
{
    openHome(1200);
    openIncognito(QStringLiteral("first.zip"));
    click(QStringLiteral("incognitoSwitchViewPill"));
    QPointer<ChatViewerState> before = home->incognitoViewer();

    click(QStringLiteral("incognitoOpenAnotherPill"));  // no answer queued: the dialog is cancelled
    ASSERT_TRUE(eventually([&] { return home->incognitoViewer() && !showsProgressCard(); }));
    // The chat comes back in a new viewer object, and the QPointer to the old one turns null once
    // that viewer is destroyed.
    EXPECT_NE(home->incognitoViewer(), before.data()) << "built anew";
    EXPECT_TRUE(eventually([&] { return before.isNull(); }));
    EXPECT_EQ(home->incognitoPath(), incognitoDir());
    EXPECT_EQ(subtitle(), QStringLiteral("first.zip \u2022 Temporary session"));
    EXPECT_TRUE(QFileInfo::exists(incognitoDir() + QStringLiteral("/WhatsApp Chat with Anna.txt")));
    ASSERT_TRUE(eventually([&] { return !home->incognitoViewer()->isLoading(); }));
    EXPECT_GT(home->incognitoViewer()->messageCount(), 0);
}

TEST_F(HomeIncognitoTest, OpenAnotherReplacesTheChatAndClearsTheSwitchedView)
{
    openHome(1200);
    openIncognito(QStringLiteral("first.zip"));
    click(QStringLiteral("incognitoSwitchViewPill"));
    ASSERT_TRUE(pill("incognitoSwitchViewPill")->isActive());
    // A replacement log whose only sender is Cleo. Cleo as the local user proves the second chat
    // loaded, and the switched view is not carried over.
    openIncognito(QStringLiteral("second.zip"), "12/03/2023, 10:15 - Cleo: Hi\n");
    EXPECT_EQ(subtitle(), QStringLiteral("second.zip \u2022 Temporary session"));
    EXPECT_FALSE(pill("incognitoSwitchViewPill")->isActive());
    EXPECT_FALSE(home->incognitoViewer()->isSwitched());
    EXPECT_EQ(home->incognitoViewer()->localUser(), QStringLiteral("Cleo"));
}

// Ways an Open Another attempt can fail once a first chat is open.
enum class Failure { dialogBroken, notZip, damaged, bomb, noChatLog };

// Expected alert route, title and message for each failure, and whether the first chat survives
// it.
struct FailureCase {
    const char* name;
    Failure failure;
    const char* alertRoute;
    const char16_t* title;
    const char16_t* message;
    // True for the dialog and non-zip failures, where the first chat's folder and viewer remain.
    // False for the others, which end on the empty card.
    bool chatStaysOpen;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class HomeIncognitoFailureTest : public HomeIncognitoTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HomeIncognitoFailureTest, AFailedOpenEndsInItsAlertAndNeverShowsAViewerOnAWipedFolder)
{
    const FailureCase& c = GetParam();
    openHome(1200);
    openIncognito(QStringLiteral("first.zip"));

    switch (c.failure) {
    case Failure::dialogBroken:
        // Replacing the dialog plugin makes the next click throw inside openFile.
        engine.registry.registerPlugin<platform::FileDialogs>(std::make_shared<BrokenFileDialogs>());
        break;
    case Failure::notZip: {
        const QString path = engine.root.filePath(QStringLiteral("notes.pdf"));
        // A file with a PDF header and a pdf name, offered through the dialog.
        ASSERT_TRUE(writeFile(path, "%PDF-1.4"));
        engine.fileDialogs->answers.push_back(path);
        break;
    }
    case Failure::damaged: {
        const QString zip = makeArchive(QStringLiteral("broken.zip"), kLog, 100'000);
        // The archive with a 100,000-byte media file is cut by ZipBuilder::truncate at 3000, so it
        // cannot be read whole.
        ASSERT_TRUE(ZipBuilder::truncate(zip, 3000));
        engine.fileDialogs->answers.push_back(zip);
        break;
    }
    case Failure::bomb: {
        const QString zip = engine.root.filePath(QStringLiteral("bomb.zip"));
        ASSERT_TRUE(ZipBuilder::bomb(kLog).write(zip));
        engine.fileDialogs->answers.push_back(zip);
        break;
    }
    case Failure::noChatLog: {
        const QString zip = engine.root.filePath(QStringLiteral("nested.zip"));
        // The chat text sits only under Media/, beside a loose image. The expected alert is the
        // no-chat-data one, and the folder must be gone afterwards.
        ASSERT_TRUE(ZipBuilder().file(QStringLiteral("Media/chat.txt"), kLog).file(QStringLiteral("a.jpg"), "y").write(zip));
        engine.fileDialogs->answers.push_back(zip);
        break;
    }
    }
    click(QStringLiteral("incognitoOpenAnotherPill"));
    // After an alert title appears, the top route name tells which alert is shown.
    ASSERT_TRUE(eventually([&] { return !alertTitle().isEmpty(); }));
    EXPECT_EQ(topRouteName(), QString::fromLatin1(c.alertRoute));
    EXPECT_EQ(alertTitle(), QString::fromUtf16(c.title));
    EXPECT_EQ(alertMessage(), QString::fromUtf16(c.message));
    EXPECT_FALSE(showsProgressCard()) << "the progress card is gone before the alert";

    if (c.chatStaysOpen) {
        EXPECT_EQ(home->incognitoPath(), incognitoDir());
        EXPECT_EQ(subtitle(), QStringLiteral("first.zip \u2022 Temporary session"));
        EXPECT_TRUE(QFileInfo::exists(incognitoDir() + QStringLiteral("/WhatsApp Chat with Anna.txt")))
            << "the folder is untouched";
        ASSERT_TRUE(eventually([&] { return home->incognitoViewer() != nullptr; }));
    } else {
        EXPECT_EQ(home->incognitoPath(), std::nullopt);
        EXPECT_TRUE(showsEmptyCard());
        EXPECT_EQ(home->incognitoViewer(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(incognitoDir() + QStringLiteral("/WhatsApp Chat with Anna.txt")));
    }
    if (c.failure == Failure::noChatLog) {
        EXPECT_FALSE(QFileInfo::exists(incognitoDir())) << "a folder without a chat log is deleted";
    }
    // No failure adds anything to the one-chat library.
    EXPECT_EQ(home->chatLibrary().chatEntries().size(), 1u);

    click(QStringLiteral("alertOk"));
    // Dismissing the alert returns to the home route.
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HomeIncognitoFailureTest,
    ::testing::Values(FailureCase{"DialogBroken", Failure::dialogBroken, "errorAlert", u"Error",
                                  library::kExtractionFailedMessage, true},
                      FailureCase{"NotZip", Failure::notZip, "notZipAlert", u"Document Files Not Supported",
                                  library::kNotZipMessage, true},
                      FailureCase{"Damaged", Failure::damaged, "errorAlert", u"Error",
                                  library::kExtractionFailedMessage, false},
                      FailureCase{"Bomb", Failure::bomb, "errorAlert", u"Error",
                                  library::kTooLargeForLibraryMessage, false},
                      FailureCase{"NoChatLog", Failure::noChatLog, "errorAlert", u"Error", library::kNoChatDataMessage,
                                  false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(HomeIncognitoTest, AWipeWhileAnArchiveUnpacksKeepsItsChatFromShowing)
{
    openHome(1200);
    press(Qt::Key_2);
    ASSERT_NO_FATAL_FAILURE(startHeldImport(QStringLiteral("chat.zip")));

    // The wipe comes mid-import; the import must then finish without its result being shown.
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationHidden);
    ASSERT_TRUE(eventually([&] { return !QFileInfo::exists(incognitoDir()); }));
    EXPECT_TRUE(showsProgressCard()) << "the wipe leaves the running import alone";
    gate->open();

    // finished() reaching one shows the held extraction ran to its end. The 50 ms wait gives a
    // late result time to appear before the checks.
    ASSERT_TRUE(eventually([&] { return gate->finished() == 1 && !showsProgressCard(); }));
    QTest::qWait(50);
    EXPECT_TRUE(showsEmptyCard());
    EXPECT_EQ(home->incognitoPath(), std::nullopt);
    EXPECT_EQ(home->incognitoViewer(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(incognitoDir()));
    EXPECT_EQ(topRouteName(), QStringLiteral("home")) << "an abandoned import shows no alert";
}

TEST_F(HomeIncognitoTest, TheEndOfTheHomeWhileAnArchiveUnpacksLeavesNoFolderBehind)
{
    openHome(1200);
    press(Qt::Key_2);
    ASSERT_NO_FATAL_FAILURE(startHeldImport(QStringLiteral("chat.zip")));

    // Replacing the home route destroys the home while extraction is held, and home reads null
    // once it is gone.
    nav->pushReplacement(std::make_unique<QWidget>(), RouteTransition::none());
    ASSERT_TRUE(eventually([&] { return home.isNull(); }));
    gate->open();
    ASSERT_TRUE(eventually([&] { return gate->finished() == 1; }));
    // Even with no home left, the folder the finished extraction wrote to must disappear.
    EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(incognitoDir()); }));
}

TEST_F(HomeIncognitoTest, ALinkInPlaceOfTheFolderIsRemovedWithoutTouchingWhereItPoints)
{
    const QString outside = engine.root.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "mine"));
    // A symbolic link named incognito, pointing at a folder holding keep.txt, is made before the
    // home opens.
    ASSERT_TRUE(QFile::link(outside, incognitoDir()));
    openHome(1200);

    openIncognito(QStringLiteral("chat.zip"));
    // Opening replaces the link with a real folder. The link's target keeps its file and gains
    // none of the chat's files.
    EXPECT_FALSE(QFileInfo(incognitoDir()).isSymLink()) << "the chat lands in a folder of its own";
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/WhatsApp Chat with Anna.txt")));

    // A link that appears later goes the same way on the wipe.
    ASSERT_TRUE(QDir(incognitoDir()).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, incognitoDir()));
    // Leaving with Key 1 triggers the wipe, which must remove the link itself and leave keep.txt
    // in its target.
    press(Qt::Key_1);
    ASSERT_TRUE(eventually([&] { return !QFileInfo(incognitoDir()).isSymLink() && !QFileInfo::exists(incognitoDir()); }));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

} // namespace
