// The incognito page on a real navigation stack over a real documents folder: opening
// an archive into <documents>/incognito, the viewer and its title-bar commands, the
// refusals, and every wipe trigger.
#include "screens/pages/incognito_page.h"

#include "framework/app_lifecycle.h"
#include "framework/navigator.h"
#include "framework/notices.h"
#include "home_test_support.h"
#include "host/plugins/native_plugins.h"
#include "library/archive_checks.h"
#include "library/page_alerts.h"
#include "my_app.h"
#include "screens/pages/page_chrome.h"
#include "support/fake_plugins.h"
#include "support/wait_until.h"
#include "support/zip_builder.h"
#include "ui_kit/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// The chat log that every archive in this file carries: three lines from two senders over two
// days, so the viewer always has messages to count.
const QByteArray kLog = "12/03/2023, 10:15 - Anna: Hi\n"
                        "12/03/2023, 10:16 - Ben: Hello\n"
                        "13/03/2023, 08:00 - Anna: Morning\n";

// Runs each test over the engine fixture's real documents folder, with a fake file dialog whose
// queued answers are returned as the user's pick. The page is held by a QPointer, so tests can see
// when the navigator has destroyed it.
class IncognitoPageTest : public ZipEngineFixture {
protected:
    // The lifecycle is reached through a process-wide instance. A test that left it Hidden or
    // Inactive would carry that state into the next test, so it is set back to Active after the
    // base fixture has torn down.
    void TearDown() override
    {
        ZipEngineFixture::TearDown();
        AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
    }

    // This is the folder the page extracts into and wipes. Tests compare it with incognitoPath()
    // and check that it is gone after each wipe.
    QString incognito() const { return engine.documents() + QStringLiteral("/incognito"); }

    void openPage()
    {
        // Pushes the incognito route over a route named opener; that is the route the navigator
        // must show again once the page closes.
        page = pushPageOverOpener<Incognito>(QStringLiteral("incognito"), QSize(1000, 700));
        ASSERT_NE(page, nullptr) << "the route table builds the incognito page";
        // Lets the pushed page build and lay out before the test looks for its buttons.
        QCoreApplication::processEvents();
    }

    QString chatArchive(qsizetype mediaBytes = 20'000)
    {
        // Media entries are stored uncompressed, so each extracted file keeps exactly mediaBytes
        // bytes. Larger values make the extraction last long enough for the tests that interrupt
        // it at its first progress status.
        return archive(QStringLiteral("WhatsApp Chat - Anna.zip"),
                       ZipBuilder()
                           .file(QStringLiteral("WhatsApp Chat with Anna.txt"), kLog)
                           .file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(mediaBytes), ZipBuilder::Store)
                           .file(QStringLiteral("PTT-0001.opus"), ZipBuilder::randomBytes(mediaBytes, 3),
                                 ZipBuilder::Store));
    }

    void clickSelect()
    {
        auto* b = page->findChild<QAbstractButton*>(QStringLiteral("selectZipFileButton"));
        ASSERT_NE(b, nullptr);
        b->click();
    }

    // Opens the archive and waits for the viewer to show the chat.
    void openChat(const QString& zip)
    {
        // The fake dialog returns this path on the next pick. With no answer queued, the pick
        // behaves as a cancelled dialog, which the cancellation test relies on.
        engine.fileDialogs->answers.push_back(zip);
        clickSelect();
        // The view switches to Viewer before the viewer has finished reading the chat, so both
        // waits are needed before any command is pressed.
        ASSERT_EVENTUALLY(page->view() == Incognito::View::Viewer, 5000);
        ASSERT_NE(page->chatViewer(), nullptr);
        ASSERT_EVENTUALLY(!page->chatViewer()->isLoading(), 5000);
    }

    QList<QAbstractButton*> shownTitleButtons() const
    {
        QList<QAbstractButton*> out;
        // Only icon buttons visible to the page count, and the back arrow is left out. The result
        // is just the chat commands, in the order findChildren returns them.
        for (auto* b : page->findChildren<ui_kit::IconButton*>())
            if (b->isVisibleTo(page) && b != page->backButton())
                out << b;
        return out;
    }

