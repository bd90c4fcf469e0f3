// The help and about workspace against a real API server on 127.0.0.1: the version line,
// the update state from the start-up and the manual checks, the card's update button,
// and the account controls for guests and signed-in users.

#include "home_test_support.h"

#include "screens/home/macos_sidebar.h"
#include "screens/sign_in/macos_landing_screen.h"
#include "screens/update/update_dialog.h"
#include "screens/update/update_manager.h"
#include "services/auth_service.h"
#include "services/update_service.h"
#include "support/coro_wait.h"
#include "support/host_window.h"
#include "support/http_test_server.h"
#include "support/update_dialogs.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"
#include "ui_kit/buttons.h"

#include <QLabel>
#include <QScrollArea>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Preference keys as QStrings, so the fixture can write a stored session or the guest flag
// straight into the test engine's preference map and the tests can read back what the auth service
// left there.
const QString kSessionKey = QString::fromLatin1(AuthService::sessionKey);
const QString kGuestKey = QString::fromLatin1(AuthService::guestModeKey);

// What the server says to one version request: a latest version, or a failure when null.
struct Answer {
    // When null, the route handler answers 503 with an empty JSON object; otherwise this string
    // goes into both latest_version and the update message, so expectUpdateShown can expect
    // "Version <latest> is out".
    const char* latest;
    // Breaks the reply's delivery (a stall, a trickle, a cut).
    std::function<void(HttpTestResponse&)> shape = {};
};

