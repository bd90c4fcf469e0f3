// The splash decision against a real API server on 127.0.0.1: the forced-update page, the
// home window or the sign-in screen by the stored state, and its own late update prompt.

#include "screens/splash_screen.h"

#include "framework/navigator.h"
#include "screens/home/macos_home.h"
#include "screens/sign_in/macos_landing_screen.h"
#include "services/auth_service.h"
#include "services/update_service.h"
#include "support/coro_wait.h"
#include "support/fake_plugins.h"
#include "support/host_window.h"
#include "support/http_test_server.h"
#include "support/widget_probe.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;
using namespace std::chrono_literals;

namespace {

// The stored state that store() writes into the fake preferences: none, the guest flag, a session
// record, or a session value that is not JSON (which the cases below still expect to lead home).
enum class Stored { nothing, guest, session, unreadableSession };
// How serve() answers the version check: a reply naming 1.0.0, a reply naming 2.0.0, that reply
// plus force_update, or no reply at all because the base URL points at a closed port.
enum class Server { noUpdate, optional, forced, unreachable };
// The page each case expects at the bottom of the navigator once the splash has gone.
enum class Next { landing, home, forcedPage };

// Each test starts with a local HTTP server, the app's base URL and key taken from the
// environment, short splash waits, no animations, and no signed-in user or stored preferences.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Set only after start() succeeds, so the URL carries the port the server actually bound.
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", "app-key-0123456789abcdefghijkl");
        SplashScreen::setTimingsForTesting({10ms, 10ms});
        Navigator::setAnimationsEnabled(false);
        // Any session left by an earlier test is signed out before the preferences are emptied, so
        // store() begins from an empty map.
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values.clear();
    }
    void TearDown() override
    {
        // The window and its pages are destroyed and pending events delivered before sign-out and
        // the resets, so no leftover splash acts on restored settings.
        window.reset();
        deliverEvents();
        waitForOutcome(AuthService::signOut());
        SplashScreen::resetTimings();
        UpdateService::resetTimeout();
        Navigator::setAnimationsEnabled(true);
        Navigator::setDurationScaleForTesting(1);
        qunsetenv("DOVRIN_API_BASE_URL");
        qunsetenv("DOVRIN_APP_KEY");
    }

    // Must run before start(). For Stored::nothing no key is written, and initialize() alone runs.
    void store(Stored s)
    {
        auto& v = engine.preferences->values;
        if (s == Stored::guest)
            v[QString::fromLatin1(AuthService::guestModeKey)] = true;
        if (s == Stored::session)
            v[QString::fromLatin1(AuthService::sessionKey)] =
                QStringLiteral(R"({"uid":"u1","email":"ann@example.com","displayName":null})");
        if (s == Stored::unreadableSession)
            v[QString::fromLatin1(AuthService::sessionKey)] = QStringLiteral("{not json");
        // Runs after the writes so that initialization finds the values just stored.
        ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    }

    // Must also run before start(). For Server::unreachable no handler is registered, so the
    // server records no requests and versionChecks() stays 0.
    void serve(Server s)
    {
        if (s == Server::unreachable) {
            qputenv("DOVRIN_API_BASE_URL",
                    QByteArray("http://127.0.0.1:") + QByteArray::number(HttpTestServer::closedPort()));
            return;
        }
        // For example, Server::optional offers 2.0.0 without a force flag, and Server::forced
        // offers the same version with force_update set to true.
        const QByteArray body = s == Server::noUpdate   ? R"({"latest_version":"1.0.0"})"
                                : s == Server::optional ? R"({"latest_version":"2.0.0"})"
                                                        : R"({"latest_version":"2.0.0","force_update":true})";
        server.on(QStringLiteral("/api/version-check"),
                  [body](const RecordedRequest&) { return HttpTestResponse::json(200, body); });
    }

    // Builds an 1100×760 window whose only route is a SplashScreen at "/", pushes it without a
    // transition, and waits until the window is exposed.
    void start()
    {
        nav = makeNavigatorWindow(window, QSize(1100, 760));
        nav->setRoutes({{QStringLiteral("/"), [] { return std::make_unique<SplashScreen>(); }}});
        nav->pushNamed(QStringLiteral("/"), RouteTransition::none());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The first route of the stack holds the splash, and later whatever replaced it.
    QWidget* bottomPage() const { return nav->routeStack().front()->content(); }

    bool splashHasGone() const { return !qobject_cast<SplashScreen*>(bottomPage()); }

    // Counts every request the server recorded; only the version-check path is ever served.
    int versionChecks() const { return int(server.requests().size()); }

    int dialogCount() const { return dovrin::testing::dialogCount(nav); }

    TestEngine engine;
    HttpTestServer server;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

// One row of the decision table; its name becomes the test name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P.
struct DecisionCase {
    const char* name;
    Stored stored;
    Server server;
    Next next;
};

// Test names, not bytes, in the listings.
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class Decision : public SplashTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, ReplacesTheSplashByUpdateAndStoredState)
{
    const DecisionCase& c = GetParam();
    store(c.stored);
    serve(c.server);
    start();
    // Held as a QPointer so that the check below can tell whether the splash was deleted.
    QPointer<QWidget> splash = bottomPage();
    ASSERT_TRUE(qobject_cast<SplashScreen*>(splash.data()));

    ASSERT_TRUE(spinUntil([&] { return splashHasGone(); }));
    deliverEvents();
    // Waits past the splash's prompt wait, so any late prompt from the splash would already be on
    // the stack.
    QTest::qWait(30);  // past the prompt's wait: nothing more may follow
    deliverEvents();

    // The home window makes its own check after its first frame, and it is the one that
    // offers an optional update; the splash, already gone, offers nothing.
    const bool reachable = c.server != Server::unreachable;
    // Worked example: guest with an optional update is reachable and goes home, so homeChecks is 1
    // and expectedChecks is 2; nothing stored with an unreachable server expects 0.
    const int homeChecks = c.next == Next::home && reachable ? 1 : 0;
    const int expectedChecks = (reachable ? 1 : 0) + homeChecks;
    ASSERT_TRUE(spinUntil([&] { return versionChecks() >= expectedChecks; }));
    // Only a home page facing an optional update gets its update dialog pushed on top, giving a
    // depth of 2. A forced update replaces the splash, and the depth stays 1.
    const int expectedDepth = c.next == Next::home && c.server == Server::optional ? 2 : 1;
    ASSERT_TRUE(spinUntil([&] { return nav->depth() >= expectedDepth; }));
    deliverEvents();

    EXPECT_TRUE(splash.isNull()) << "the splash never stays below another page";
    ASSERT_EQ(nav->depth(), expectedDepth) << "only the home window offers the optional update";
    QWidget* page = bottomPage();
    switch (c.next) {
    case Next::landing: {
        auto* landing = qobject_cast<MacOSLandingScreen*>(page);
        ASSERT_NE(landing, nullptr);
        // The sign-in screen must open in sign-in mode, not sign-up.
        EXPECT_FALSE(landing->isSignUp());
        break;
    }
    case Next::home:
        EXPECT_NE(qobject_cast<MacOSHome*>(page), nullptr);
        break;
    case Next::forcedPage: {
        auto* forced = qobject_cast<ForcedUpdatePage*>(page);
        ASSERT_NE(forced, nullptr);
        // A forced update offers no skip choice, shows Update Now, and its route refuses to be
        // popped.
        EXPECT_TRUE(forced->dialog()->updateInfo().isForced);
        EXPECT_FALSE(forced->dialog()->hasSkipVersion());
        EXPECT_FALSE(showsText(forced, QStringLiteral("Skip Version")));
        EXPECT_TRUE(shownButton(forced, QStringLiteral("Update Now")));
        EXPECT_FALSE(nav->currentRoute()->canPopNow());
        break;
    }
    }
    EXPECT_EQ(versionChecks(), expectedChecks) << "one check by the splash, one by the home window";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decision,
    ::testing::Values(DecisionCase{"NothingStoredGoesToSignIn", Stored::nothing, Server::noUpdate, Next::landing},
                      DecisionCase{"GuestGoesHome", Stored::guest, Server::noUpdate, Next::home},
                      DecisionCase{"SessionGoesHome", Stored::session, Server::noUpdate, Next::home},
                      DecisionCase{"UnreadableSessionStillCounts", Stored::unreadableSession, Server::noUpdate,
                                   Next::home},
                      DecisionCase{"NoNetworkGoesOnToSignIn", Stored::nothing, Server::unreachable, Next::landing},
                      DecisionCase{"NoNetworkGoesOnHome", Stored::guest, Server::unreachable, Next::home},
                      DecisionCase{"OptionalUpdateStillGoesHome", Stored::guest, Server::optional, Next::home},
                      DecisionCase{"ForcedUpdateWinsOverASession", Stored::session, Server::forced, Next::forcedPage},
                      DecisionCase{"ForcedUpdateWinsOverNothing", Stored::nothing, Server::forced, Next::forcedPage}),
    [](const auto& info) { return std::string(info.param.name); });

