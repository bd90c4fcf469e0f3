#include "host/device_id_channel.h"
#include "host/main_window.h"
#include "host/window_geometry.h"

#include "platform/method_channel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace dovrin;

TEST(MainWindow, AwakeFromNibTitlesSizesAndCentresTheWindow)
{
    host::MainWindow window;
    window.awakeFromNib();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dovrin"));
    EXPECT_EQ(window.minimumSize(), QSize(860, 640));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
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
    window.resize(700, 500);
    EXPECT_EQ(window.size(), QSize(860, 640));
    window.resize(1400, 900);
    EXPECT_EQ(window.size(), QSize(1400, 900));
}

TEST(MainWindow, RegistersThePluginsAndAnswersTheDeviceIdentifierChannel)
{
    host::MainWindow window;
    window.awakeFromNib();
    EXPECT_EQ(window.registry()->registrationOrder().size(), 13u);

    platform::MethodChannel channel(window.messenger(), QString::fromLatin1(host::kDeviceIdChannel));
    std::optional<platform::MethodResponse> response;
    channel.invokeMethod(QStringLiteral("getOrCreateDeviceId"), {},
                         [&](const platform::MethodResponse& r) { response = r; });
    ASSERT_TRUE(response.has_value());
    ASSERT_TRUE(response->isSuccess());
    EXPECT_TRUE(response->value.toString().startsWith(QStringLiteral("dev_")));
}
