// Renders every main screen, with real data from the widget tests' fixtures, at three window
// widths into PNG files of the folder given as the first argument:
//
//     QT_QPA_PLATFORM=offscreen build/tools/screen_snapshots OUT_DIR [--gtest_filter=...]
//
// A change of the look's code that should change nothing shows as a file that differs
// from the ones an unchanged build wrote (tools/compare_snapshots.sh). The data, the fonts
// the machine has and the window sizes are fixed and nothing reads a clock into a picture,
// so two runs of one build write the same bytes.
//
// Each screen is one case below; a new screen is a new case, the others stay as they are.

#include "ui_kit/style.h"
#include "widgets/home_test_support.h"

#include "components/chat_viewer.h"
#include "components/chat_viewer/media_library_screen.h"
#include "framework/observable.h"
#include "screens/home/macos_import_dialog.h"
#include "screens/home/macos_sidebar.h"
#include "screens/pages/about_page.h"
#include "screens/sign_in/macos_landing_screen.h"
#include "screens/update/update_manager.h"
#include "support/fake_video_player.h"
#include "support/host_window.h"
#include "support/http_test_server.h"
#include "support/media_files.h"
#include "support/update_dialogs.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

QString outputDir;

constexpr int kWindowHeight = 860;

// The rendering of `window` once it has stopped changing: workers, decoders and the tile
// server answer in their own time, so a picture is taken only when three in a row agree.
QImage settledPicture(QWidget* window)
{
    QImage last;
    for (int turn = 0, same = 0; turn < 100 && same < 3; ++turn) {
        deliverEvents();
        QTest::qWait(40);
        QImage now = window->grab().toImage();
        same = now == last ? same + 1 : 0;
        last = std::move(now);
    }
    return last;
}

// A fixed tile for every map request: the location bubble's map is drawn from it.
HttpTestResponse mapTile() { return HttpTestResponse::pngTile(QColor(120, 180, 120)); }

// A chat with a bubble of every kind: texts short and long, links, a picture, a video, a
// voice note, a PDF, an archive, a location, a deleted message, calls and notices.
QByteArray everyKindLog()
{
    const QStringList lines{
        "12/31/20, 10:15 PM - Messages and calls are end-to-end encrypted. Nobody else can read them.",
        "12/31/20, 10:16 PM - Ann: Hello there",
        "12/31/20, 10:17 PM - Bo: see https://example.com/page for the plan",
        "12/31/20, 10:18 PM - Ann: This is a longer message that runs over several lines of the bubble, so that "
        "the text wraps; it names the harbour twice, links to https://example.org/harbour/tour and ends with a "
        "second harbour and a few more words to fill the last line.",
        "12/31/20, 10:19 PM - Bo: IMG-0001.png (file attached)",
        "12/31/20, 10:20 PM - Ann: clip.mp4 (file attached)",
        "1/1/21, 9:00 AM - Bo: voice-1.wav (file attached)",
        "1/1/21, 9:01 AM - Ann: <attached: my doc.pdf>",
        "1/1/21, 9:02 AM - Bo: notes.zip (file attached)",
        "1/1/21, 9:03 AM - Ann: location: https://maps.google.com/?q=52.52,13.405",
        "1/1/21, 9:04 AM - Bo: This message was deleted",
        "1/1/21, 9:05 AM - Ann: <Media omitted>",
        "1/1/21, 9:06 AM - Bo: Missed voice call",
        "1/1/21, 9:07 AM - Ann changed the group description",
        "1/1/21, 9:08 AM - Bo: \U0001F600 \U0001F389 see you at the harbour",
    };
    return lines.join(u'\n').toUtf8() + "\n";
}

