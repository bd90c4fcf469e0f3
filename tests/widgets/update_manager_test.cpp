// When an update is offered and in which form, against a real API server on 127.0.0.1.

#include "screens/update/update_manager.h"

#include "framework/navigator.h"
#include "screens/update/update_dialog.h"
#include "services/auth_service.h"
#include "support/coro_wait.h"
#include "support/fake_plugins.h"
#include "support/host_window.h"
#include "support/http_test_server.h"
#include "support/update_dialogs.h"
#include "support/widget_probe.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

const QString kSkip = QString::fromLatin1(UpdateManager::skipVersionKey);
const QString kLastCheck = QString::fromLatin1(UpdateManager::lastUpdateCheckKey);
constexpr qlonglong kEarlier = 123;

class UpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be listening before its base URL is read, since UpdateManager's
        // requests reach it only through the environment variable set next.
        ASSERT_TRUE(server.start());
        // Every request UpdateManager makes in these tests goes to the local server through this
        // variable. TearDown unsets it so later suites do not inherit it.
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", "app-key-0123456789abcdefghijkl");
        // With animations off, a push, a pop or a dialog appears and disappears at once. This lets
        // dialogCount() and top() show a change without waiting for a transition.
        Navigator::setAnimationsEnabled(false);
        // Each test starts signed out. If the sign-out outcome fails, the rest of the setup does
        // not run.
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values.clear();
        // The store is cleared and then seeded, so the only prior state is kEarlier as the
        // last-check time. Each case adds its own skipped version on top.
        engine.preferences->values[kLastCheck] = kEarlier;

        nav = makeNavigatorWindow(window, QSize(1000, 700));
        // The navigator takes ownership through the unique_ptr. The fixture keeps only a raw
        // pointer, which serves as the context widget of the checks and as the expected top after
        // a dialog goes.
        caller = new QLabel(QStringLiteral("caller"));
        nav->push(std::unique_ptr<QWidget>(caller), RouteTransition::none());
        window->show();
        // The test waits for exposure so that the later mouse clicks and key presses reach
        // laid-out, visible widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window is destroyed first and pending deferred deletions are delivered before
        // animations are turned back on. That way no closing transition runs during teardown.
        window.reset();
        deliverEvents();
        Navigator::setAnimationsEnabled(true);
        qunsetenv("DOVRIN_API_BASE_URL");
        qunsetenv("DOVRIN_APP_KEY");
    }

    // The server's latest version; null makes it fail with 503.
    void serve(const char* latest, bool forced = false, int delayMs = 0)
    {
        // This builds the body by hand. For example, serve("2.0.0", true) answers
        // {"latest_version":"2.0.0","force_update":true}, and serve(nullptr) answers 503 with an
        // empty object.
        HttpTestResponse r = latest ? HttpTestResponse::json(200, QByteArray(R"({"latest_version":")") + latest +
                                                                      R"(","force_update":)" +
                                                                      (forced ? "true" : "false") + "}")
                                    : HttpTestResponse::json(503, "{}");
        // A delay keeps the request in flight, so a test can pop a caller or start a second check
        // before the answer arrives.
        r.delayMs = delayMs;
        // The lambda holds its own copy of r, so every request to this path gets the same answer.
        // Calling serve again replaces the handler.
        server.on(QStringLiteral("/api/version-check"), [r](const RecordedRequest&) { return r; });
    }

    Route* top() const { return nav->currentRoute(); }

    Shown shown() const { return shownUpdateDialog(nav); }

    int dialogCount() const { return dovrin::testing::dialogCount(nav); }

    // This is the barrier colour behind the top dialog, as an ARGB value to compare with shade().
    QRgb barrier() const { return top()->dialogOptions().barrierColor.rgba(); }

    // The expected barrier is one base colour at a given opacity. The tests tell dialog kinds
    // apart by that opacity: 0.22 for the spinner, 0.24 for the up-to-date card, 0.26 for the
    // optional offer and 0.32 for the forced one.
    static QRgb shade(double opacity) { return withOpacity(QColor::fromRgba(0xFF0F172A), opacity).rgba(); }

    // The outcome's value is itself optional. value_or(nullopt) therefore returns the record when
    // the check produced one, and nullopt when there is no update or the server failed. A failed
    // outcome is reported with its error text.
    std::optional<UpdateInfo> startUpCheck(QWidget* context)
    {
        auto out = waitForOutcome(UpdateManager::checkForUpdatesAndShow(context));
        EXPECT_TRUE(out.ok()) << out.error.value_or(QString()).toStdString();
        // Events are delivered so that a dialog pushed after the answer is already on the route
        // stack when shown() or dialogCount() looks.
        deliverEvents();
        return out.value.value_or(std::nullopt);
    }

    // A manual check gives back no record, so only its success and the dialog it leaves behind are
    // examined.
    void manualCheck(QWidget* context)
    {
        auto out = waitForOutcome(UpdateManager::forceCheckForUpdates(context));
        EXPECT_TRUE(out.ok()) << out.error.value_or(QString()).toStdString();
        deliverEvents();
    }

    // An absent key gives an invalid QVariant. isValid() therefore tells whether a skip was
    // stored, and toString() of an absent key is an empty string.
    QVariant stored(const QString& key) const { return engine.preferences->values.value(key); }

    TestEngine engine;
    HttpTestServer server;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QLabel* caller = nullptr;
};