    QPointer<Incognito> page;
};

TEST_F(IncognitoPageTest, AnArchiveOpensInTheViewerWithoutTouchingTheLibrary)
{
    // Whatever the home window's incognito workspace left there is replaced.
    ASSERT_TRUE(writeFile(incognito() + QStringLiteral("/Old Chat.txt"), "12/03/2023, 10:15 - Zed: old\n"));
    openPage();
    EXPECT_EQ(page->view(), Incognito::View::Empty);
    EXPECT_TRUE(shownTitleButtons().isEmpty()) << "no commands before a chat is open";
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Incognito Chat Viewer"));

    QStringList statuses;
    // Every status the page emits is recorded, so the test can check that none names an archive
    // entry and that validation is the last step reported.
    page->status().subscribe([&](const QString& s) { statuses << s; });
    engine.fileDialogs->answers.push_back(chatArchive(400'000));
    clickSelect();
    // This is checked as soon as click() returns, so the page must switch to its loading view
    // synchronously, before any extraction work has run.
    EXPECT_TRUE(page->isLoading()) << "the loading view shows at once";
    EXPECT_EQ(page->view(), Incognito::View::Loading);
    ASSERT_EVENTUALLY(page->view() == Incognito::View::Viewer, 5000);

    EXPECT_EQ(page->incognitoPath(), incognito());
    ASSERT_NE(page->chatViewer(), nullptr);
    EXPECT_EQ(page->chatViewer()->widget().folderPath, incognito());
    EXPECT_TRUE(page->chatViewer()->widget().isTemporary);
    EXPECT_FALSE(QFileInfo::exists(incognito() + QStringLiteral("/Old Chat.txt")));
    // Because the entries are stored, a 400'000-byte file on disk shows the image was written
    // whole into the incognito folder.
    EXPECT_EQ(QFileInfo(incognito() + QStringLiteral("/IMG-0001.jpg")).size(), 400'000);
    EXPECT_FALSE(QFileInfo::exists(engine.documents() + QStringLiteral("/chats"))) << "the library is never touched";

    ASSERT_FALSE(statuses.isEmpty());
    // The allowed statuses are the generic start message, progress lines that begin with the
    // extracting prefix, and the validation message. The IMG and WhatsApp checks keep entry names
    // out of all of them.
    for (const QString& s : statuses) {
        EXPECT_FALSE(s.contains(QStringLiteral("IMG")) || s.contains(QStringLiteral("WhatsApp"))) << s.toStdString();
        EXPECT_TRUE(s.startsWith(QStringLiteral("Extracting\u2026 ")) || s == QStringLiteral("Validating chat\u2026")
                    || s == QStringLiteral("Extracting and loading chat..."))
            << s.toStdString();
    }
    EXPECT_EQ(statuses.last(), QStringLiteral("Validating chat\u2026"));

    ASSERT_EVENTUALLY(!page->chatViewer()->isLoading(), 5000);
    EXPECT_EQ(page->chatViewer()->messageCount() > 0, true);
    QStringList tips;
    // The commands appear only once a chat is loaded, in this order: search, media library, jump
    // to date, switch view.
    for (auto* b : shownTitleButtons())
        tips << b->toolTip();
    EXPECT_EQ(tips, (QStringList{QStringLiteral("Search Chat"), QStringLiteral("Media Library"),
                                 QStringLiteral("Jump to Date"), QStringLiteral("Switch Sender/Receiver View")}));

    page->findChild<QAbstractButton*>(QStringLiteral("searchChatButton"))->click();
    EXPECT_TRUE(page->chatViewer()->isSearchBarVisible());
    page->findChild<QAbstractButton*>(QStringLiteral("searchChatButton"))->click();
    EXPECT_FALSE(page->chatViewer()->isSearchBarVisible());
    // The sheet and the library open over the page.
    page->findChild<QAbstractButton*>(QStringLiteral("jumpToDateButton"))->click();
    // The date sheet is its own route above the page, so popping it returns to incognito without
    // closing the page.
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("datePicker"), 3000);
    nav->pop();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("incognito"), 3000);
    page->findChild<QAbstractButton*>(QStringLiteral("mediaLibraryButton"))->click();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("mediaLibrary"), 3000);
    nav->pop();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("incognito"), 3000);

    // The swap indicator is amber exactly after an odd number of swaps.
    auto* swap = page->switchViewButton();
    // The swap button starts in the normal text colour, takes the page frame's switched colour
    // after one click and returns to the text colour after the second.
    EXPECT_EQ(swap->color(), ui_kit::style::text);
    swap->click();
    EXPECT_TRUE(page->isChatViewSwapped());
    EXPECT_EQ(swap->color(), pages::PageFrame::switchedColor);
    // The test waits for the viewer to finish loading after a swap before it clicks again.
    ASSERT_EVENTUALLY(!page->chatViewer()->isLoading(), 5000);
    swap->click();
    EXPECT_FALSE(page->isChatViewSwapped());
    EXPECT_EQ(swap->color(), ui_kit::style::text);
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("selectZipFileButton"))->isVisibleTo(page))
        << "one chat per visit";

    // The back arrow wipes, then closes the page.
    ASSERT_EVENTUALLY(!page->chatViewer()->isLoading(), 5000);
    page->backButton()->click();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("opener"), 3000);
    // The check is on the folder itself, not only on what it held.
    EXPECT_FALSE(QFileInfo::exists(incognito()));
}

