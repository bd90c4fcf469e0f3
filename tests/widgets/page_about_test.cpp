// The about page: its texts in order, the version line as the package information
// gives it, the two animated in-page scrolls, and the manual update check against a
// real version server on 127.0.0.1.

#include "screens/pages/about_page.h"
#include "support/http_test_server.h"
#include "widgets/page_test_support.h"

#include <QScrollBar>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Fixture for the about page; open builds a fresh AboutPage and hands it to openPage under the
// route name "about" at the given size.
class AboutPageTest : public PageFixture {
protected:
    void open(QSize size = {900, 700})
    {
        // The QPointer member turns null if the page is destroyed.
        page = new AboutPage;
        openPage(page, QStringLiteral("about"), size);
    }
    // Titles of the cards, top to bottom.
    QStringList cardTitles() const
    {
        QStringList out;
        // Compared against a fixed list, so this relies on the order in which findChildren yields
        // the "cardTitle" labels.
        for (auto* l : page->findChildren<QLabel*>(QStringLiteral("cardTitle")))
            out << l->text();
        return out;
    }
    // Where the heading stands in the scrolling area.
    int headingTop() const
    {
        auto* scroll = page->findChild<QWidget*>(QStringLiteral("aboutScroll"));
        // Maps the heading's origin into the scroll area; 0 means it stands at the top edge.
        return page->exportGuideHeading()->mapTo(scroll, QPoint(0, 0)).y();
    }

    QPointer<AboutPage> page;
};

TEST_F(AboutPageTest, ShowsTheGuideAndTheAboutCardInOrder)
{
    open();
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Help & About"));
    // Fourteen titles: six usage steps, then eight export steps, each list numbered from 1.
    EXPECT_EQ(cardTitles(), (QStringList{
                                "1. Import Chat",
                                "2. Select Files",
                                "3. View Chats",
                                "4. Delete Chats",
                                "5. Incognito Mode",
                                "6. Chat View Switch",
                                "1. Open WhatsApp",
                                "2. Go to Chat",
                                "3. Open Chat Options",
                                "4. Select \"Export chat\"",
                                "5. Choose Export Option",
                                "6. Save the File",
                                "7. Download to Device",
                                "8. How to preview those chats",
                            }));
    // Each text must be shown somewhere in the window; the streamed text names the one that is
    // missing.
    for (const char* text : {
             "How to Use",
             "What is chat export?",
             "How to export chat from WhatsApp",
             "About",
             "Chat Viewer",
             "Tap the three dots (\u22EE) in the top right corner of the chat",
             "Select \"Include media\" to export with photos/videos or \"Without media\" for text only",
             "Incognito mode provides privacy by automatically deleting imported chats after viewing. Once you leave "
             "the incognito page, all viewed chats will be permanently removed.",
             "WhatsApp is a trademark of WhatsApp LLC.\nThis app is not affiliated with, endorsed, or sponsored by "
             "WhatsApp LLC.",
         })
        EXPECT_TRUE(showsText(window.get(), QString::fromUtf8(text))) << text;
    EXPECT_NE(shownButton(window.get(), QStringLiteral("Go to top")), nullptr);
    EXPECT_NE(shownButton(window.get(), QStringLiteral("Check for Updates")), nullptr);
}

// One version case: registered false removes the package-information plugin, otherwise version and
// build are written to its data; line is the expected label text.
struct VersionCase {
    const char* label;
    bool registered;
    const char* version;
    const char* build;
    const char* line;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class AboutVersionTest : public AboutPageTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AboutVersionTest, TheVersionLineSaysLoadingUntilThePackageInformationArrives)
{
    const VersionCase& c = GetParam();
    if (c.registered) {
        // Set before the page is built, so the page reads these values.
        engine.packageInfo->data.version = QString::fromLatin1(c.version);
        engine.packageInfo->data.buildNumber = QString::fromLatin1(c.build);
    } else {
        engine.registry.unregisterPlugin<platform::PackageInfo>();
    }
    page = new AboutPage;
    // Before the page is opened, both the accessor and the label read "Loading...".
    EXPECT_EQ(page->versionText(), QStringLiteral("Loading..."));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("versionText"))->text(), QStringLiteral("Loading..."));
    openPage(page, QStringLiteral("about"));
    // The real value arrives only after opening, so the test waits for it to change.
    ASSERT_EVENTUALLY(page->versionText() != QStringLiteral("Loading..."), 3000);
    EXPECT_EQ(labelText(QStringLiteral("versionText")), QString::fromLatin1(c.line));
}

// With a version and a build the line is "Version 1.2.0 (7)"; empty values and a missing plugin
// both end in "Version 0.9.0 (1)".
INSTANTIATE_TEST_SUITE_P(Cases, AboutVersionTest,
                         ::testing::Values(VersionCase{"package", true, "1.2.0", "7", "Version 1.2.0 (7)"},
                                           VersionCase{"noVersion", true, "", "", "Version 0.9.0 (1)"},
                                           VersionCase{"noPlugin", false, "", "", "Version 0.9.0 (1)"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AboutPageTest, TheLinksScrollToTheExportGuideAndBackToTheTopInHalfASecond)
{
    // 600 high so the content is taller than the view; the next assert makes sure there is room to
    // scroll.
    open({900, 600});
    QScrollBar* bar = page->scrollController();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);

    QElapsedTimer clock;
    clock.start();
    clickOn(page->findChild<QWidget*>(QStringLiteral("whatIsChatExport")));
    EXPECT_TRUE(page->isScrolling());
    ASSERT_EVENTUALLY(!page->isScrolling(), 3000);
    // The scroll took at least scrollMs, less 50 ms of tolerance.
    EXPECT_GE(clock.elapsed(), AboutPage::scrollMs - 50) << "animated, not a jump";
    // If the guide is near the end, the bar clamps at its maximum and the heading cannot reach the
    // top, so the check applies only below the maximum.
    if (bar->value() < bar->maximum()) {
        EXPECT_EQ(headingTop(), 0) << "the heading stands at the top edge";
    }
    EXPECT_GT(bar->value(), 0);

    // The back-to-top button runs the same animation towards value 0.
    click(QStringLiteral("goToTopButton"));
    EXPECT_TRUE(page->isScrolling());
    ASSERT_EVENTUALLY(!page->isScrolling(), 3000);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(AboutPageTest, CheckForUpdatesAsksTheServerAndShowsItsAnswer)
{
    // Local HTTP server; its base URL and an app key reach the page through the environment, set
    // before the page is opened.
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
    qputenv("DOVRIN_APP_KEY", "app-key-0123456789abcdefghijkl");
    server.on(QStringLiteral("/api/version-check"), [](const RecordedRequest&) {
        // The answer: latest version 1.0.0, no forced update.
        return HttpTestResponse::json(200, R"({"latest_version":"1.0.0","force_update":false})");
    });
    open();
    click(QStringLiteral("checkForUpdatesButton"));
    // Polls up to 5000 ms for a dialog on top whose content is named "UpToDateCard".
    const bool answered = waitUntil(
        [&] {
            Route* top = nav->currentRoute();
            return top && top->isDialog() && top->content() &&
                   top->content()->objectName() == QLatin1String("UpToDateCard");
        },
        5000);
    // Unset before the checks so the variables do not reach other tests.
    qunsetenv("DOVRIN_API_BASE_URL");
    qunsetenv("DOVRIN_APP_KEY");
    EXPECT_TRUE(answered) << "the running version is the latest";
    // One click, one request to the server.
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