// Each test starts with the local server running, its base URL in the environment, nobody signed
// in, an empty preference map and a version-check route that replies from answers_.
class HomeAboutTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        // The server has to be listening before its base URL is read into the environment and
        // before any window can send the start-up check.
        ASSERT_TRUE(server.start());
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", "app-key-0123456789abcdefghijkl");
        // The sign-out runs before the map is cleared, so the preferences each test starts from
        // hold nothing that the sign-out wrote, such as the guest flag.
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values.clear();
        // Copies the shared pointer, not the deque. The handler and the fixture then share one
        // queue, so answer() can change the replies after the route is registered.
        auto answers = answers_;
        server.on(QStringLiteral("/api/version-check"), [answers](const RecordedRequest&) {
            // Each request takes the next answer; the last one repeats.
            Answer a = answers->empty() ? Answer{nullptr} : answers->front();
            if (answers->size() > 1)
                answers->pop_front();
            if (!a.latest)
                return HttpTestResponse::json(503, "{}");
            // For "2.0.0" the body is {"latest_version":"2.0.0","update_message":"Version 2.0.0 is
            // out"}.
            HttpTestResponse r = HttpTestResponse::json(200, QByteArray(R"({"latest_version":")") + a.latest +
                                                                 R"(","update_message":"Version )" + a.latest +
                                                                 R"( is out"})");
            // The shape only changes how the finished reply is delivered. The body stays as built
            // above.
            if (a.shape)
                a.shape(r);
            return r;
        });
    }
    void TearDown() override
    {
        // Restores the normal timeout that ManualCheckBrokenReply shortens and delivers pending
        // events. It signs out again so the auth state does not carry into the next test, then
        // drops the environment variables.
        HomeFixture::TearDown();
        UpdateService::resetTimeout();
        deliverEvents();
        waitForOutcome(AuthService::signOut());
        qunsetenv("DOVRIN_API_BASE_URL");
        qunsetenv("DOVRIN_APP_KEY");
    }

    void answer(std::initializer_list<Answer> next)
    {
        // Replaces the whole queue, including any answer left over from earlier requests, so the
        // next request takes the first of these.
        answers_->clear();
        answers_->insert(answers_->end(), next.begin(), next.end());
    }

    // Counts every request the server recorded since it started. Only the version-check route is
    // registered, so the tests read it as the number of checks made.
    int requests() const { return int(server.requests().size()); }

    void signIn()
    {
        // A stored session written directly into preferences. initialize() then reads it as a
        // signed-in user with no sign-in request.
        engine.preferences->values[kSessionKey] =
            QStringLiteral(R"({"uid":"u1","email":"ann@example.com","displayName":"Ann"})");
        ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    }

    // Opens the window on the about workspace once the start-up check has answered.
    void openAbout(std::optional<const char*> foundAtStart)
    {
        // Key 4 selects the about workspace. The test waits for the start-up check's request and,
        // when a version is given, until the window holds that update. With nullopt it does not
        // wait for the answer.
        openHome();
        press(Qt::Key_4);
        ASSERT_EQ(home->section(), MacOSWorkspaceSection::about);
        ASSERT_EVENTUALLY(requests() >= 1, 3000);
        if (foundAtStart) {
            ASSERT_EVENTUALLY(home->updateInfo().has_value(), 3000);
            EXPECT_EQ(home->updateInfo()->latestVersion, QString::fromLatin1(*foundAtStart));
        }
    }

    Route* top() const { return nav->currentRoute(); }

    Shown shownDialog() const { return shownUpdateDialog(nav); }

    void closeDialogs()
    {
        // Removes dialog routes from the top until a non-dialog route, or none, is on top. Pending
        // events are then delivered so the removals finish.
        while (top() && top()->isDialog())
            nav->removeRoute(top());
        deliverEvents();
    }

    // The workspace's controls as the user sees them.
    QWidget* about() const { return shown(QStringLiteral("MacOSWorkspaceSection.about")); }
    // Each lookup below returns "<hidden>" for a control that is not shown, so an absent control
    // fails an EXPECT_EQ with readable text instead of dereferencing null.
    ui_kit::ToolbarAction* headerAction(const char* name) const
    {
        return shown<ui_kit::ToolbarAction>(QLatin1String(name));
    }
    QString headerUpdateLabel() const
    {
        auto* a = headerAction("aboutUpdateAction");
        return a ? a->label() : QStringLiteral("<hidden>");
    }
    QString cardUpdateText() const
    {
        auto* b = shown<QAbstractButton>(QStringLiteral("cardUpdateButton"));
        return b ? b->text() : QStringLiteral("<hidden>");
    }
    QString pillText() const
    {
        auto* l = shown<QLabel>(QStringLiteral("updatePill"));
        return l ? l->text() : QStringLiteral("<hidden>");
    }
    QString messageText() const
    {
        // The message counts only while its box is shown, even if the label itself exists.
        if (!shown(QStringLiteral("updateMessageBox")))
            return QStringLiteral("<hidden>");
        auto* l = shown<QLabel>(QStringLiteral("updateMessage"));
        return l ? l->text() : QStringLiteral("<hidden>");
    }
    std::optional<QString> sidebarBadge() const
    {
        auto* tile = find<home::NavTile>(QStringLiteral("navTile.MacOSWorkspaceSection.about"));
        // "<missing>" tells an absent tile apart from a tile with no badge, which is nullopt.
        return tile ? tile->badge() : std::optional<QString>(QStringLiteral("<missing>"));
    }

    // Everything that says whether an update is known.
    void expectNoUpdateShown()
    {
        // All five places must agree. A stale label in any one of them fails the test.
        EXPECT_EQ(headerUpdateLabel(), QStringLiteral("Check for Updates"));
        EXPECT_EQ(cardUpdateText(), QStringLiteral("Check for Updates"));
        EXPECT_EQ(pillText(), QStringLiteral("<hidden>"));
        EXPECT_EQ(messageText(), QStringLiteral("<hidden>"));
        EXPECT_EQ(sidebarBadge(), std::nullopt);
    }
    void expectUpdateShown(const QString& version)
    {
        EXPECT_EQ(headerUpdateLabel(), QStringLiteral("Update to v") + version);
        EXPECT_EQ(cardUpdateText(), QStringLiteral("Update to v") + version);
        EXPECT_EQ(pillText(), QStringLiteral("Update v") + version + QStringLiteral(" Available"));
        EXPECT_EQ(messageText(), QStringLiteral("Version ") + version + QStringLiteral(" is out"));
        EXPECT_EQ(sidebarBadge(), QStringLiteral("v") + version);
    }

    HttpTestServer server;
    std::shared_ptr<std::deque<Answer>> answers_ = std::make_shared<std::deque<Answer>>();
};

// --- the version line --------------------------------------------------------------------