// Names of the sidebar's chats, newest last, each with its own day.
std::vector<PreparedChat> manyChats(int count)
{
    static const char* const names[] = {"Anna", "Ben & Anna", "Family", "Climbing Club", "Work", "Carla",
                                        "Dmitri", "Book circle", "Eva", "Flat 3B", "Grandma", "Hannes"};
    std::vector<PreparedChat> chats;
    for (int i = 0; i < count; ++i) {
        PreparedChat c;
        c.name = QString::fromUtf8(names[i % std::size(names)]) + (i >= int(std::size(names)) ? QStringLiteral(" %1").arg(i) : QString());
        c.folder = QString::number(1700000000000LL + i);
        c.date = QDate(2024, 1, 1).addDays(i).toString(Qt::ISODate);
        c.time = QStringLiteral("10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        chats.push_back(c);
    }
    return chats;
}

class Snapshot : public SignedOutHomeFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        SignedOutHomeFixture::SetUp();
        ASSERT_TRUE(server.start());
        server.on(QStringLiteral("/api/version-check"), [](const RecordedRequest&) {
            return HttpTestResponse::json(200, R"({"latest_version":"1.0.0"})");
        });
        server.setFallback([](const RecordedRequest& r) {
            return r.path.startsWith("/tiles/") ? mapTile() : HttpTestResponse::json(404, "{}");
        });
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", "app-key-0123456789abcdefghijkl");
        qputenv("DOVRIN_MAP_TILE_URL", (server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png")).toUtf8());
        engine.registry.registerPlugin<platform::VideoPlayer>(std::make_shared<FakeVideoPlayer>());
    }
    void TearDown() override
    {
        SignedOutHomeFixture::TearDown();
        qunsetenv("DOVRIN_API_BASE_URL");
        qunsetenv("DOVRIN_APP_KEY");
        qunsetenv("DOVRIN_MAP_TILE_URL");
    }

    int width() const { return GetParam(); }

    // Writes the window's settled picture as NAME-WIDTH.png.
    void shoot(const char* name, QWidget* of = nullptr)
    {
        const QImage picture = settledPicture(of ? of : window.get());
        ASSERT_FALSE(picture.isNull());
        const QString file = QStringLiteral("%1/%2-%3.png").arg(outputDir, QLatin1String(name)).arg(width());
        ASSERT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    }

    // The home window as a guest, over a library of `chats`.
    void openGuestHome(const std::vector<PreparedChat>& chats, int height = kWindowHeight)
    {
        engine.preferences->values[QString::fromLatin1(AuthService::guestModeKey)] = true;
        prepareLibrary(chats);
        openHome(width(), height);
    }

    // The library of many chats and the chat with every kind, the latter opened.
    void openEveryKindChat(int height)
    {
        auto chats = manyChats(14);
        PreparedChat rich;
        rich.name = QStringLiteral("Ann & Bo");
        rich.folder = QStringLiteral("1800000000000");
        rich.date = QStringLiteral("2024-06-03");
        rich.log = everyKindLog();
        chats.push_back(rich);
        engine.preferences->values[QString::fromLatin1(AuthService::guestModeKey)] = true;
        prepareLibrary(chats);
        writeMedia(chatDir(rich.folder));
        openHome(width(), height);
        // As the user opens it: a click on its row, the newest and so the first.
        if (!home->isSidebarVisible())
            press(Qt::Key_B);
        auto* list = find<home::SidebarChatList>(QStringLiteral("sidebarChatList"));
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->chatModel()->index(0)).center());
        ASSERT_EQ(home->chatLibrary().selectedChatFolder(), rich.folder);
        ASSERT_TRUE(eventually([&] { return home->chatViewer() && !home->chatViewer()->isLoading(); }, 10000));
    }

    static void writeMedia(const QString& folder)
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/IMG-0001.png")));
        ASSERT_TRUE(writeWavFile(folder + QStringLiteral("/voice-1.wav"), 1200));
        ASSERT_TRUE(writeAviFile(folder + QStringLiteral("/clip.mp4"), QSize(32, 24), 4, 4));
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/my doc.pdf"), "%PDF-1.4"));
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/notes.zip"), "PK\x03\x04 archive bytes"));
    }

    void showSection(const char* section)
    {
        click(QStringLiteral("navTile.MacOSWorkspaceSection.") + QLatin1String(section));
        ASSERT_TRUE(eventually([&] { return !home->chatLibrary().isCalculatingStorage(); }));
    }

    HttpTestServer server;
};

TEST_P(Snapshot, SignIn)
{
    nav = makeNavigatorWindow(window, QSize(width(), kWindowHeight));
    nav->push(std::make_unique<MacOSLandingScreen>(), RouteTransition::none());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    shoot("sign_in");
}

TEST_P(Snapshot, HomeWithManyChats)
{
    openGuestHome(manyChats(24));
    shoot("home_many_chats");
}

TEST_P(Snapshot, HomeWithNoChats)
{
    openGuestHome({});
    shoot("home_no_chats");
}

TEST_P(Snapshot, ChatViewer)
{
    openEveryKindChat(2200);
    shoot("chat_viewer");
}

TEST_P(Snapshot, ChatViewerSearching)
{
    openEveryKindChat(kWindowHeight);
    ChatViewerState* viewer = home->chatViewer();
    viewer->toggleSearchBar();
    deliverEvents();
    ASSERT_NE(viewer->searchField(), nullptr);
    viewer->searchField()->setText(QStringLiteral("harbour"));
    ASSERT_TRUE(eventually([&] { return !viewer->isSearching() && !viewer->searchResults().isEmpty(); }));
    shoot("chat_viewer_search");
}