TEST_F(IncognitoPageTest, ACancelledFileDialogReturnsToTheEmptyViewSilently)
{
    ASSERT_TRUE(writeFile(incognito() + QStringLiteral("/kept.txt"), "x"));
    openPage();
    // No answer is queued, so this pick is cancelled.
    clickSelect();
    // Loading must end by itself, with no dialog route pushed and the seeded file left in place.
    ASSERT_EVENTUALLY(!page->isLoading(), 3000);
    EXPECT_EQ(page->view(), Incognito::View::Empty);
    EXPECT_EQ(topRouteName(), QStringLiteral("incognito")) << "no dialog";
    EXPECT_TRUE(QFileInfo::exists(incognito() + QStringLiteral("/kept.txt"))) << "nothing is wiped at start";
}

TEST_F(IncognitoPageTest, AFileDialogThatFailsIsReported)
{
    openPage();
    // Without the FileDialogs plugin registered, the pick cannot start. The page must then show
    // the shared file-selection message rather than stay in its loading view.
    engine.registry.unregisterPlugin<platform::FileDialogs>();
    clickSelect();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("pageErrorDialog"), 3000);
    EXPECT_EQ(dialogText("dialogMessage"), QString::fromUtf16(library::kFileSelectionFailedMessage));
    EXPECT_EQ(page->view(), Incognito::View::Empty);
}

// One refused pick. label names the test instance, fileName is the name given to the picked file,
// and title is the title the dialog must show.
struct Refusal {
    const char* label;
    const char* fileName;
    QByteArray bytes;  // the picked file; empty: an archive with a log only in a sub-folder
    bool damage;       // cut the archive short
    const char16_t* title;
    const char16_t* message;  // null: the not-a-ZIP message for the name
    bool folderKept;          // what was in the incognito folder before stays
    bool bomb = false;        // a small archive that would expand far
};