TEST_F(HomeAboutTest, TheCardShowsTheRunningVersionAndBuild)
{
    answer({{"1.0.0"}});
    // With version 1.4.2 and build 37 the card reads "Version 1.4.2 (37)". The version check
    // answers 1.0.0, so no update shows.
    engine.packageInfo->data.version = QStringLiteral("1.4.2");
    engine.packageInfo->data.buildNumber = QStringLiteral("37");
    openAbout(std::nullopt);
    EXPECT_TRUE(showsText(about(), QStringLiteral("Version 1.4.2 (37)")));
    EXPECT_EQ(home->versionText(), QStringLiteral("Version 1.4.2 (37)"));
}

TEST_F(HomeAboutTest, WithoutVersionInformationTheCardSaysVersion100)
{
    // No answer is queued here, so the start-up check gets 503. The version line falls back to
    // 1.0.0 because the package plugin is missing.
    engine.registry.unregisterPlugin<platform::PackageInfo>();
    openHome();
    press(Qt::Key_4);
    EXPECT_TRUE(showsText(about(), QStringLiteral("Version 1.0.0")));
}

class FailingPackageInfo final : public platform::PackageInfo {
public:
    // Throws on every call, so the fallback must also cover a plugin that fails, not only an
    // absent one.
    platform::PackageInfoData info() const override { throw std::runtime_error("no package"); }
};

TEST_F(HomeAboutTest, APackagePluginThatFailsAlsoEndsInVersion100)
{
    engine.registry.registerPlugin<platform::PackageInfo>(std::make_shared<FailingPackageInfo>());
    openHome();
    press(Qt::Key_4);
    EXPECT_TRUE(showsText(about(), QStringLiteral("Version 1.0.0")));
    EXPECT_EQ(home->versionText(), QStringLiteral("Version 1.0.0"));
}

// --- the start-up check ------------------------------------------------------------------

TEST_F(HomeAboutTest, ANewerVersionFoundAtStartIsShownInEveryPlace)
{
    answer({{"2.0.0"}});
    openHome();
    press(Qt::Key_4);
    ASSERT_EVENTUALLY(home->updateInfo().has_value(), 3000);
    ASSERT_EVENTUALLY(shownDialog() == Shown::optional, 3000) << "the start-up check offers it";
    closeDialogs();
    expectUpdateShown(QStringLiteral("2.0.0"));
    // Only the start-up check ran. The badge, pill, message and both buttons all came from that
    // single answer.
    EXPECT_EQ(requests(), 1);
}

// --- the manual checks -------------------------------------------------------------------

enum class Trigger { headerAction, refreshButton };

// forDialogs answers the first request of the manual check, which decides the dialog. forState
// answers the second, which decides what the workspace keeps. The queue hands them out in that
// order.
struct ManualCase {
    const char* name;
    Trigger trigger;
    Answer forDialogs;
    Answer forState;
    Shown dialog;
    const char* finallyKnown;  // null: no update known afterwards
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }

class ManualCheck : public HomeAboutTest, public ::testing::WithParamInterface<ManualCase> {};

