/*
 * Tests the welcome state that the home shows in place of a chat viewer while the library is
 * empty. It covers the sidebar's empty note, the narrow layout with its header bar, and where the
 * guide, incognito and import buttons lead. A plain test checks NoChatsIllustration::fittedRect,
 * which scales a size to fit a box, keeps its proportions and centres it.
 */
#include "widgets/home_test_support.h"

#include "screens/home/macos_sidebar.h"
#include "screens/home/macos_welcome_state.h"

#include <QLabel>
#include <QLineEdit>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

using HomeWelcomeTest = HomeFixture;

TEST_F(HomeWelcomeTest, AnEmptyLibraryShowsTheWelcomeStateWithTheIllustration)
{
    openHome(1200);
    // Opening on an empty library still writes the index file.
    EXPECT_TRUE(QFileInfo::exists(chatsDir() + QStringLiteral("/chat_map.json")));
    EXPECT_EQ(home->chatViewer(), nullptr);
    auto* welcome = shown(QStringLiteral("welcomeState"));
    ASSERT_NE(welcome, nullptr);
    auto* art = welcome->findChild<home::NoChatsIllustration*>();
    ASSERT_NE(art, nullptr);
    EXPECT_TRUE(art->isValid()) << "the illustration is compiled in";
    // The illustration sits in a fixed 170 by 170 box.
    EXPECT_EQ(art->size(), QSize(170, 170));
    QStringList texts;
    for (auto* l : welcome->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Welcome to Dovrin")));
    EXPECT_EQ(shown(QStringLiteral("welcomeHeader")), nullptr) << "docked: no header bar";

    auto* empty = find(QStringLiteral("sidebarEmptyNote"));
    ASSERT_TRUE(empty && empty->isVisibleTo(window.get()));
    // Typing a search leaves the note saying the library is empty.
    find<QLineEdit>(QStringLiteral("sidebarSearchField"))->setText(QStringLiteral("anything"));
    bool says = false;
    for (auto* l : empty->findChildren<QLabel*>())
        says |= l->text() == QStringLiteral("No imported chats yet");
    EXPECT_TRUE(says) << "an empty library says so whatever the search";
    EXPECT_EQ(find<home::NavTile>(QStringLiteral("navTile.MacOSWorkspaceSection.chats"))->badge(), std::nullopt);

    // Narrow: the header bar with the toggle and the product name.
    resizeTo(800);
    EXPECT_NE(shown(QStringLiteral("welcomeHeader")), nullptr);
    EXPECT_NE(shown(QStringLiteral("sidebarToggleButton")), nullptr);
}

TEST_F(HomeWelcomeTest, ItsButtonsLeadToTheGuideAndToIncognito)
{
    openHome(1200);
    click(QStringLiteral("welcomeGuideButton"));
    ASSERT_EQ(topRouteName(), QStringLiteral("importDialog"));
    click(QStringLiteral("importDialogCancel"));
    // Cancelling pops the import dialog; the wait covers the route change.
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));

    click(QStringLiteral("welcomeIncognitoButton"));
    EXPECT_EQ(home->section(), MacOSWorkspaceSection::incognito);
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), std::nullopt);

    // Import from the welcome state: the file dialog opens; a cancel changes nothing.
    press(Qt::Key_1);
    click(QStringLiteral("welcomeImportButton"));
    // The fake file dialog records each request. One request and a welcome state still shown mean
    // the cancel changed nothing.
    EXPECT_EQ(engine.fileDialogs->requests.size(), 1u);
    EXPECT_NE(shown(QStringLiteral("welcomeState")), nullptr);
}

TEST(NoChatsIllustration, FitsInsideItsBoxKeepingProportionsCentred)
{
    // 200 by 100 into 170 by 170: a scale of 0.85 gives 170 by 85, centred at y = (170 - 85) / 2 =
    // 42.5.
    EXPECT_EQ(home::NoChatsIllustration::fittedRect(QSizeF(200, 100), QRectF(0, 0, 170, 170)),
              QRectF(0, 42.5, 170, 85));
    // 50 by 100 into a 200 box at x 10: a scale of 2 gives 100 by 200, centred at x = 10 + (200 -
    // 100) / 2 = 60.
    EXPECT_EQ(home::NoChatsIllustration::fittedRect(QSizeF(50, 100), QRectF(10, 0, 200, 200)),
              QRectF(60, 0, 100, 200));
}

} // namespace