TEST_P(Snapshot, MediaLibrary)
{
    openGuestHome(manyChats(3));
    const QString folder = chatDir(QStringLiteral("1700000000000"));
    const QStringList files{"IMG-0001.png", "IMG-0002.png", "IMG-0003.png", "clip.mp4", "voice-1.wav", "my doc.pdf",
                            "notes.zip"};
    writeMedia(folder);
    for (const auto& [name, colour] : {std::pair{"IMG-0002.png", Qt::darkRed}, std::pair{"IMG-0003.png", Qt::darkYellow}}) {
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + QLatin1String(name)));
    }
    ASSERT_NE(MediaLibraryScreen::show(home, files, folder), nullptr);
    shoot("media_library");
}

TEST_P(Snapshot, IncognitoWorkspace)
{
    openGuestHome(manyChats(5));
    showSection("incognito");
    shoot("incognito_workspace");
}

TEST_P(Snapshot, StorageWorkspace)
{
    auto chats = manyChats(6);
    for (std::size_t i = 0; i < chats.size(); ++i)
        chats[i].media = QByteArray(int(1000 * (i + 1) * (i + 1)), 'x');
    openGuestHome(chats);
    showSection("storage");
    shoot("storage_workspace");
}

TEST_P(Snapshot, AboutWorkspace)
{
    openGuestHome(manyChats(5));
    showSection("about");
    shoot("about_workspace");
}

TEST_P(Snapshot, DeleteConfirmation)
{
    openGuestHome(manyChats(3));
    showSection("storage");
    QAbstractButton* remove = nullptr;
    for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("storageRow")))
        if (row->isVisibleTo(window.get()) && row->property("folder").toString() == QStringLiteral("1700000000001"))
            remove = row->findChild<QAbstractButton*>(QStringLiteral("storageDeleteButton"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("deleteChatDialog"); }));
    shoot("delete_confirmation");
}

TEST_P(Snapshot, ImportProgress)
{
    openGuestHome(manyChats(3));
    Observable<double> progress(42.0);
    Observable<QString> status(QStringLiteral("Extracting files\u2026"));
    ASSERT_NE(home::showImportProgressDialog(home, progress, status), nullptr);
    shoot("import_progress");
}

TEST_P(Snapshot, ImportFailed)
{
    openGuestHome(manyChats(3));
    home::_showUserFriendlyError(home, QStringLiteral("holiday.zip"));
    shoot("import_failed");
}

TEST_P(Snapshot, UpdateOffered)
{
    openGuestHome(manyChats(3));
    UpdateManager::showUpdateDialog(
        nav, UpdateInfo{QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), false, QStringLiteral("A better Dovrin."),
                        {QStringLiteral("Search across chats"), QStringLiteral("Video thumbnails")}});
    shoot("update_offered");
}

TEST_P(Snapshot, UpdateForced)
{
    openGuestHome(manyChats(3));
    UpdateManager::showUpdateDialog(nav, UpdateInfo{QStringLiteral("1.0.0"), QStringLiteral("3.0.0"), true,
                                                    QStringLiteral("This version is no longer supported."),
                                                    {QStringLiteral("Safer sign-in")}});
    shoot("update_forced");
}

TEST_P(Snapshot, UpToDate)
{
    openGuestHome(manyChats(3));
    auto check = UpdateManager::forceCheckForUpdates(home);
    ASSERT_TRUE(eventually([&] { return shownUpdateDialog(nav) == Shown::upToDate; }, 10000));
    shoot("update_up_to_date");
}

TEST_P(Snapshot, IncognitoPage)
{
    ASSERT_NE(pushPageOverOpener<QWidget>(QStringLiteral("incognito"), QSize(width(), kWindowHeight)), nullptr);
    shoot("incognito_page");
}

TEST_P(Snapshot, StoragePage)
{
    prepareLibrary(manyChats(4));
    ASSERT_NE(pushPageOverOpener<QWidget>(QStringLiteral("storage"), QSize(width(), kWindowHeight)), nullptr);
    shoot("storage_page");
}

TEST_P(Snapshot, AboutPage)
{
    nav = makeNavigatorWindow(window, QSize(width(), kWindowHeight));
    nav->push(std::make_unique<dovrin::AboutPage>(), RouteTransition::none());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    shoot("about_page");
}

INSTANTIATE_TEST_SUITE_P(Widths, Snapshot, ::testing::Values(900, 1280, 1920),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [--gtest_filter=...]\n", argv[0]);
        return 2;
    }
    outputDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(outputDir)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DovrinSnapshots"));
    QApplication::setOrganizationName(QStringLiteral("DovrinSnapshots"));
    // As the application shows itself; a blinking caret would differ from run to run.
    ui_kit::applyTheme(ui_kit::DovrinTheme::lightTheme(), app);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setCursorFlashTime(0);
    return RUN_ALL_TESTS();
}
