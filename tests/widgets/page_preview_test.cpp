// The chat preview page over real chat folders: the viewer fills it, its title bar
// drives the viewer's commands, failures show as a red notice and the Switch View
// indicator follows the viewer's swaps.

#include "components/chat_viewer.h"
#include "screens/pages/chat_preview_page.h"
#include "widgets/page_test_support.h"

#include <QLineEdit>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Opens ChatPreview in the page fixture's window and holds it by a QPointer. waitLoaded allows up
// to ten seconds for the viewer to exist and finish loading.
class PreviewPageTest : public PageFixture {
protected:
    void open(const QString& folder)
    {
        page = new ChatPreview(folder);
        openPage(page, QStringLiteral("preview"));
    }
    void waitLoaded() { ASSERT_EVENTUALLY(page->chatViewer() && !page->chatViewer()->isLoading(), 10000); }
    // Amber here means the switch button carries the page frame's switched colour.
    bool isAmber() const { return page->switchViewButton()->color() == pages::PageFrame::switchedColor; }

    QStringList shownButtonTips() const
    {
        QStringList out;
        // Counts icon buttons visible to the window and leaves out the back arrow.
        for (auto* b : page->findChildren<ui_kit::IconButton*>())
            if (b->isVisibleTo(window.get()) && b != page->backButton())
                out << b->toolTip();
        return out;
    }

    QPointer<ChatPreview> page;
};

TEST_F(PreviewPageTest, ShowsTheChatAndDrivesTheViewerFromItsTitleBar)
{
    // One chat whose folder gets 100 bytes of media. The index is read first so the test can show
    // the preview never rewrites it.
    prepareLibrary({{QStringLiteral("Anna & Ben"), QStringLiteral("1700000000000"), {}, {}, 100}});
    const QByteArray indexBefore = readFile(indexFile());
    open(chatDir(QStringLiteral("1700000000000")));
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Chat Preview"));
    // Unlike the incognito page, all four commands show before the chat has finished loading.
    EXPECT_EQ(shownButtonTips(),
              (QStringList{"Search Chat", "Media Library", "Jump to Date", "Switch Sender/Receiver View"}));
    waitLoaded();
    ChatViewerState* viewer = page->chatViewer();
    EXPECT_EQ(viewer->widget().folderPath, chatDir(QStringLiteral("1700000000000")));
    // A library chat is opened in place, not as a temporary copy.
    EXPECT_FALSE(viewer->widget().isTemporary);
    EXPECT_EQ(viewer->body(), ChatViewerState::Body::List);

    click(QStringLiteral("searchChatButton"));
    EXPECT_TRUE(viewer->isSearchBarVisible());
    click(QStringLiteral("searchChatButton"));
    EXPECT_FALSE(viewer->isSearchBarVisible());

    click(QStringLiteral("jumpToDateButton"));
    // Jump to Date opens a dialog over the page; the test counts dialogs rather than naming the
    // route.
    ASSERT_EVENTUALLY(dialogCount(nav) == 1, 3000);
    nav->pop();
    ASSERT_EVENTUALLY(dialogCount(nav) == 0, 3000);
    click(QStringLiteral("mediaLibraryButton"));
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("mediaLibrary"), 3000);
    nav->pop();
    ASSERT_EVENTUALLY(dialogCount(nav) == 0, 3000);
    // Neither the commands nor the routes they open change the index or the chat's log file.
    EXPECT_EQ(readFile(indexFile()), indexBefore);
    EXPECT_TRUE(QFileInfo::exists(chatDir(QStringLiteral("1700000000000")) + QStringLiteral("/WhatsApp Chat.txt")));
}

TEST_F(PreviewPageTest, TheBackControlClosesThePage)
{
    buildWindow({900, 760});
    // A placeholder home route sits below the preview, so the back control has somewhere to return
    // to.
    nav->push(std::make_unique<QWidget>(), RouteTransition::none(), QStringLiteral("home"));
    page = new ChatPreview(chatDir(QStringLiteral("1")));
    nav->push(std::unique_ptr<QWidget>(page), RouteTransition::none(), QStringLiteral("preview"));
    ASSERT_TRUE(showWindow());
    click(QStringLiteral("pageBackButton"));
    ASSERT_EVENTUALLY(nav->depth() == 1 && topRouteName() == QStringLiteral("home"), 3000);
}

TEST_F(PreviewPageTest, AFolderThatIsGoneShowsTheViewersFailureAsARedNotice)
{
    // No library is prepared, so this folder does not exist.
    open(chatDir(QStringLiteral("1700000000099")));
    ASSERT_EVENTUALLY(!Notices::currentText(page).isEmpty(), 10000);
    QWidget* notice = Notices::current(page);
    ASSERT_NE(notice, nullptr);
    // The colour is sampled six pixels in from the left edge, halfway down, where the notice's
    // fill shows.
    const QColor fill = notice->grab().toImage().pixelColor(6, notice->height() / 2);
    EXPECT_EQ(fill.rgb(), QColor(Qt::red).rgb()) << "the notice is red, not " << fill.name().toStdString();
    EXPECT_EQ(shownButtonTips().size(), 4) << "the buttons stay";
    // Pressing the commands over a viewer without a chat changes nothing on disk.
    click(QStringLiteral("switchViewButton"));
    EXPECT_FALSE(QFileInfo::exists(chatDir(QStringLiteral("1700000000099"))));
}

TEST_F(PreviewPageTest, SwitchViewIsAmberAfterAnOddNumberOfSwapsAndNotOnANewVisit)
{
    prepareLibrary({{QStringLiteral("Anna & Ben"), QStringLiteral("1")}});
    open(chatDir(QStringLiteral("1")));
    waitLoaded();
    EXPECT_FALSE(isAmber());
    // Swaps 1 and 3 are odd and must show amber; swap 2 must not. The viewer finishes loading
    // before each next click.
    for (int swaps = 1; swaps <= 3; ++swaps) {
        click(QStringLiteral("switchViewButton"));
        EXPECT_EQ(isAmber(), swaps % 2 == 1) << swaps;
        EXPECT_EQ(page->isChatViewSwapped(), swaps % 2 == 1) << swaps;
        waitLoaded();
    }
    EXPECT_TRUE(page->chatViewer()->isSwitched());

    // Destroying the window ends this visit, so the next open starts a fresh page.
    window.reset();
    deliverEvents();
    open(chatDir(QStringLiteral("1")));
    EXPECT_FALSE(isAmber()) << "a new visit starts in the normal view";
}

} // namespace
