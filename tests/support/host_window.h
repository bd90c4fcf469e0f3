#pragma once
// The host window as the widget tests build it: a top-level window whose whole area is
// either one Navigator or the content area the host hands to App.

#include "framework/navigator.h"
#include "platform/engine.h"
#include "support/fake_plugins.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace dovrin::testing {

// Makes `window` a fresh, not yet shown window of `size` filled by a Navigator, which
// it returns (owned by the window).
inline Navigator* makeNavigatorWindow(std::unique_ptr<QWidget>& window, QSize size)
{
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator;
    layout->addWidget(nav);
    return nav;
}

// How many dialog routes the navigator holds.
inline int dialogCount(const Navigator* nav)
{
    int n = 0;
    for (Route* r : nav->routeStack())
        n += r->isDialog();
    return n;
}

// Makes `window` a fresh, not yet shown window of `size` whose whole area is a content
// area with an empty layout, as the host gives App to fill; returns the content area.
inline QWidget* makeContentAreaWindow(std::unique_ptr<QWidget>& window, QSize size)
{
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* contentArea = new QWidget;
    auto* inner = new QVBoxLayout(contentArea);
    inner->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(contentArea);
    return contentArea;
}

// What the host passes to App's entry point: the content area and the test engine's
// registry and messenger.
inline platform::EngineContext engineContext(TestEngine& engine, QWidget* contentArea)
{
    platform::EngineContext ctx;
    ctx.contentArea = contentArea;
    ctx.registry = &engine.registry;
    ctx.messenger = &engine.messenger;
    return ctx;
}

// A test around a Navigator window, with animations off until it ends. SetUp calls
// buildWindow, puts the first page in place and asserts showWindow.
class NavigatorWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        Navigator::setAnimationsEnabled(true);
        deliverEvents();
    }

    void buildWindow(QSize size)
    {
        Navigator::setAnimationsEnabled(false);
        nav = makeNavigatorWindow(window, size);
    }

    // Shows the window; true once it is exposed.
    bool showWindow()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
};

} // namespace dovrin::testing