// A broken body case reshapes a forced-update reply so its body never arrives whole in time.
struct BrokenBodyCase {
    const char* name;
    std::function<void(HttpTestResponse&)> shape;
};

void PrintTo(const BrokenBodyCase& c, std::ostream* os) { *os << c.name; }

class BrokenVersionReply : public SplashTest, public ::testing::WithParamInterface<BrokenBodyCase> {};

TEST_P(BrokenVersionReply, CountsAsNoUpdateAndGoesOnToSignIn)
{
    // A stalled reply ends after 300 ms, not the real timeout, which keeps the test short.
    UpdateService::setTimeoutForTesting(300ms);  // stands for the fifteen seconds
    // Read whole, this body would force an update. Landing on sign-in with nothing stored shows
    // that the broken reply counted as no update.
    HttpTestResponse r = HttpTestResponse::json(200, R"({"latest_version":"2.0.0","force_update":true})");
    GetParam().shape(r);
    server.on(QStringLiteral("/api/version-check"), [r](const RecordedRequest&) { return r; });
    start();

    ASSERT_TRUE(spinUntil([&] { return splashHasGone(); }));
    deliverEvents();
    EXPECT_NE(qobject_cast<MacOSLandingScreen*>(bottomPage()), nullptr);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(versionChecks(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BrokenVersionReply,
    ::testing::Values(BrokenBodyCase{"stallsAfterHeaders", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 0; }},
                      BrokenBodyCase{"stallsMidBody", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 10; }},
                      BrokenBodyCase{"trickles",
                                     [](HttpTestResponse& r) {
                                         // The 46-byte body arrives one byte every 40 ms, so it
                                         // takes about 1.8 s, far longer than the 300 ms timeout.
                                         r.pieceSize = 1;
                                         r.pieceDelayMs = 40;
                                     }},
                      BrokenBodyCase{"closesMidBody", [](HttpTestResponse& r) { r.closeAfterBodyBytes = 10; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The first splash wait is raised to 80 ms, and the splash is replaced at once. After 200 ms the
// server must have seen no request and the replacement must still be the only page.
TEST_F(SplashTest, ASplashRemovedWhileItWaitsDoesNothing)
{
    SplashScreen::setTimingsForTesting({80ms, 10ms});
    serve(Server::noUpdate);
    start();
    nav->pushReplacement(std::make_unique<QLabel>(QStringLiteral("elsewhere")), RouteTransition::none());
    QTest::qWait(200);
    deliverEvents();
    EXPECT_EQ(versionChecks(), 0);
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_NE(qobject_cast<QLabel*>(bottomPage()), nullptr);
}

// With animations on and every duration scaled by 40, the home page is still sliding in when the
// splash's prompt wait ends.
TEST_F(SplashTest, ItsOwnPromptComesOnlyWhileTheReplacementIsStillOnItsWayIn)
{
    // With the standard 300 ms transition running, the splash is still on screen when its
    // short prompt wait ends; it then offers the update through the prompts, once.
    Navigator::setAnimationsEnabled(true);
    // Stretched so that a loaded machine still ends the prompt wait inside the transition.
    Navigator::setDurationScaleForTesting(40);
    store(Stored::guest);
    serve(Server::optional);
    start();
    // At least one: a second coming in the same turn must fail as "never twice" below, not
    // as a wait that ran out. A loaded machine takes a while to build the home window.
    ASSERT_TRUE(spinUntil([&] { return dialogCount() >= 1; }, 10000));
    // The splash's check and the prompts' own; a loaded machine may also paint the home
    // window's first frame, after which it makes its own check, before the dialog is up.
    EXPECT_GE(versionChecks(), 2) << "the prompts make a check of their own";
    // At most three checks: the splash's, the prompts', and possibly the home window's own once
    // its first frame has painted.
    EXPECT_LE(versionChecks(), 3);
    // Finishing every transition and waiting 50 ms gives a second prompt the chance to appear
    // before the count is checked.
    nav->finishTransitions();
    QTest::qWait(50);
    deliverEvents();
    EXPECT_EQ(dialogCount(), 1) << "never twice";
    EXPECT_NE(qobject_cast<MacOSHome*>(bottomPage()), nullptr);
}

} // namespace
