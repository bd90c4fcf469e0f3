/*
 * Checks how AppLifecycle turns Qt's application states, the about-to-quit call and the minimising
 * of a watched window into the screen's lifecycle states. A Recorder collects each stateChanged
 * emission after every case has been brought to resumed, so the recorded list is every step the
 * lifecycle took. The table shows that a jump over several states is emitted as each state in
 * between, in order. It also shows that a repeated input emits nothing.
 */
#include "framework/app_lifecycle.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <vector>

using namespace dovrin;
using S = AppLifecycleState;

namespace {

// The connection is made in the constructor, so anything emitted before the Recorder exists stays
// out of seen.
struct Recorder {
    explicit Recorder(AppLifecycle& l)
    {
        QObject::connect(&l, &AppLifecycle::stateChanged, [this](S s) { seen.push_back(s); });
    }
    std::vector<S> seen;
};

// The Qt states fed in order, whether handleAboutToQuit follows them, and the full sequence of
// states that must be emitted.
struct MappingCase {
    const char* name;
    std::vector<Qt::ApplicationState> inputs;
    bool quit;
    std::vector<S> expected;
};

// Case names, not bytes, in the test listings.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class LifecycleMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(LifecycleMapping, QtStatesBecomeTheScreensStatesOneStepAtATime)
{
    const auto& c = GetParam();
    AppLifecycle lifecycle;
    // Each case starts from resumed, whatever the lifecycle's first state is, so the expected
    // lists all start from the same point.
    lifecycle.handleApplicationState(Qt::ApplicationActive);
    ASSERT_EQ(lifecycle.state(), S::resumed);
    Recorder r(lifecycle);
    for (auto in : c.inputs)
        lifecycle.handleApplicationState(in);
    if (c.quit)
        lifecycle.handleAboutToQuit();
    EXPECT_EQ(r.seen, c.expected);
    // A case that expects no emission leaves the final state unchecked here; the test has already
    // asserted resumed for it.
    if (!c.expected.empty()) {
        EXPECT_EQ(lifecycle.state(), c.expected.back());
    }
}

// Going down from resumed walks inactive, hidden, paused, and coming back walks the same steps in
// reverse. Quitting passes through paused to detached even from hidden, which repeats none of the
// states already reached.
INSTANTIATE_TEST_SUITE_P(
    Table, LifecycleMapping,
    ::testing::Values(
        MappingCase{"FocusLost", {Qt::ApplicationInactive}, false, {S::inactive}},
        MappingCase{"FocusBack", {Qt::ApplicationInactive, Qt::ApplicationActive}, false, {S::inactive, S::resumed}},
        MappingCase{"Hidden", {Qt::ApplicationHidden}, false, {S::inactive, S::hidden}},
        MappingCase{"Suspended", {Qt::ApplicationSuspended}, false, {S::inactive, S::hidden, S::paused}},
        MappingCase{"BackFromSuspended", {Qt::ApplicationSuspended, Qt::ApplicationActive}, false,
                    {S::inactive, S::hidden, S::paused, S::hidden, S::inactive, S::resumed}},
        MappingCase{"Quit", {}, true, {S::inactive, S::hidden, S::paused, S::detached}},
        MappingCase{"QuitWhileHidden", {Qt::ApplicationHidden}, true,
                    {S::inactive, S::hidden, S::paused, S::detached}},
        MappingCase{"Repeats", {Qt::ApplicationActive, Qt::ApplicationActive}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppLifecycle, AMinimisedMainWindowCountsAsHidden)
{
    AppLifecycle lifecycle;
    lifecycle.handleApplicationState(Qt::ApplicationActive);
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window is exposed and the lifecycle resumed before it is watched, and the recorder comes
    // after both, so setup steps are not recorded.
    lifecycle.watchWindow(&window);
    lifecycle.handleApplicationState(Qt::ApplicationActive);
    Recorder r(lifecycle);

    // The minimised state reaches the lifecycle through window events, so they are processed
    // before the state is read.
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(lifecycle.state(), S::hidden);
    // Losing the focus while minimised changes nothing: it is still hidden.
    lifecycle.handleApplicationState(Qt::ApplicationInactive);
    EXPECT_EQ(lifecycle.state(), S::hidden);

    window.setWindowState(Qt::WindowNoState);
    lifecycle.handleApplicationState(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    // Minimising passes through inactive to hidden. Restoring the window together with
    // ApplicationActive walks back through inactive to resumed.
    EXPECT_EQ(r.seen, (std::vector<S>{S::inactive, S::hidden, S::inactive, S::resumed}));
}

} // namespace