// Reuses the incognito fixture and runs the same refusal flow once for each Refusal value.
class IncognitoRefusalTest : public IncognitoPageTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(IncognitoRefusalTest, EndsInItsDialogBackOnTheEmptyView)
{
    const Refusal& c = GetParam();
    // A file left in the incognito folder shows whether the refusal came before the folder was
    // touched (the file stays) or after extraction began (the whole folder is gone).
    ASSERT_TRUE(writeFile(incognito() + QStringLiteral("/left.txt"), "x"));
    openPage();
    // The picked file lives under the engine root, outside documents, so its fate cannot be
    // confused with the wipe.
    const QString path = engine.root.path() + QStringLiteral("/picked/") + QString::fromUtf8(c.fileName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (c.bomb) {
        ASSERT_TRUE(ZipBuilder::bomb(kLog).write(path));
    } else if (!c.bytes.isEmpty()) {
        ASSERT_TRUE(writeFile(path, c.bytes));
    } else {
        // The log sits only inside a sub-folder, so the archive holds no chat at its top level.
        // The damaged case truncates this same archive to 2000 bytes and expects the
        // extraction-failed message instead.
        ASSERT_TRUE(ZipBuilder()
                        .file(QStringLiteral("Media/chat.txt"), kLog)
                        .file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(60'000))
                        .write(path));
        if (c.damage) {
            ASSERT_TRUE(ZipBuilder::truncate(path, 2000));
        }
    }
    engine.fileDialogs->answers.push_back(path);
    clickSelect();
    // Any route above incognito means the refusal dialog is up. By then the page must be back on
    // its empty view, with loading ended.
    ASSERT_EVENTUALLY(topRouteName() != QStringLiteral("incognito"), 5000);
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->view(), Incognito::View::Empty);
    EXPECT_EQ(dialogText("dialogTitle"), QString::fromUtf16(c.title));
    // When no message is given, the expected text comes from the alert helper for the picked
    // file's name, so photo.jpg and chat.rar each get wording for their own name.
    const QString expected = c.message ? QString::fromUtf16(c.message)
                                       : library::pageUserFriendlyErrorAlert(QString::fromUtf8(c.fileName)).message;
    EXPECT_EQ(dialogText("dialogMessage"), expected);
    EXPECT_EQ(QFileInfo::exists(incognito() + QStringLiteral("/left.txt")), c.folderKept);
    if (!c.folderKept) {
        EXPECT_FALSE(QFileInfo::exists(incognito()));
    }
}

// Photo and RAR are refused with their own titles and leave the folder alone. The three ZIP
// failures show the title Error and end with the incognito folder wiped.
INSTANTIATE_TEST_SUITE_P(
    Files, IncognitoRefusalTest,
    ::testing::Values(
        Refusal{"photo", "photo.jpg", "\xFF\xD8\xFF\xE0", false, u"Media Files Not Supported", nullptr, true},
        Refusal{"rar", "chat.rar", "Rar!\x1a\x07", false, u"RAR Files Not Supported", nullptr, true},
        Refusal{"damaged", "chat.zip", {}, true, u"Error", library::kExtractionFailedMessage, false},
        Refusal{"bomb", "chat.zip", {}, false, u"Error", library::kTooLargeForLibraryMessage, false, true},
        Refusal{"logInSubFolder", "chat.zip", {}, false, u"Error", library::kNoChatDataMessage, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(IncognitoPageTest, ALogTheViewerCannotReadIsReportedAsARedNotice)
{
    openPage();
    // The archive's log has an upper-case extension. The page still takes it and shows the viewer,
    // and the viewer's failure must arrive as a notice on the page, not as a dialog route.
    engine.fileDialogs->answers.push_back(
        archive(QStringLiteral("upper.zip"), ZipBuilder().file(QStringLiteral("Chat.TXT"), kLog)));
    clickSelect();
    ASSERT_EVENTUALLY(page->view() == Incognito::View::Viewer, 5000);
    ASSERT_EVENTUALLY(!Notices::currentText(page).isEmpty(), 5000);
    EXPECT_EQ(topRouteName(), QStringLiteral("incognito"));
}

TEST_F(IncognitoPageTest, OnlyPausedHiddenOrDetachedWipeWhileThePageExists)
{
    openPage();
    openChat(chatArchive());
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationInactive);
    QCoreApplication::processEvents();
    // The short wait gives any wipe queued by the state change time to run before the folder is
    // checked.
    QTest::qWait(50);
    EXPECT_TRUE(QFileInfo::exists(incognito())) << "a window that only loses the focus keeps its chat";

    // Hidden wipes while the page stays open: the folder, the viewer, the path and the swap state
    // are all reset.
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationHidden);
    ASSERT_EVENTUALLY(!QFileInfo::exists(incognito()), 3000);
    ASSERT_EVENTUALLY(page->view() == Incognito::View::Empty, 3000) << "nothing of the wiped chat stays shown";
    EXPECT_EQ(page->chatViewer(), nullptr);
    EXPECT_FALSE(page->incognitoPath().has_value());
    EXPECT_FALSE(page->isChatViewSwapped());
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);

    // The page opens the next archive as usual.
    openChat(chatArchive());
    EXPECT_EQ(page->view(), Incognito::View::Viewer);
}

TEST_F(IncognitoPageTest, AnyPopWipesAndALinkNamedIncognitoGoesAsALink)
{
    const QString elsewhere = engine.root.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(writeFile(elsewhere + QStringLiteral("/precious.txt"), "mine"));
    // The incognito path is made a symbolic link to a folder that holds a file of its own.
    ASSERT_TRUE(QFile::link(elsewhere, incognito()));
    openPage();
    nav->pop();  // the system's back action, not the page's arrow
    // isSymLink turns false once the link is removed. The file behind the link must survive, so
    // the wipe deletes the link and not what it points to.
    ASSERT_EVENTUALLY(!QFileInfo(incognito()).isSymLink(), 3000);
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/precious.txt")));
}

TEST_F(IncognitoPageTest, ClosingThePageDuringTheExtractionLeavesNothingBehind)
{
    openPage();
    engine.fileDialogs->answers.push_back(chatArchive(3'000'000));
    bool popped = false;
    // At the first progress status, the back arrow is clicked from inside the status callback,
    // closing the page while extraction is still running.
    page->status().subscribe([&](const QString& s) {
        if (!popped && s.startsWith(QStringLiteral("Extracting\u2026 "))) {
            popped = true;
            page->backButton()->click();
        }
    });
    // pickFile() is called directly so the test holds the run and can wait for it to end after the
    // page is gone.
    auto run = page->pickFile();  // what the button starts, held to see its end
    ASSERT_EVENTUALLY(popped, 5000);
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("opener"), 3000) << topRouteName().toStdString();
    // The waits come in order: the opener is shown again, the run has ended, and the QPointer
    // shows the page was destroyed.
    ASSERT_EVENTUALLY(run.isReady(), 10000);
    ASSERT_EVENTUALLY(page.isNull(), 3000);
    EXPECT_FALSE(QFileInfo::exists(incognito())) << "what the extraction wrote is gone";
    // A depth of one means only the opener remains, so the ended run pushed no error dialog.
    EXPECT_EQ(nav->depth(), 1) << "and no dialog was shown";
}

