// The update dialog in every state, driving the real self-update against a package server
// on 127.0.0.1: what it shows, which controls it offers, and when it refuses to be left.

#include "screens/update/update_dialog.h"

#include "framework/navigator.h"
#include "host/plugins/native_plugins.h"
#include "screens/update/update_manager.h"
#include "services/auth_service.h"
#include "services/bundle_signature.h"
#include "services/device_id_service.h"
#include "services/in_app_updater_service.h"
#include "services/update_installer.h"
#include "ui_kit/icons.h"
#include "support/coro_wait.h"
#include "support/fake_plugins.h"
#include "support/host_window.h"
#include "support/http_test_server.h"
#include "support/update_package.h"
#include "support/widget_probe.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Path at which the local package server answers the download; servePackage chooses the answer.
const QString kPackagePath = QStringLiteral("/downloads/Brastel-mac.zip");

// Builds the dialog's data for an update from 1.0.0 to 2.0.0 with a fixed description. forced and
// notes vary per test.
UpdateInfo update(bool forced, QStringList notes = {})
{
    return UpdateInfo{QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), forced,
                      QStringLiteral("Faster search and a new media gallery."), std::move(notes)};
}

class UpdateDialogTest : public ::testing::Test {
protected:
    // Points the updater at a local HTTP server, and registers the native zip extractor so that
    // downloads are really unpacked. The running application is represented by a sleep process,
    // and process hooks hand the updater that process's id and end it on exit. A navigator window
    // with a plain page is then shown for the dialog to sit on.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The base URL is known only after the server has started, which is why start comes first.
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", "app-key-0123456789abcdefghijkl");
        engine.registry.registerPlugin<platform::ZipExtractor>(host::plugins::createZipExtractor());
        DeviceIdService::resetForTesting();
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        Navigator::setAnimationsEnabled(false);

        // Stands for the running application until "Relaunch Now" ends it.
        application.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        // The process must be running before its id is captured for the processId hook.
        ASSERT_TRUE(application.waitForStarted());
        installed = engine.root.filePath(QStringLiteral("Applications/Dovrin.app"));
        // Packages are checked against the public key of the test seed, the same seed that signs
        // the bundle in the completed-update test.
        InAppUpdaterService::setInstaller(std::make_shared<PortableUpdateInstaller>(publicKeyOf(testSigningSeed())));
        InAppUpdaterService::ProcessHooks hooks;
        hooks.currentBundlePath = [this] { return installed; };
        hooks.processId = [pid = application.processId()] { return pid; };
        // Records each exit code instead of ending the test process, and kills the sleep process
        // as if the application had quit.
        hooks.exit = [this](int code) {
            exitCodes.push_back(code);
            application.kill();
        };
        InAppUpdaterService::setProcessHooksForTesting(hooks);