// --- the start-up check ------------------------------------------------------------------

struct StartUpCase {
    const char* name;
    const char* latest;  // null: the server fails
    bool forced;
    // When set, this version is written as the skipped one before the check runs; nullopt leaves
    // the skip key absent.
    std::optional<QString> skipped;
    Shown expect;
    bool recordsTheOffer;  // "last_update_check" set to now
    // This says whether the check returns an UpdateInfo at all. It is false when the server's
    // version brings no update or the request fails.
    bool givesRecord;
};

// Test names, not bytes, in the listings.
void PrintTo(const StartUpCase& c, std::ostream* os) { *os << c.name; }

class StartUpCheck : public UpdateManagerTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpCheck, OffersByForceAndSkippedVersion)
{
    const StartUpCase& c = GetParam();
    serve(c.latest, c.forced);
    if (c.skipped)
        engine.preferences->values[kSkip] = *c.skipped;

    // These timestamps bracket the check, so a recorded offer time has to fall between them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const std::optional<UpdateInfo> info = startUpCheck(caller);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    EXPECT_EQ(info.has_value(), c.givesRecord);
    // The failing-server case has no version to compare against.
    if (info && c.latest) {
        EXPECT_EQ(info->latestVersion, QString::fromLatin1(c.latest));
    }
    EXPECT_EQ(shown(), c.expect);
    // No case may stack more than one dialog.
    EXPECT_LE(dialogCount(), 1);
    if (c.recordsTheOffer) {
        const qlonglong at = stored(kLastCheck).toLongLong();
        EXPECT_GE(at, before);
        EXPECT_LE(at, after);
    } else {
        EXPECT_EQ(stored(kLastCheck).toLongLong(), kEarlier) << "nothing offered, nothing recorded";
    }
    // The skip key is present exactly when the case seeded it: the check writes no skip and clears
    // none.
    EXPECT_EQ(stored(kSkip).isValid(), c.skipped.has_value()) << "the check itself never skips";

    // An optional offer can be dismissed through its barrier, gets the lighter shade and offers
    // Skip Version.
    if (c.expect == Shown::optional) {
        EXPECT_TRUE(top()->dialogOptions().barrierDismissible);
        EXPECT_EQ(barrier(), shade(0.26));
        EXPECT_TRUE(qobject_cast<UpdateDialog*>(top()->content())->hasSkipVersion());
    }
    // A forced offer cannot be dismissed through its barrier, gets the darker shade and has no
    // skip.
    if (c.expect == Shown::forced) {
        EXPECT_FALSE(top()->dialogOptions().barrierDismissible);
        EXPECT_EQ(barrier(), shade(0.32));
        EXPECT_FALSE(qobject_cast<UpdateDialog*>(top()->content())->hasSkipVersion());
    }
}

