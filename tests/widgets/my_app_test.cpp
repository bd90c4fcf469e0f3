/*
 * Starts the app through its C entry point, as a host would, and checks the state just after the
 * first frame: the MyApp root in the content area, the window title, a single "/" route, the
 * applied palette and the colours of a grabbed screenshot. A second test checks that
 * routeObserver() returns the same object before and after a MyApp is destroyed, and that a
 * subscriber on the root route hears one didPopNext. SetUp turns off navigator animations so
 * pushes and pops finish at once; TearDown restores animations, palette and font so later tests
 * start from defaults.
 */
#include "my_app.h"

#include "support/fake_plugins.h"
#include "support/host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Declared with C linkage to match how a host calls it; the test passes an engine context built
// around the content area and expects 0 back.
extern "C" int dovrin_app_main(dovrin::platform::EngineContext* engine);

using namespace dovrin;

namespace {

struct Recorder : RouteAware {
    int popNext = 0;
    void didPopNext() override { ++popNext; }
};

// The host's window: a content area with a layout that App fills.
class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setAnimationsEnabled(false);
        contentArea = dovrin::testing::makeContentAreaWindow(window, QSize(1000, 700));
    }
    void TearDown() override
    {
        // The window and the app widgets inside it are destroyed before the global palette, font
        // and animation switches are reset.
        window.reset();
        Navigator::setAnimationsEnabled(true);
        QApplication::setPalette(QPalette());
        QApplication::setFont(QFont());
    }

    dovrin::testing::TestEngine engine;
    std::unique_ptr<QWidget> window;
    QWidget* contentArea = nullptr;
};

TEST_F(AppStartTest, StartsIntoTheThemedRootWithTheGradientFillingTheWindow)
{
    platform::EngineContext ctx = dovrin::testing::engineContext(engine, contentArea);
    ASSERT_EQ(dovrin_app_main(&ctx), 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();

    auto* app = contentArea->findChild<MyApp*>();
    ASSERT_NE(app, nullptr) << "the root is in place before the first frame";
    EXPECT_EQ(window->windowTitle(), "Dovrin");
    ASSERT_EQ(app->navigator()->depth(), 1);
    EXPECT_EQ(app->navigator()->currentRoute()->name(), "/");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFF3F4F6u) << "the theme is applied";

    const QImage shot = window->grab().toImage();
    const int w = shot.width(), h = shot.height();
    // Compares only red, green and blue, each within 2 of the wanted value, so alpha and small
    // rounding differences in the gradient do not fail the check.
    auto near = [](QColor c, QRgb want) {
        return std::abs(c.red() - qRed(want)) <= 2 && std::abs(c.green() - qGreen(want)) <= 2 &&
               std::abs(c.blue() - qBlue(want)) <= 2;
    };
    EXPECT_TRUE(near(shot.pixelColor(0, 0), 0xFFD0D7E1));
    EXPECT_TRUE(near(shot.pixelColor(w - 1, h - 1), 0xFFCFD6DF));
    // Samples at 40% and 70% of the width and height; for a 1000x700 grab these are the pixels
    // (400, 280) and (700, 490).
    EXPECT_TRUE(near(shot.pixelColor(int(w * 0.4), int(h * 0.4)), 0xFFE8E9EC));
    EXPECT_TRUE(near(shot.pixelColor(int(w * 0.7), int(h * 0.7)), 0xFFE6D6D6));
}

TEST_F(AppStartTest, TheRouteObserverIsTheNavigatorsAndOutlivesIt)
{
    RouteObserver* first = &routeObserver();
    {
        MyApp app(contentArea);
        Recorder home;
        // Subscribing to the current root route means that route's RouteAware callbacks fire when
        // a page is pushed above it and later popped.
        routeObserver().subscribe(&home, app.navigator()->currentRoute());
        app.navigator()->push(std::make_unique<QLabel>("above"));
        app.navigator()->pop();
        EXPECT_EQ(home.popNext, 1);
    }
    // Compares addresses, so the observer reached from routeObserver() must be the same object
    // even after the MyApp that used it is gone.
    EXPECT_EQ(&routeObserver(), first) << "one observer for the whole process";
}

} // namespace