        nav = makeNavigatorWindow(window, QSize(1000, 760));
        // A plain "home" page under the dialog, so closing the dialog leaves a route to return to.
        nav->push(std::make_unique<QLabel>(QStringLiteral("home")), RouteTransition::none());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window is destroyed and its deferred deletions are delivered before the process is
        // killed. The hooks and installer are then reset, so later tests start from defaults.
        window.reset();
        deliverEvents();
        application.kill();
        application.waitForFinished();
        InAppUpdaterService::resetProcessHooks();
        InAppUpdaterService::setInstaller(nullptr);
        DeviceIdService::resetForTesting();
        Navigator::setAnimationsEnabled(true);
        qunsetenv("DOVRIN_API_BASE_URL");
        qunsetenv("DOVRIN_APP_KEY");
    }

    // Shows the dialog as the prompts do: optional (with the skip action) or forced.
    UpdateDialog* open(const UpdateInfo& info)
    {
        // The route is taken immediately after showing. Being a QPointer, it turns null if the
        // route is destroyed.
        UpdateManager::showUpdateDialog(nav, info);
        route = nav->currentRoute();
        auto* dialog = route ? qobject_cast<UpdateDialog*>(route->content()) : nullptr;
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    void servePackage(HttpTestResponse response)
    {
        server.on(kPackagePath, [response](const RecordedRequest&) { return response; });
    }

    // Every way a user tries to leave; answers whether the dialog is still there.
    bool survivesEveryWayOut()
    {
        // Tries Escape, a click at the route widget's top-left corner, and a navigator pop, in
        // that order.
        QTest::keyClick(route->widget(), Qt::Key_Escape);
        QTest::mouseClick(route->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        nav->maybePop();
        deliverEvents();
        // A null or inactive route means one of the attempts dismissed the dialog.
        return route && route->isActive();
    }

    QStringList shownButtons(UpdateDialog* dialog) const
    {
        QStringList out;
        // Only visible push buttons are collected, in the order findChildren returns them. The
        // expected lists therefore also fix the order.
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (isShownIn(b, dialog))
                out.append(b->text());
        return out;
    }

    bool closeButtonShown(UpdateDialog* dialog) const
    {
        auto* close = dialog->findChild<QToolButton*>(QStringLiteral("closeButton"));
        // The close control counts only when it has this object name, is visible, and has the
        // tooltip "Close".
        return close && isShownIn(close, dialog) && close->toolTip() == QLatin1String("Close");
    }

    QString textOf(UpdateDialog* dialog, const char* name) const
    {
        auto* l = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing or hidden label reads as an empty string, so an expectation of QString() also
        // holds when the label is hidden.
        return l && isShownIn(l, dialog) ? l->text() : QString();
    }

    TestEngine engine;
    HttpTestServer server;
    QProcess application;
    QString installed;
    std::vector<int> exitCodes;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QPointer<Route> route;
};

// --- idle --------------------------------------------------------------------------------

TEST_F(UpdateDialogTest, OptionalUpdateShowsItsNewsAndClosesOnAClickBesideIt)
{
    UpdateDialog* dialog = open(update(false, {QStringLiteral("Search across chats"), QStringLiteral("Video thumbnails")}));
    ASSERT_NE(dialog, nullptr);

    for (const char* text : {"New Version Available", "Dovrin v2.0.0 is ready to install",
                             "Faster search and a new media gallery.", "INSTALLED VERSION", "v1.0.0",
                             "LATEST VERSION", "v2.0.0", "What's New in This Release", "Search across chats",
                             "Video thumbnails"})
        EXPECT_TRUE(showsText(dialog, QString::fromUtf8(text))) << text;
    EXPECT_FALSE(showsText(dialog, QStringLiteral("Please update to continue enjoying the latest features and improvements.")));
    EXPECT_EQ(shownButtons(dialog), (QStringList{QStringLiteral("Skip Version"), QStringLiteral("Remind Me Later"),
                                                 QStringLiteral("Update")}));
    EXPECT_TRUE(closeButtonShown(dialog));

    // The notes keep their order.
    const auto labels = dialog->findChild<QWidget*>(QStringLiteral("notes"))->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Search across chats"));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("Video thumbnails"));

    // A click at the corner, outside the dialog, dismisses an optional dialog.
    QTest::mouseClick(route->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    deliverEvents();
    EXPECT_FALSE(route && route->isActive());
}

TEST_F(UpdateDialogTest, ManyNotesScrollInABoxOfAtMost150)
{
    QStringList notes;
    // 30 notes overflow the box. It must stay at most 150 px high, with content taller than its
    // viewport so that it scrolls.
    for (int i = 0; i < 30; ++i)
        notes.append(QStringLiteral("Note %1").arg(i));
    UpdateDialog* dialog = open(update(false, notes));
    deliverEvents();
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("notesScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->height(), 150);
    EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
}

struct NotesCase {
    const char* name;
    bool forced;
    int count;
};

// Test names, not bytes, in the listings.
void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

class NoteRows : public UpdateDialogTest, public ::testing::WithParamInterface<NotesCase> {};

// Where a row of pixels holds ink of a kind inside `area`: the first and last such row, or
// (-1, -1) without any.
template <typename IsInk>
std::pair<int, int> inkRows(const QImage& image, const QRect& area, IsInk isInk)
{
    // For each row, the scan stops at the first ink pixel. first is set once and second follows
    // the last inked row, so rows without ink leave (-1, -1).
    std::pair<int, int> rows{-1, -1};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(image.pixelColor(x, y))) {
                if (rows.first < 0)
                    rows.first = y;
                rows.second = y;
                break;
            }
    return rows;
}

TEST_P(NoteRows, EachNoteIsOneLineBesideItsCheckMark)
{
    const NotesCase& c = GetParam();
    const QStringList all = {QStringLiteral("Search across every chat at once"),
                             QStringLiteral("Video thumbnails in the media library"),
                             QStringLiteral("Faster start-up")};
    // all.mid(0, count) passes the first one or three notes.
    UpdateDialog* dialog = open(update(c.forced, all.mid(0, c.count)));
    ASSERT_NE(dialog, nullptr);
    deliverEvents();

    auto* notes = dialog->findChild<QWidget*>(QStringLiteral("notes"));
    ASSERT_NE(notes, nullptr);
    const auto checks = notes->findChildren<ui_kit::IconView*>();
    const auto labels = notes->findChildren<QLabel*>();
    ASSERT_EQ(checks.size(), c.count);
    ASSERT_EQ(labels.size(), c.count);
    const QImage shown = dialog->grab().toImage();
    // A widget's rectangle in dialog coordinates, clipped to the dialog, so sampling stays inside
    // the grabbed image.
    const auto in = [&](QWidget* w) { return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()) & dialog->rect(); };
    // A check mark pixel is one whose green exceeds red by more than 60. Text pixels are those
    // whose channels are all below 160.
    const auto isMark = [](QColor px) { return px.green() - px.red() > 60; };
    const auto isText = [](QColor px) { return std::max({px.red(), px.green(), px.blue()}) < 160; };
    for (int i = 0; i < c.count; ++i) {
        SCOPED_TRACE(labels[i]->text().toStdString());
        EXPECT_LT(in(checks[i]).right(), in(labels[i]).left()) << "the mark goes before its text";
        const auto mark = inkRows(shown, in(checks[i]), isMark);
        const auto text = inkRows(shown, in(labels[i]), isText);
        ASSERT_GE(mark.first, 0) << "no check mark to be seen";
        ASSERT_GE(text.first, 0) << "no text to be seen";
        // The text's inked rows must overlap the mark's inked rows, which places the text beside
        // its mark vertically.
        EXPECT_LE(text.first, mark.second) << "the text starts below its mark";
        EXPECT_GE(text.second, mark.first) << "the text ends above its mark";
        // Ink taller than 1.5 line spacings means a wrap. With a spacing of 18 px, for example,
        // the limit is 27 px.
        EXPECT_LT(text.second - text.first, labels[i]->fontMetrics().lineSpacing() * 3 / 2) << "more than one line";
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, NoteRows,
                         ::testing::Values(NotesCase{"OneNoteOptional", false, 1}, NotesCase{"OneNoteForced", true, 1},
                                           NotesCase{"ThreeNotesOptional", false, 3},
                                           NotesCase{"ThreeNotesForced", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// One dialog form: forced or optional, whether a skip action is given, and the expected title,
// buttons, close control and forced note.
struct ControlsCase {
    const char* name;
    bool forced;
    bool withSkip;
    const char* title;
    QStringList buttons;
    bool closeButton;
    bool forcedNote;
};

// Test names, not bytes, in the listings.
void PrintTo(const ControlsCase& c, std::ostream* os) { *os << c.name; }

class IdleControls : public UpdateDialogTest, public ::testing::WithParamInterface<ControlsCase> {};

TEST_P(IdleControls, FollowForceAndTheSkipAction)
{
    const ControlsCase& c = GetParam();
    // The dialog is built directly so that the skip action can be passed or withheld. An empty
    // lambda counts as given, nullptr as absent.
    auto* dialog = new UpdateDialog(update(c.forced), c.withSkip ? std::function<void()>([] {}) : nullptr);
    DialogOptions options;
    // Only an optional dialog lets a click on the barrier dismiss it.
    options.barrierDismissible = !c.forced;
    route = nav->pushDialog(std::unique_ptr<QWidget>(dialog), options);
    deliverEvents();

    EXPECT_TRUE(showsText(dialog, QString::fromLatin1(c.title)));
    EXPECT_EQ(shownButtons(dialog), c.buttons);
    EXPECT_EQ(closeButtonShown(dialog), c.closeButton);
    EXPECT_EQ(showsText(dialog, QStringLiteral("Please update to continue enjoying the latest features and improvements.")),
              c.forcedNote);
    // No notes are passed here, so the notes heading must be absent.
    EXPECT_FALSE(showsText(dialog, QStringLiteral("What's New in This Release"))) << "no notes, no heading";
    // Only the forced form must withstand every way out.
    EXPECT_EQ(survivesEveryWayOut(), c.forced);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, IdleControls,
    ::testing::Values(ControlsCase{"OptionalWithSkip", false, true, "New Version Available",
                                   {QStringLiteral("Skip Version"), QStringLiteral("Remind Me Later"),
                                    QStringLiteral("Update")},
                                   true, false},
                      ControlsCase{"OptionalWithoutSkip", false, false, "New Version Available",
                                   {QStringLiteral("Remind Me Later"), QStringLiteral("Update")}, true, false},
                      ControlsCase{"Forced", true, false, "New Update Ready", {QStringLiteral("Update Now")}, false,
                                   true},
                      ControlsCase{"ForcedIgnoresASkipAction", true, true, "New Update Ready",
                                   {QStringLiteral("Update Now")}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- running, failed, completed -------------------------------------------------------------

TEST_F(UpdateDialogTest, WhileDownloadingItShowsTheProgressAndCannotBeLeft)
{
    // 596 of 1000 bytes, then a pause: the whole update stands at 0.12 + 0.65 × 0.596.
    HttpTestResponse r;
    // 1000 bytes are sent in a piece of 596, followed by a 600 ms pause. During that pause the
    // status line shows 596/1000 as 60 %. The percent label shows 0.12 + 0.65 × 0.596 = 0.5074 as
    // 50 %, and 1000 bytes reads as 0.0 MB.
    r.body = QByteArray(1000, 'x');
    r.pieceSize = 596;
    r.pieceDelayMs = 600;
    servePackage(r);
    UpdateDialog* dialog = open(update(false));
    clickOn(shownButton(dialog, QStringLiteral("Update")));

    ASSERT_TRUE(spinUntil([&] {
        return dialog->statusText() == QStringLiteral("Downloading update: 0.0 MB / 0.0 MB (60%)");
    }));
    EXPECT_TRUE(dialog->isUpdating());
    EXPECT_EQ(textOf(dialog, "progressTitle"), QStringLiteral("Updating Dovrin…"));
    EXPECT_EQ(textOf(dialog, "percent"), QStringLiteral("50%")) << "the integer part of 50.74";
    EXPECT_EQ(textOf(dialog, "status"), dialog->statusText());
    EXPECT_TRUE(showsText(dialog, QStringLiteral("Installing…")));
    // While running, no push buttons and no close control are offered.
    EXPECT_EQ(shownButtons(dialog), QStringList());
    EXPECT_FALSE(closeButtonShown(dialog));
    EXPECT_TRUE(survivesEveryWayOut()) << "an optional dialog is held while it runs";

    // The rest arrives; garbage does not unpack, and the dialog lets go again.
    ASSERT_TRUE(spinUntil([&] { return dialog->errorText().has_value(); }, 5000));
    EXPECT_TRUE(dialog->errorText()->startsWith(QStringLiteral("Extraction failed: ")))
        << dialog->errorText()->toStdString();
    // Once failed, the optional dialog may be closed again.
    EXPECT_TRUE(dialog->canClose());
}

TEST_F(UpdateDialogTest, AFailureShowsItsTextUntilTheNextAttemptStartsAfresh)
{
    // Every download request gets a 404.
    servePackage(HttpTestResponse::text(404, "gone"));
    UpdateDialog* dialog = open(update(false));
    clickOn(shownButton(dialog, QStringLiteral("Update")));
    ASSERT_TRUE(spinUntil([&] { return dialog->errorText().has_value(); }));

    const QString failure = QStringLiteral("Download failed with server status 404");
    EXPECT_EQ(textOf(dialog, "errorText"), failure);
    EXPECT_FALSE(dialog->isUpdating());
    EXPECT_EQ(shownButtons(dialog), (QStringList{QStringLiteral("Skip Version"), QStringLiteral("Remind Me Later"),
                                                 QStringLiteral("Update")}));
    EXPECT_TRUE(closeButtonShown(dialog));
    // The progress box hides once the attempt has failed.
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("progressBox"))->isVisibleTo(dialog));

    // A second attempt clears the error at once and runs again from the start.
    clickOn(shownButton(dialog, QStringLiteral("Update")));
    // The error clears as soon as Update is clicked. The state restarts at 5 % with the first
    // step's status before any reply arrives.
    EXPECT_EQ(textOf(dialog, "errorText"), QString());
    EXPECT_FALSE(dialog->errorText().has_value());
    EXPECT_TRUE(dialog->isUpdating());
    EXPECT_EQ(textOf(dialog, "percent"), QStringLiteral("5%"));
    EXPECT_EQ(textOf(dialog, "status"), QStringLiteral("Registering update session…"));
    ASSERT_TRUE(spinUntil([&] { return dialog->errorText().has_value(); }));
    EXPECT_EQ(textOf(dialog, "errorText"), failure);

    // Failed is idle: the optional dialog can be closed again.
    clickOn(shownButton(dialog, QStringLiteral("Remind Me Later")));
    deliverEvents();
    EXPECT_FALSE(route && route->isActive());
}

TEST_F(UpdateDialogTest, AfterAFailedAttemptEscapeClosesTheOptionalDialogAgain)
{
    // The page below holds a field, as the home window does.
    auto* field = new QLineEdit(nav->currentRoute()->widget());
    field->show();
    servePackage(HttpTestResponse::text(404, "gone"));
    UpdateDialog* dialog = open(update(false));
    QAbstractButton* start = shownButton(dialog, QStringLiteral("Update"));
    start->setFocus();
    clickOn(start);  // the focused button hides while the attempt runs
    ASSERT_TRUE(spinUntil([&] { return dialog->errorText().has_value(); }));

    // As the user presses it, wherever the focus went meanwhile.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    deliverEvents();
    EXPECT_FALSE(route && route->isActive());
}

TEST_F(UpdateDialogTest, AFailedForcedUpdateOffersOnlyTheUpdateAgain)
{
    // Every download request gets a 503.
    servePackage(HttpTestResponse::text(503, "busy"));
    UpdateDialog* dialog = open(update(true));
    clickOn(shownButton(dialog, QStringLiteral("Update Now")));
    ASSERT_TRUE(spinUntil([&] { return dialog->errorText().has_value(); }));
    EXPECT_EQ(shownButtons(dialog), QStringList{QStringLiteral("Update Now")});
    EXPECT_TRUE(survivesEveryWayOut());
}

TEST_F(UpdateDialogTest, ACompletedUpdateOffersOnlyTheRelaunchAndStays)
{
    // The installed bundle is 1.0.0. A 2.0.0 bundle is signed with the test seed and zipped with
    // its signature file, and the package server serves the resulting archive.
    ASSERT_TRUE(writeTestBundle(installed, "1.0.0"));
    const QString stage = engine.root.filePath(QStringLiteral("stage"));
    const QString bundle = stage + QStringLiteral("/Dovrin.app");
    ASSERT_TRUE(writeTestBundle(bundle, "2.0.0"));
    ASSERT_EQ(BundleSignature::sign(bundle, testSigningSeed()), QString());
    ZipBuilder zip;
    addFolder(zip, bundle, QStringLiteral("Dovrin.app"));
    addFile(zip, BundleSignature::signatureFileFor(bundle), QStringLiteral("Dovrin.app.sig"));
    ASSERT_TRUE(zip.write(stage + QStringLiteral("/package.zip")));
    QFile package(stage + QStringLiteral("/package.zip"));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    HttpTestResponse r;
    r.body = package.readAll();
    servePackage(r);

    UpdateDialog* dialog = open(update(false));
    clickOn(shownButton(dialog, QStringLiteral("Update")));
    // Waits up to 8 s for either completion or an error. The next line reports the error text when
    // one appears.
    ASSERT_TRUE(spinUntil([&] { return dialog->isCompleted() || dialog->errorText().has_value(); }, 8000));
    ASSERT_FALSE(dialog->errorText().has_value()) << dialog->errorText()->toStdString();

    EXPECT_EQ(textOf(dialog, "progressTitle"), QStringLiteral("Update Complete"));
    EXPECT_EQ(textOf(dialog, "percent"), QStringLiteral("100%"));
    EXPECT_EQ(textOf(dialog, "status"), QStringLiteral("Update installed! Ready to relaunch."));
    EXPECT_EQ(shownButtons(dialog), QStringList{QStringLiteral("Relaunch Now")});
    EXPECT_FALSE(showsText(dialog, QStringLiteral("Installing…")));
    // Even an optional dialog withstands every way out once the update is complete.
    EXPECT_TRUE(survivesEveryWayOut());

    clickOn(shownButton(dialog, QStringLiteral("Relaunch Now")));
    // Relaunch calls the exit hook exactly once, with code 0.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    // The staged script now installs and opens the new version; let it finish here.
    const QString marker = engine.root.filePath(QStringLiteral("Applications/")) + QString::fromLatin1(kLaunchMarker);
    // The launch marker shows up under the applications folder within 5 s once the staged script
    // has run.
    EXPECT_TRUE(spinUntil([&] { return QFile::exists(marker); }, 5000));
}

} // namespace