// Each case is traced against the server's answer. "SkipIsComparedExactly" skips "2.0" while the
// server says "2.0.0"; the strings differ, so the update is offered.
// "ForcedIsShownEvenWhenSkipped" shows the dialog but records no offer time.
// "SameVersionIsNoUpdate" gets no record from an answer of 1.0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpCheck,
    ::testing::Values(StartUpCase{"OptionalIsOffered", "2.0.0", false, std::nullopt, Shown::optional, true, true},
                      StartUpCase{"SkippedVersionStaysQuiet", "2.0.0", false, QStringLiteral("2.0.0"), Shown::nothing,
                                  false, true},
                      StartUpCase{"ANewerVersionThanTheSkippedOneIsOffered", "2.1.0", false, QStringLiteral("2.0.0"),
                                  Shown::optional, true, true},
                      StartUpCase{"SkipIsComparedExactly", "2.0.0", false, QStringLiteral("2.0"), Shown::optional,
                                  true, true},
                      StartUpCase{"ForcedIsShownEvenWhenSkipped", "2.0.0", true, QStringLiteral("2.0.0"),
                                  Shown::forced, false, true},
                      StartUpCase{"SameVersionIsNoUpdate", "1.0.0", false, std::nullopt, Shown::nothing, false, false},
                      StartUpCase{"FailingServerIsNoUpdate", nullptr, false, std::nullopt, Shown::nothing, false,
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The server answers after 250 ms, while the timer pops the page after 50 ms. The answer therefore
// finds its caller gone. The record still comes back, no dialog is shown, and no offer time is
// written.
TEST_F(UpdateManagerTest, ACallerGoneDuringTheCheckGetsTheRecordAndNoDialog)
{
    serve("2.0.0", false, /*delayMs=*/250);
    auto* page = new QLabel(QStringLiteral("about"));
    nav->push(std::unique_ptr<QWidget>(page), RouteTransition::none());
    // With nav as the timer's context, the pop is dropped if the navigator is destroyed first.
    QTimer::singleShot(50, nav, [this] { nav->pop(); });

    const std::optional<UpdateInfo> info = startUpCheck(page);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(dialogCount(), 0);
    EXPECT_EQ(stored(kLastCheck).toLongLong(), kEarlier);
}

// Every preference write fails here. The outcome carries the failure, and no dialog is left on
// screen.
TEST_F(UpdateManagerTest, AFailingStoreEndsTheCheckWithItsFailure)
{
    serve("2.0.0");
    engine.preferences->failWrites = true;
    auto out = waitForOutcome(UpdateManager::checkForUpdatesAndShow(caller));
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(dialogCount(), 0);
}

// The splash's prompt and the home window's own check can both be under way at start-up,
// each for a caller still shown; whichever answers second finds the update offered.
class TwoStartUpChecks : public UpdateManagerTest, public ::testing::WithParamInterface<bool> {};

// Both checks are in flight against a 100 ms delay. The server must see two requests, both callers
// must get the record, and exactly one dialog of the served kind must remain.
TEST_P(TwoStartUpChecks, OfferTheUpdateOnce)
{
    const bool forced = GetParam();
    serve("2.0.0", forced, /*delayMs=*/100);
    auto* home = new QLabel(QStringLiteral("home"));
    nav->push(std::unique_ptr<QWidget>(home), RouteTransition::none());

    // The caller's check is started and held as a task. It is awaited only after the home check
    // has completed, so both run at the same time.
    auto fromBelow = UpdateManager::checkForUpdatesAndShow(caller);
    const std::optional<UpdateInfo> fromHome = startUpCheck(home);
    const auto belowOutcome = waitForOutcome(std::move(fromBelow));
    deliverEvents();

    ASSERT_EQ(server.requests().size(), 2u) << "each made a check of its own";
    ASSERT_TRUE(belowOutcome.ok());
    EXPECT_TRUE(belowOutcome.value.value_or(std::nullopt).has_value());
    EXPECT_TRUE(fromHome.has_value()) << "both get the record";
    EXPECT_EQ(dialogCount(), 1) << "never twice";
    EXPECT_EQ(shown(), forced ? Shown::forced : Shown::optional);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TwoStartUpChecks, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Forced" : "Optional"); });

// --- leaving the optional dialog -----------------------------------------------------------

struct LeaveCase {
    const char* name;
    // Besides a button's text, "barrier" means a click on the shade outside the card.
    const char* how;  // a button's text, or "barrier"
    // This says whether leaving this way stores the offered version as skipped.
    bool skips;
};

// Test names, not bytes, in the listings.
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeavingTheOffer : public UpdateManagerTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingTheOffer, OnlySkipStoresTheVersion)
{
    const LeaveCase& c = GetParam();
    serve("2.0.0");
    startUpCheck(caller);
    ASSERT_EQ(shown(), Shown::optional);

    Route* route = top();
    // The click at (4, 4) in the route widget of a 1000×700 window lands on the barrier, well
    // outside the card.
    if (QString::fromLatin1(c.how) == QLatin1String("barrier")) {
        QTest::mouseClick(route->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    } else {
        QAbstractButton* button = shownButton(route->content(), QString::fromLatin1(c.how));
        ASSERT_NE(button, nullptr);
        clickOn(button);
    }
    // The dialog is gone right after the click, before any event is delivered. The store is read
    // only after deliverEvents.
    EXPECT_EQ(dialogCount(), 0) << "the dialog closes at once";
    deliverEvents();
    // Ways that do not skip leave the key absent, which reads back as an empty string.
    EXPECT_EQ(stored(kSkip).toString(), c.skips ? QStringLiteral("2.0.0") : QString());

    // The next start offers it again unless it was skipped.
    startUpCheck(caller);
    // A second start-up check, run against the same server, shows whether the stored skip now
    // hides the version.
    EXPECT_EQ(shown(), c.skips ? Shown::nothing : Shown::optional);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTheOffer,
                         ::testing::Values(LeaveCase{"SkipVersion", "Skip Version", true},
                                           LeaveCase{"RemindMeLater", "Remind Me Later", false},
                                           LeaveCase{"CloseButton", "Close", false},
                                           LeaveCase{"BarrierClick", "barrier", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An earlier skip of 1.5.0 does not hide 2.0.0. Skipping 2.0.0 then overwrites the single stored
// value rather than adding to it.
TEST_F(UpdateManagerTest, ALaterSkipReplacesTheEarlierOne)
{
    engine.preferences->values[kSkip] = QStringLiteral("1.5.0");
    serve("2.0.0");
    startUpCheck(caller);
    ASSERT_EQ(shown(), Shown::optional);
    clickOn(shownButton(top()->content(), QStringLiteral("Skip Version")));
    deliverEvents();
    EXPECT_EQ(stored(kSkip).toString(), QStringLiteral("2.0.0"));
}

// --- the manual check --------------------------------------------------------------------

struct ManualCase {
    const char* name;
    const char* latest;  // null: the server fails
    bool forced;
    bool skipped;  // the server's version was skipped before
    Shown expect;
    // This defaults to false; only the unreachable case sets it.
    bool unreachable = false;  // nothing listens at the server's address
};

// Test names, not bytes, in the listings.
void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }

class ManualCheck : public UpdateManagerTest, public ::testing::WithParamInterface<ManualCase> {};

TEST_P(ManualCheck, ShowsTheResultWhateverWasSkipped)
{
    const ManualCase& c = GetParam();
    serve(c.latest, c.forced);
    // Only cases with a non-null latest version set skipped, so the seeded value is always a real
    // version string.
    if (c.skipped)
        engine.preferences->values[kSkip] = QString::fromLatin1(c.latest);
    // The variable is overwritten after serve, pointing at a port nothing listens on, so the
    // connection itself fails.
    if (c.unreachable)
        qputenv("DOVRIN_API_BASE_URL",
                QByteArray("http://127.0.0.1:") + QByteArray::number(HttpTestServer::closedPort()));

    manualCheck(caller);

    EXPECT_EQ(shown(), c.expect);
    // There is exactly one dialog: the result takes the spinner's place instead of stacking on top
    // of it.
    EXPECT_EQ(dialogCount(), 1) << "the spinner has gone";
    EXPECT_EQ(stored(kLastCheck).toLongLong(), kEarlier) << "a manual check records no offer";
    if (c.expect == Shown::optional) {
        EXPECT_NE(shownButton(top()->content(), QStringLiteral("Skip Version")), nullptr);
    }
}

// A failing server and an unreachable one both end in the up-to-date card, the same as a real "no
// update". A manual check shows a skipped version again.
INSTANTIATE_TEST_SUITE_P(Cases, ManualCheck,
                         ::testing::Values(ManualCase{"NoUpdate", "1.0.0", false, false, Shown::upToDate},
                                           ManualCase{"ServerFailing", nullptr, false, false, Shown::upToDate},
                                           ManualCase{"ServerUnreachable", "2.0.0", false, false, Shown::upToDate,
                                                      true},
                                           ManualCase{"SkippedVersionIsOfferedAgain", "2.0.0", false, true,
                                                      Shown::optional},
                                           ManualCase{"Forced", "2.0.0", true, false, Shown::forced}),
                         [](const auto& info) { return std::string(info.param.name); });

// The 200 ms delay keeps the spinner up long enough to try Escape and a barrier click on it.
TEST_F(UpdateManagerTest, ManualCheckShowsASpinnerThatCannotBeDismissedThenTheUpToDateCard)
{
    serve(nullptr, false, /*delayMs=*/200);
    bool done = false;
    // The coroutine captures done by reference, and the test spins the event loop until it flips.
    auto task = [&]() -> QCoro::Task<> {
        co_await UpdateManager::forceCheckForUpdates(caller);
        done = true;
    };
    task();
    // The spinner is already on the stack while the request is still waiting for the server.
    ASSERT_EQ(dialogCount(), 1);
    Route* spinner = top();
    EXPECT_EQ(barrier(), shade(0.22));
    QTest::keyClick(spinner->widget(), Qt::Key_Escape);
    QTest::mouseClick(spinner->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(spinner->isActive()) << "neither Escape nor the barrier closes it";
    // spinUntil runs the event loop until the manual check has returned.
    ASSERT_TRUE(spinUntil([&] { return done; }));
    deliverEvents();

    ASSERT_EQ(shown(), Shown::upToDate);
    EXPECT_EQ(barrier(), shade(0.24));
    // The up-to-date card is limited to a width of at most 380 pixels.
    EXPECT_LE(top()->dialogOptions().maxSize.width(), 380);
    QWidget* card = top()->content();
    EXPECT_TRUE(showsText(card, QStringLiteral("You're Up to Date")));
    EXPECT_TRUE(showsText(card, QStringLiteral(
                                    "Dovrin is currently running the latest version available from the update server.")));
    // The OK button closes the card and leaves no dialog behind.
    clickOn(shownButton(card, QStringLiteral("OK")));
    EXPECT_EQ(dialogCount(), 0);
}

TEST_F(UpdateManagerTest, ManualCheckWhoseCallerLeftRemovesTheSpinnerAndShowsNothing)
{
    // The 250 ms delay leaves time to remove the page while the spinner is up.
    serve("2.0.0", false, /*delayMs=*/250);
    auto* page = new QLabel(QStringLiteral("about"));
    nav->push(std::unique_ptr<QWidget>(page), RouteTransition::none());
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        co_await UpdateManager::forceCheckForUpdates(page);
        done = true;
    };
    task();
    ASSERT_EQ(dialogCount(), 1);
    // The page goes while the spinner is up (as a sign-out elsewhere would remove it).
    nav->removeRoute(nav->routeStack()[1]);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    deliverEvents();
    EXPECT_EQ(dialogCount(), 0) << "no spinner left blocking the window";
    // After the answer arrives, neither the spinner nor a result card is left, and the original
    // caller is on top again.
    EXPECT_EQ(top()->content(), caller);
}

// The skip store says 2.0.0, yet a direct call shows both the optional and the forced dialog.
// Neither records an offer time.
TEST_F(UpdateManagerTest, AKnownUpdateIsShownWithoutConsultingTheSkippedVersion)
{
    engine.preferences->values[kSkip] = QStringLiteral("2.0.0");
    // The second field is the latest version and the third is whether the update is forced, as the
    // asserts here show.
    UpdateInfo info{QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), false, QStringLiteral("Fresh"), {}};
    UpdateManager::showUpdateDialog(caller, info);
    EXPECT_EQ(shown(), Shown::optional);
    // The optional dialog is popped before the forced one is shown, so shown() reads only the new
    // dialog.
    nav->pop();
    deliverEvents();

    info.isForced = true;
    UpdateManager::showUpdateDialog(caller, info);
    EXPECT_EQ(shown(), Shown::forced);
    EXPECT_EQ(stored(kLastCheck).toLongLong(), kEarlier);
}

} // namespace
