// The application's start as the host runs it, with no API server configured: the stored
// sign-in is restored before the first frame, the splash leads to the sign-in screen, and
// a guest entry leads to the home window, also on the next start.

#include "my_app.h"

#include "screens/home/macos_home.h"
#include "screens/sign_in/macos_landing_screen.h"
#include "screens/splash_screen.h"
#include "services/auth_service.h"
#include "support/coro_wait.h"
#include "support/fake_plugins.h"
#include "support/host_window.h"
#include "support/widget_probe.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

extern "C" int dovrin_app_main(dovrin::platform::EngineContext* engine);

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("DOVRIN_API_BASE_URL");
        Navigator::setAnimationsEnabled(false);
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values.clear();
    }
    void TearDown() override
    {
        window.reset();
        deliverEvents();
        waitForOutcome(AuthService::signOut());
        Navigator::setAnimationsEnabled(true);
        QApplication::setPalette(QPalette());
        QApplication::setFont(QFont());
    }

    // A fresh host window whose content area App fills, as a new run of the program.
    MyApp* launch()
    {
        QWidget* contentArea = makeContentAreaWindow(window, QSize(1100, 760));
        platform::EngineContext ctx = engineContext(engine, contentArea);
        EXPECT_EQ(dovrin_app_main(&ctx), 0);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return contentArea->findChild<MyApp*>();
    }

    template <typename Page>
    Page* shownPage(MyApp* app) const
    {
        Route* r = app->navigator()->currentRoute();
        return r ? qobject_cast<Page*>(r->content()) : nullptr;
    }

    TestEngine engine;
    std::unique_ptr<QWidget> window;
};

TEST_F(StartUpTest, WithoutNetworkItReachesSignInAndTheGuestEntryReachesHomeAlsoOnTheNextStart)
{
    MyApp* app = launch();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(shownPage<SplashScreen>(app), nullptr) << "the splash comes first";

    ASSERT_TRUE(spinUntil([&] { return shownPage<MacOSLandingScreen>(app) != nullptr; }, 4000));
    EXPECT_EQ(app->navigator()->depth(), 1);
    auto* landing = shownPage<MacOSLandingScreen>(app);
    QAbstractButton* guest = shownButton(landing, QStringLiteral("Explore as Guest"));
    ASSERT_NE(guest, nullptr);
    clickOn(guest);
    ASSERT_TRUE(spinUntil([&] { return shownPage<MacOSHome>(app) != nullptr; }));
    EXPECT_EQ(app->navigator()->depth(), 1);

    // The next run, on the same preferences, goes straight to the home window.
    app = launch();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(spinUntil([&] { return shownPage<SplashScreen>(app) == nullptr; }, 4000));
    EXPECT_NE(shownPage<MacOSHome>(app), nullptr);
}

TEST_F(StartUpTest, AStoredSignInIsInMemoryBeforeTheFirstFrame)
{
    engine.preferences->values[QString::fromLatin1(AuthService::sessionKey)] =
        QStringLiteral(R"({"uid":"u7","email":"ann@example.com","displayName":"Ann"})");
    ASSERT_FALSE(AuthService::currentUser().has_value());
    MyApp* app = launch();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(AuthService::currentUser().has_value());
    EXPECT_EQ(AuthService::currentUser()->uid, QStringLiteral("u7"));
    EXPECT_EQ(AuthService::currentUser()->email, QStringLiteral("ann@example.com"));
}

TEST_F(StartUpTest, AnUnreadableStoredSignInLeavesTheUserSignedOutAndStillStarts)
{
    engine.preferences->values[QString::fromLatin1(AuthService::sessionKey)] = QStringLiteral("[1,2");
    MyApp* app = launch();
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(AuthService::currentUser().has_value());
    EXPECT_NE(shownPage<SplashScreen>(app), nullptr);
}

} // namespace
