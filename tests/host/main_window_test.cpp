/*
 * Tests the host window after awakeFromNib: its title, minimum size and first frame, the plug-ins
 * it registers, and the device identifier channel it answers through its messenger. Each test
 * builds a window and calls awakeFromNib before checking anything, because the checks depend on
 * what that call sets up. The last test puts an App widget, holding only a weak reference to a
 * registered plug-in, into the content area. It then destroys the window to check that the widget
 * goes while the plug-in still exists, and that the plug-in goes with the window.
 */
#include "host/device_id_channel.h"
#include "host/main_window.h"
#include "host/plugins/native_plugins.h"
#include "host/window_geometry.h"

#include "platform/method_channel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace dovrin;

TEST(MainWindow, AwakeFromNibTitlesSizesAndCentresTheWindow)
{
    host::MainWindow window;
    window.awakeFromNib();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dovrin"));
    EXPECT_EQ(window.minimumSize(), QSize(860, 640));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected frame comes from the same initialWindowFrame function given the primary
    // screen's available area, so the check holds on any screen size.
    EXPECT_EQ(window.geometry(), host::initialWindowFrame(QRectF(available)).toRect());
    EXPECT_EQ(window.centralWidget(), window.contentArea());
}

TEST(MainWindow, CanBeMadeAsSmallAsItsMinimumButNoSmaller)
{
    host::MainWindow window;
    window.awakeFromNib();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // 640 high is below the 680 that the first frame never goes under.
    window.resize(860, 640);
    EXPECT_EQ(window.size(), QSize(860, 640));
    // Asking for 700 x 500, below the minimum in both directions, leaves the window at 860 x 640.
    window.resize(700, 500);
    EXPECT_EQ(window.size(), QSize(860, 640));
    window.resize(1400, 900);
    EXPECT_EQ(window.size(), QSize(1400, 900));
}

TEST(MainWindow, RegistersThePluginsAndAnswersTheDeviceIdentifierChannel)
{
    host::MainWindow window;
    window.awakeFromNib();
    // Thirteen is the same count that RegisterGeneratedPlugins produces in its own test.
    EXPECT_EQ(window.registry()->registrationOrder().size(), 13u);

    platform::MethodChannel channel(window.messenger(), QString::fromLatin1(host::kDeviceIdChannel));
    std::optional<platform::MethodResponse> response;
    channel.invokeMethod(QStringLiteral("getOrCreateDeviceId"), {},
                         [&](const platform::MethodResponse& r) { response = r; });
    ASSERT_TRUE(response.has_value());
    ASSERT_TRUE(response->isSuccess());
    EXPECT_TRUE(response->value.toString().startsWith(QStringLiteral("dev_")));
}

namespace {

// A widget of the App that uses a plug-in until its end, as the home window does when it
// wipes its incognito chat; it notes whether the plug-in was still there.
class PluginUser : public QWidget {
public:
    PluginUser(std::weak_ptr<platform::PathProvider> plugin, bool* sawItAtItsEnd)
        : plugin_(std::move(plugin)), sawItAtItsEnd_(sawItAtItsEnd)
    {
    }
    // Runs when the widget is destroyed and records whether the plug-in still existed; the
    // weak_ptr does not keep the plug-in alive itself.
    ~PluginUser() override { *sawItAtItsEnd_ = !plugin_.expired(); }

private:
    std::weak_ptr<platform::PathProvider> plugin_;
    // Points at the test's flag, which must outlive this widget.
    bool* sawItAtItsEnd_;
};

} // namespace

TEST(MainWindow, TheAppsWidgetsGoBeforeThePlugInsTheyUse)
{
    auto window = std::make_unique<host::MainWindow>();
    window->awakeFromNib();
    std::shared_ptr<platform::PathProvider> paths = host::plugins::createPathProvider();
    const std::weak_ptr<platform::PathProvider> registered = paths;
    // After the move, the test keeps only a weak pointer, so registered expires once the registry
    // and any other holders let the plug-in go.
    window->registry()->registerPlugin<platform::PathProvider>(std::move(paths));

    bool sawIt = false;
    auto* app = new QWidget;
    app->setLayout(new QVBoxLayout);
    app->layout()->addWidget(new PluginUser(registered, &sawIt));
    window->contentArea()->layout()->addWidget(app);

    // The nested PluginUser must be destroyed before the registry releases the plug-in; only in
    // that order does sawIt become true.
    window.reset();
    EXPECT_TRUE(sawIt) << "a widget of the App outlived the registry";
    EXPECT_TRUE(registered.expired()) << "the window's plug-ins go with it";
}