// Request 1 is the start-up check, and the manual check makes requests 2 and 3. In
// AFailedFirstRequestShowsUpToDate, request 2 gets 503 and the up-to-date dialog shows, then
// request 3 brings 2.1.0, which the workspace shows afterwards.
TEST_P(ManualCheck, ShowsTheFirstAnswerAndKeepsTheSecond)
{
    const ManualCase& c = GetParam();
    answer({{"2.0.0"}});
    openAbout("2.0.0");
    ASSERT_EVENTUALLY(shownDialog() == Shown::optional, 3000);
    closeDialogs();
    ASSERT_EQ(requests(), 1);

    // The last answer repeats, so any extra request also gets forState.
    answer({c.forDialogs, c.forState});
    if (c.trigger == Trigger::headerAction) {
        auto* action = headerAction("aboutUpdateAction");
        ASSERT_NE(action, nullptr);
        action->click();
    } else {
        click(QStringLiteral("refreshUpdateButton"));
    }
    ASSERT_EVENTUALLY(requests() == 3, 5000) << "one request for the dialogs, one for the workspace";
    ASSERT_EVENTUALLY(shownDialog() == c.dialog, 3000);
    if (c.finallyKnown) {
        ASSERT_EVENTUALLY(home->updateInfo() && home->updateInfo()->latestVersion == QLatin1String(c.finallyKnown),
                          3000);
        closeDialogs();
        expectUpdateShown(QString::fromLatin1(c.finallyKnown));
    } else {
        ASSERT_EVENTUALLY(!home->updateInfo().has_value(), 3000);
        closeDialogs();
        expectNoUpdateShown();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManualCheck,
    ::testing::Values(
        ManualCase{"UpToDateRemovesTheUpdate", Trigger::headerAction, {"1.0.0"}, {"1.0.0"}, Shown::upToDate, nullptr},
        ManualCase{"ANewerOneReplacesIt", Trigger::headerAction, {"2.1.0"}, {"2.1.0"}, Shown::optional, "2.1.0"},
        ManualCase{"AFailedFirstRequestShowsUpToDate", Trigger::headerAction, {nullptr}, {"2.1.0"}, Shown::upToDate,
                   "2.1.0"},
        ManualCase{"AFailedSecondRequestClearsTheUpdate", Trigger::refreshButton, {"2.0.0"}, {nullptr},
                   Shown::optional, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
    const char* name;
    std::function<void(HttpTestResponse&)> shape;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class ManualCheckBrokenReply : public HomeAboutTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(ManualCheckBrokenReply, ShowsUpToDateAndClearsTheKnownUpdate)
{
    answer({{"2.0.0"}});
    openAbout("2.0.0");
    ASSERT_EVENTUALLY(shownDialog() == Shown::optional, 3000);
    closeDialogs();

    // Shortened so the stalls and the trickle end well inside the waits below. TearDown restores
    // the normal value.
    UpdateService::setTimeoutForTesting(std::chrono::milliseconds(300));  // stands for the fifteen seconds
    // A single queued answer repeats, so both manual-check requests get the same broken delivery.
    answer({{"2.1.0", GetParam().shape}});
    auto* action = headerAction("aboutUpdateAction");
    ASSERT_NE(action, nullptr);
    action->click();
    ASSERT_EVENTUALLY(requests() == 3, 5000) << "one request for the dialogs, one for the workspace";
    ASSERT_EVENTUALLY(shownDialog() == Shown::upToDate, 5000);
    ASSERT_EVENTUALLY(!home->updateInfo().has_value(), 5000);
    closeDialogs();
    expectNoUpdateShown();
}

// A stall after 0 or 10 body bytes, a trickle, or a connection cut after 10 bytes. In every case
// the check must end as up-to-date and clear the known update.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ManualCheckBrokenReply,
    ::testing::Values(BrokenCase{"stallsAfterHeaders", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 0; }},
                      BrokenCase{"stallsMidBody", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 10; }},
                      BrokenCase{"trickles",
                                 [](HttpTestResponse& r) {
                                     // The 66-byte body at one byte per 40 ms needs about 2.6 s,
                                     // far past the 300 ms timeout.
                                     r.pieceSize = 1;
                                     r.pieceDelayMs = 40;
                                 }},
                      BrokenCase{"closesMidBody", [](HttpTestResponse& r) { r.closeAfterBodyBytes = 10; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeAboutTest, TheCardButtonChecksWhenNothingIsKnown)
{
    // Start-up finds 2.0.0 (request 1). The manual check gets 1.0.0 twice (requests 2 and 3) and
    // clears it. Then the card button, with nothing known, checks again and makes requests 4 and
    // 5.
    answer({{"2.0.0"}, {"1.0.0"}, {"1.0.0"}});
    openAbout("2.0.0");
    ASSERT_EVENTUALLY(shownDialog() == Shown::optional, 3000);
    closeDialogs();
    auto* action = headerAction("aboutUpdateAction");
    ASSERT_NE(action, nullptr);
    action->click();
    ASSERT_EVENTUALLY(!home->updateInfo().has_value(), 5000);
    ASSERT_EVENTUALLY(requests() == 3, 5000);
    closeDialogs();

    answer({{"2.2.0"}});
    click(QStringLiteral("cardUpdateButton"));
    ASSERT_EVENTUALLY(home->updateInfo() && home->updateInfo()->latestVersion == QLatin1String("2.2.0"), 5000);
    ASSERT_EVENTUALLY(shownDialog() == Shown::optional, 5000);
    EXPECT_EQ(requests(), 5);
}

TEST_F(HomeAboutTest, TheCardButtonOffersAKnownUpdateEvenAfterItWasSkipped)
{
    // Skipping 2.0.0 before the window opens silences the start-up dialog but still lets the
    // workspace learn of the update.
    engine.preferences->values[QString::fromLatin1(UpdateManager::skipVersionKey)] = QStringLiteral("2.0.0");
    answer({{"2.0.0"}});
    openAbout("2.0.0");
    deliverEvents();
    EXPECT_EQ(shownDialog(), Shown::nothing) << "the start-up check respects the skipped version";
    EXPECT_EQ(cardUpdateText(), QStringLiteral("Update to v2.0.0"));

    click(QStringLiteral("cardUpdateButton"));
    // Checked at once with no wait: the dialog comes from the known update, and no request is
    // made.
    ASSERT_EQ(shownDialog(), Shown::optional);
    EXPECT_EQ(qobject_cast<UpdateDialog*>(top()->content())->updateInfo().latestVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(requests(), 1) << "the known update is offered without asking again";
}

// --- layout ------------------------------------------------------------------------------

class AboutLayout : public HomeAboutTest, public ::testing::WithParamInterface<int> {};

TEST_P(AboutLayout, EverythingFitsTheWidthWithoutBeingCut)
{
    // A signed-in user and a long version string put the widest labels and every account control
    // into the header and the card.
    answer({{"12.10.3"}});
    signIn();
    openHome(GetParam(), 800);
    // The start-up check's dialog would take the key press if it came first.
    ASSERT_EVENTUALLY(home->updateInfo().has_value(), 3000);
    closeDialogs();
    press(Qt::Key_4);
    ASSERT_EVENTUALLY(shown<QScrollArea>(QStringLiteral("aboutBody")) != nullptr, 3000);
    closeDialogs();
    // The first pass keeps the sidebar as the layout placed it. The second hides it with B, if it
    // is showing, and measures again.
    for (bool sidebarShown : {true, false}) {
        SCOPED_TRACE(sidebarShown ? "sidebar as the layout decides" : "sidebar hidden");
        deliverEvents();  // pending layout requests settle before anything is measured
        auto* scroll = shown<QScrollArea>(QStringLiteral("aboutBody"));
        ASSERT_NE(scroll, nullptr);
        // A minimum width no larger than the viewport means nothing is clipped horizontally.
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        auto* header = shown(QStringLiteral("aboutHeader"));
        ASSERT_NE(header, nullptr);
        EXPECT_LE(header->layout()->minimumSize().width(), header->width());
        // At narrow widths the layout may already hide the sidebar. Then nothing is pressed, and
        // both passes measure the same state.
        if (home->isSidebarVisible())
            press(Qt::Key_B);
        deliverEvents();
    }
}

// The window's smallest width docks the sidebar beside the narrowest workspace.
INSTANTIATE_TEST_SUITE_P(WindowWidths, AboutLayout, ::testing::Values(640, 860, 1000, 1100, 1200, 1600));

// --- the account controls ----------------------------------------------------------------

class AccountControls : public HomeAboutTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AccountControls, FollowTheGuestFlagAndTheHeaderOneLeavesAtOnce)
{
    const bool guest = GetParam();
    answer({{"1.0.0"}});
    // Guests are made by the stored flag alone. Otherwise a stored session is read back as a
    // signed-in user.
    if (guest)
        engine.preferences->values[kGuestKey] = true;
    else
        signIn();
    openAbout(std::nullopt);
    ASSERT_EVENTUALLY(home->isGuest() == guest, 3000);

    // Exactly one header action shows, depending on the user. The card's sign-out button exists
    // only for signed-in users.
    EXPECT_EQ(headerAction("aboutSignInAction") != nullptr, guest);
    EXPECT_EQ(headerAction("aboutSignOutAction") != nullptr, !guest);
    EXPECT_EQ(shown(QStringLiteral("cardSignOutButton")) != nullptr, !guest);
    if (guest) {
        EXPECT_EQ(headerAction("aboutSignInAction")->label(), QStringLiteral("Sign In / Sign Up"));
    } else {
        EXPECT_EQ(headerAction("aboutSignOutAction")->label(), QStringLiteral("Sign Out"));
    }

    closeDialogs();
    // Either header action leaves at once. Afterwards no user remains, the guest flag is false and
    // the session key is gone.
    headerAction(guest ? "aboutSignInAction" : "aboutSignOutAction")->click();
    ASSERT_EVENTUALLY(top() && qobject_cast<MacOSLandingScreen*>(top()->content()), 3000)
        << "no confirmation in between";
    EXPECT_FALSE(qobject_cast<MacOSLandingScreen*>(top()->content())->isSignUp());
    EXPECT_FALSE(AuthService::currentUser().has_value());
    EXPECT_EQ(engine.preferences->values.value(kGuestKey), QVariant(false));
    EXPECT_FALSE(engine.preferences->values.contains(kSessionKey));
}

INSTANTIATE_TEST_SUITE_P(Users, AccountControls, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Guest" : "SignedIn"); });

TEST_F(HomeAboutTest, TheCardSignOutAsksForConfirmationFirst)
{
    answer({{"1.0.0"}});
    signIn();
    openAbout(std::nullopt);
    closeDialogs();
    // Unlike the header action, the card button asks first. The user stays signed in while the
    // confirmation is up.
    click(QStringLiteral("cardSignOutButton"));
    ASSERT_EVENTUALLY(top() && top()->name() == QLatin1String("signOutConfirmation"), 3000);
    EXPECT_TRUE(AuthService::currentUser().has_value());

    auto* confirm = top()->content()->findChild<QAbstractButton*>(QStringLiteral("confirmSignOutButton"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_EVENTUALLY(top() && qobject_cast<MacOSLandingScreen*>(top()->content()), 3000);
    EXPECT_FALSE(AuthService::currentUser().has_value());
}

// --- the guides --------------------------------------------------------------------------

TEST_F(HomeAboutTest, TheGuidesShowEightTilesUnderTheirHeadingsAndTheTrademarkLine)
{
    answer({{"1.0.0"}});
    openAbout(std::nullopt);
    QWidget* page = about();
    ASSERT_NE(page, nullptr);
    // Collects the visible tile titles under the named guide. A missing guide yields an empty
    // list, so the comparison shows what was expected instead of crashing.
    const auto titlesIn = [&](const char* guide) {
        QStringList titles;
        QWidget* g = page->findChild<QWidget*>(QLatin1String(guide));
        if (!g)
            return titles;
        for (auto* l : g->findChildren<QLabel*>(QStringLiteral("guideTileTitle")))
            if (isShownIn(l, page))
                titles << l->text();
        return titles;
    };
    // The shortcut text comes from commandKey, so the expected titles follow whatever key text it
    // produces.
    EXPECT_EQ(titlesIn("usageGuide"),
              QStringList({QStringLiteral("1. Import Chat (%1)").arg(commandKey("O")),
                           QStringLiteral("2. Browse & Search (%1)").arg(commandKey("F")),
                           QStringLiteral("3. Switch Sender / Receiver View"), QStringLiteral("4. Incognito Mode")}));
    EXPECT_EQ(titlesIn("exportGuide"),
              QStringList({QStringLiteral("Step 1 \u2014 Open the Chat in WhatsApp"),
                           QStringLiteral("Step 2 \u2014 Open Chat Menu"),
                           QStringLiteral("Step 3 \u2014 Select \"Export Chat\""),
                           QStringLiteral("Step 4 \u2014 Send the .zip File to Your Mac")}));
    EXPECT_TRUE(showsText(page, QStringLiteral("How to Use Dovrin")));
    EXPECT_TRUE(showsText(page, QStringLiteral("How to Export a Chat from WhatsApp")));
    EXPECT_TRUE(showsText(page, QStringLiteral("Tap the three dots (\u22EE) on Android or tap the contact/group header "
                                               "at the top on iOS.")));
    EXPECT_TRUE(showsText(page, QStringLiteral("WhatsApp is a trademark of WhatsApp LLC. This app is not affiliated "
                                               "with, endorsed, or sponsored by WhatsApp LLC.")));
}

} // namespace