// The page stays open, but the wipe takes the chat being unpacked: nothing of it may be
// shown afterwards, nor stay on disk.
TEST_F(IncognitoPageTest, AWipeDuringTheExtractionKeepsItsChatFromShowing)
{
    openPage();
    engine.fileDialogs->answers.push_back(chatArchive(3'000'000));
    bool wiped = false;
    page->status().subscribe([&](const QString& s) {
        if (!wiped && s.startsWith(QStringLiteral("Extracting\u2026 "))) {
            wiped = true;
            // Hiding the app from inside the status callback wipes mid-extraction, while the page
            // is still open.
            AppLifecycle::instance().handleApplicationState(Qt::ApplicationHidden);
        }
    });
    auto run = page->pickFile();
    ASSERT_EVENTUALLY(wiped, 5000);
    ASSERT_EVENTUALLY(run.isReady(), 10000);
    // The short wait lets anything the run queued on its way out reach the page before the checks.
    QTest::qWait(50);
    EXPECT_EQ(page->view(), Incognito::View::Empty);
    EXPECT_FALSE(page->incognitoPath().has_value());
    EXPECT_EQ(page->chatViewer(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(incognito())) << "what the extraction wrote after the wipe is gone";
    EXPECT_EQ(topRouteName(), QStringLiteral("incognito")) << "an abandoned run shows no dialog";
}

} // namespace
