// The video player: its start sequence and the still-shown checks in it, the body's
// states, the control bar, the three commands and their keys. A fake player stands
// where the platform's is; two tests play real clips through the host's player.

#include "components/chat_viewer/media/video_player_screen.h"
#include "framework/notices.h"
#include "host/plugins/native_plugins.h"
#include "model/video_time.h"
#include "support/fake_video_player.h"
#include "support/media_files.h"
#include "support/media_test_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// A fake player is registered as the platform's video player, and the clip is a small file of
// plain bytes that only that fake opens.
class VideoPlayerScreenTest : public MediaTestWindow {
protected:
    void SetUp() override
    {
        MediaTestWindow::SetUp();
        // openRealClip registers the host's player later, for the two tests that decode real
        // files.
        engine.registry.registerPlugin<platform::VideoPlayer>(player);
        clip = writeBytes(QStringLiteral("VID-0001.mp4"), "frames");
    }

    // The helper opens the screen over home and returns the top content. With waitForStart it
    // waits up to 3 s for loading to end; false lets a test look at the loading state.
    VideoPlayerScreen* openScreen(const QString& file, bool waitForStart = true)
    {
        VideoPlayerScreen::open(home, file);
        deliverEvents();
        auto* screen = topContent<VideoPlayerScreen>();
        EXPECT_NE(screen, nullptr);
        if (screen && waitForStart) {
            EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 3000));
        }
        return screen;
    }

    // A real clip of frames at fps, written here and opened through the host's player.
    // Null, with the reason in skipReason, where this machine cannot decode it.
    VideoPlayerScreen* openRealClip(const QString& name, int frames, int fps, std::string& skipReason)
    {
        // The AVI has 64×48 frames at the given rate. For example, 8 frames at 10 fps lasts about
        // 800 ms, and 12 frames at 1 fps lasts 12 s.
        const QString avi = path(name);
        EXPECT_TRUE(writeAviFile(avi, QSize(64, 48), frames, fps));
        engine.registry.registerPlugin<platform::VideoPlayer>(host::plugins::createVideoPlayer());
        // The helper does not wait inside openScreen, because a real decoder gets a longer limit
        // of 8 s.
        VideoPlayerScreen* screen = openScreen(avi, false);
        if (!screen)
            return nullptr;
        EXPECT_EVENTUALLY(!screen->isLoading(), 8000);
        // An error message after loading means the host cannot decode the file. It becomes a skip
        // reason instead of a failure.
        if (screen->errorMessage()) {
            skipReason = "this machine cannot decode the clip: " + screen->errorMessage()->toStdString();
            return nullptr;
        }
        return screen;
    }

    // This is an empty list while no controller state exists yet.
    QStringList calls() const { return player->state ? player->state->calls : QStringList(); }

    // Press and release are sent synchronously to the widget. The autoRepeat flag lets a test send
    // repeats, which the screen should ignore.
    static void key(QWidget* w, int k, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(w, &release);
    }

    // The pointer is shared, so the test and the registry hold the same fake and see the same
    // opened list and call log.
    std::shared_ptr<FakeVideoPlayer> player = std::make_shared<FakeVideoPlayer>();
    QString clip;
};

TEST_F(VideoPlayerScreenTest, StartsPlayingAtOnceWithTheControlBar)
{
    VideoPlayerScreen* screen = openScreen(clip);
    ASSERT_NE(screen, nullptr);
    // The player was asked to open exactly one file: the clip's path.
    EXPECT_EQ(player->opened, QStringList{clip});
    EXPECT_EQ(screen->bodyState(), VideoPlayerScreen::BodyState::Video);
    EXPECT_TRUE(calls().contains(QStringLiteral("play")));
    EXPECT_TRUE(player->current()->isPlaying());
    EXPECT_TRUE(screen->controlBar()->isVisible());
    EXPECT_EQ(screen->playPauseButton()->toolTip(), QStringLiteral("Pause (Space)"));
    EXPECT_EQ(screen->rewindButton()->toolTip(), QStringLiteral("Rewind 5s (←)"));
    EXPECT_EQ(screen->forwardButton()->toolTip(), QStringLiteral("Forward 5s (→)"));
    EXPECT_EQ(screen->muteButton()->toolTip(), QStringLiteral("Mute (M)"));
    EXPECT_EQ(screen->positionLabel()->text(), QStringLiteral("00:00"));
    // The fake reports a 12-second duration, which shows as "00:12" and gives a slider maximum of
    // 12000 ms.
    EXPECT_EQ(screen->durationLabel()->text(), QStringLiteral("00:12"));
    EXPECT_EQ(screen->slider()->maximum(), 12000);
    // The frame is shown at the video's shape and the player's view is inside the card.
    QWidget* view = player->current()->view();
    EXPECT_TRUE(screen->isAncestorOf(view));
    EXPECT_TRUE(view->isVisible());
    // The view keeps a 16:9 shape, within a tolerance of 0.02.
    EXPECT_NEAR(double(view->width()) / view->height(), 16.0 / 9.0, 0.02);

    // Every notification of the player brings the lightbox up to date.
    player->current()->setPosition(75 * 1000 + 300);
    EXPECT_EQ(screen->positionLabel()->text(), QStringLiteral("01:15"));
    EXPECT_EQ(screen->slider()->value(), 12000);  // the position is kept within the duration
    // A pause reported by the player switches the tooltip to Play and shows the play overlay.
    player->current()->setPlaying(false);
    EXPECT_EQ(screen->playPauseButton()->toolTip(), QStringLiteral("Play (Space)"));
    EXPECT_TRUE(screen->playOverlay()->isVisible());
}

TEST_F(VideoPlayerScreenTest, MissingFileShowsItsTextAndNoControls)
{
    // A path that does not exist never reaches the player. The screen shows its error text without
    // controls and posts no notice.
    VideoPlayerScreen* screen = openScreen(path(QStringLiteral("gone.mp4")));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->bodyState(), VideoPlayerScreen::BodyState::Error);
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("Video file not found"));
    EXPECT_TRUE(screen->errorLabel()->isVisible());
    EXPECT_FALSE(screen->controlBar()->isVisible());
    EXPECT_TRUE(player->opened.isEmpty());
    EXPECT_EQ(Notices::currentText(home), QString());
}

TEST_F(VideoPlayerScreenTest, FailingPlayerShowsTheErrorText)
{
    // With this flag off, the fake controller does not become ready on its own, so the test
    // decides when it fails or becomes ready.
    player->readyOnNextTurn = false;
    VideoPlayerScreen* screen = openScreen(clip, false);
    ASSERT_NE(screen, nullptr);
    ASSERT_EVENTUALLY(player->current() != nullptr, 2000);
    EXPECT_EQ(screen->bodyState(), VideoPlayerScreen::BodyState::Loading);
    EXPECT_TRUE(screen->controlBar()->isVisible());  // in its loading state
    player->current()->fail(QStringLiteral("no decoder for this format"));
    ASSERT_EVENTUALLY(!screen->isLoading(), 2000);
    // The player's reason is shown after the fixed prefix "Error loading video: ".
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("Error loading video: no decoder for this format"));
    EXPECT_FALSE(screen->controlBar()->isVisible());
    EXPECT_FALSE(screen->barSpinner()->isVisible());
    // A player that fails is never told to play.
    EXPECT_FALSE(calls().contains(QStringLiteral("play")));
}

TEST_F(VideoPlayerScreenTest, NothingPlaysWhenClosedBeforeTheFileWasChecked)
{
    // The screen is closed before events are delivered, so the file check may not have run yet.
    VideoPlayerScreen::open(home, clip);
    auto* screen = topContent<VideoPlayerScreen>();
    ASSERT_NE(screen, nullptr);
    screen->closeViewer();
    QTest::qWait(60);
    deliverEvents();
    // On a loaded machine the check may finish before the close; then the player it
    // opened must have been released without ever playing.
    if (!player->opened.isEmpty()) {
        ASSERT_TRUE(player->state);
        EXPECT_FALSE(player->state->alive);
        EXPECT_FALSE(player->state->calls.contains(QStringLiteral("play")));
    }
}

TEST_F(VideoPlayerScreenTest, NothingPlaysWhenClosedWhileThePlayerInitialises)
{
    player->readyOnNextTurn = false;
    VideoPlayerScreen* screen = openScreen(clip, false);
    ASSERT_EVENTUALLY(player->current() != nullptr, 2000);
    // The state is held on its own, so it can still be read after the player is released.
    auto state = player->state;
    screen->closeViewer();
    deliverEvents();
    // Closing released the player; its readiness can no longer start anything.
    EXPECT_FALSE(state->alive);
    // The wait gives a readiness that may still be queued the chance to arrive; it still must not
    // start playback.
    QTest::qWait(30);
    deliverEvents();
    EXPECT_FALSE(state->calls.contains(QStringLiteral("play")));
}

TEST_F(VideoPlayerScreenTest, ClosingReleasesAPlayingPlayerAtOnce)
{
    // With the closing transition running the widget outlives its route for a while;
    // the player must not.
    VideoPlayerScreen* screen = openScreen(clip);
    ASSERT_NE(player->current(), nullptr);
    auto state = player->state;
    // With animations on, the closing screen lingers during its transition, while the player is
    // already released.
    Navigator::setAnimationsEnabled(true);
    QPointer<VideoPlayerScreen> closing(screen);
    screen->closeViewer();
    EXPECT_TRUE(closing);
    EXPECT_FALSE(state->alive);
    // Finishing the transition keeps teardown from meeting a route in mid-close.
    nav->finishTransitions();
}

TEST_F(VideoPlayerScreenTest, ControlBarShowsTheLoadingStateWhileThePlayerOpens)
{
    player->readyOnNextTurn = false;
    VideoPlayerScreen* screen = openScreen(clip, false);
    ASSERT_NE(screen, nullptr);
    ASSERT_EVENTUALLY(player->current() != nullptr, 2000);
    deliverEvents();
    EXPECT_EQ(screen->bodyState(), VideoPlayerScreen::BodyState::Loading);
    EXPECT_TRUE(screen->controlBar()->isVisible());
    EXPECT_TRUE(screen->barSpinner()->isVisible());
    EXPECT_FALSE(screen->playPauseButton()->isVisible());
    // Until the player is ready, the seek, mute and slider controls stay disabled, and the spinner
    // stands where play/pause goes.
    for (QWidget* control : {static_cast<QWidget*>(screen->rewindButton()), static_cast<QWidget*>(screen->forwardButton()),
                             static_cast<QWidget*>(screen->muteButton()), static_cast<QWidget*>(screen->slider())})
        EXPECT_FALSE(control->isEnabled());

    // Once the fake is ready, the spinner gives way to the play button and the controls become
    // enabled.
    player->current()->becomeReady();
    ASSERT_EVENTUALLY(!screen->isLoading(), 2000);
    EXPECT_TRUE(screen->controlBar()->isVisible());
    EXPECT_FALSE(screen->barSpinner()->isVisible());
    EXPECT_TRUE(screen->playPauseButton()->isVisible());
    EXPECT_TRUE(screen->slider()->isEnabled());
    EXPECT_TRUE(screen->muteButton()->isEnabled());
}

TEST_F(VideoPlayerScreenTest, CommandsWaitForThePlayer)
{
    player->readyOnNextTurn = false;
    VideoPlayerScreen* screen = openScreen(clip, false);
    ASSERT_EVENTUALLY(player->current() != nullptr, 2000);
    // Every key and every direct command sent before the player is ready is dropped: no call
    // reaches the player, and the screen stays open at depth 2.
    for (int k : {int(Qt::Key_Space), int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_M)})
        key(screen, k);
    screen->_togglePlayPause();
    screen->_seekRelative(5);
    screen->_toggleMute();
    EXPECT_TRUE(calls().isEmpty()) << calls().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(nav->depth(), 2);
}

// One command from one position, given by a key or a control.
enum class Input { SpaceKey, LeftKey, RightKey, MKey, PlayButton, RewindButton, ForwardButton, MuteButton, FrameClick };
struct CommandCase {
    const char* name;
    // The duration is given to the fake before opening. Position and playing are set after the
    // start, and the call log is cleared so that only the command's own requests are compared.
    std::int64_t durationMs;
    std::int64_t positionMs;
    bool playing;
    Input input;
    QStringList expectedCalls;
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class VideoCommandTest : public VideoPlayerScreenTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(VideoCommandTest, IssuesTheRequests)
{
    const CommandCase& c = GetParam();
    player->durationMs = c.durationMs;
    VideoPlayerScreen* screen = openScreen(clip);
    ASSERT_NE(screen, nullptr);
    FakeVideoController* controller = player->current();
    controller->setPosition(c.positionMs);
    controller->setPlaying(c.playing);
    player->state->calls.clear();

    switch (c.input) {
    case Input::SpaceKey: key(screen, Qt::Key_Space); break;
    case Input::LeftKey: key(screen, Qt::Key_Left); break;
    case Input::RightKey: key(screen, Qt::Key_Right); break;
    case Input::MKey: key(screen, Qt::Key_M); break;
    case Input::PlayButton: screen->playPauseButton()->click(); break;
    case Input::RewindButton: screen->rewindButton()->click(); break;
    case Input::ForwardButton: screen->forwardButton()->click(); break;
    case Input::MuteButton: screen->muteButton()->click(); break;
    // A click on the play overlay over the frame toggles playback, the same way Space does.
    case Input::FrameClick: clickOn(screen->playOverlay()); break;
    }
    EXPECT_EQ(player->state->calls, c.expectedCalls);
    // No command, whether from a key or a control, closes the screen.
    EXPECT_EQ(nav->depth(), 2);
}

// Seeks move by 5000 ms and are clamped to the clip. For example, 3000 + 5000 gives seek:8000, and
// 7500 − 5000 gives seek:2500. On a 3000 ms clip, 1000 + 5000 stops at 3000 and 2000 − 5000 stops
// at 0. At the end, with position equal to duration, play first seeks to 0.
const CommandCase kCommands[] = {
    {"SpacePausesWhilePlaying", 12000, 3000, true, Input::SpaceKey, {"pause"}},
    {"SpacePlaysWhenPaused", 12000, 3000, false, Input::SpaceKey, {"play"}},
    {"SpaceAtTheEndRestartsFromZero", 12000, 12000, false, Input::SpaceKey, {"seek:0", "play"}},
    {"PlayButtonAtTheEndRestarts", 12000, 12000, false, Input::PlayButton, {"seek:0", "play"}},
    {"FrameClickPauses", 12000, 3000, true, Input::FrameClick, {"pause"}},
    {"FrameClickPlays", 12000, 3000, false, Input::FrameClick, {"play"}},
    {"RightJumpsFive", 12000, 3000, true, Input::RightKey, {"seek:8000"}},
    {"LeftJumpsFiveBack", 12000, 7500, true, Input::LeftKey, {"seek:2500"}},
    {"RightOnAShortClipGoesToTheEnd", 3000, 1000, true, Input::RightKey, {"seek:3000"}},
    {"LeftOnAShortClipGoesToZero", 3000, 2000, true, Input::LeftKey, {"seek:0"}},
    {"ForwardButton", 12000, 0, true, Input::ForwardButton, {"seek:5000"}},
    {"RewindButton", 12000, 9000, true, Input::RewindButton, {"seek:4000"}},
    {"MMutes", 12000, 0, true, Input::MKey, {"volume:0"}},
    {"MuteButtonMutes", 12000, 0, true, Input::MuteButton, {"volume:0"}},
};

INSTANTIATE_TEST_SUITE_P(Commands, VideoCommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// Starting from full volume, M mutes to 0 and a second M restores 1, with the tooltip following
// each change.
TEST_F(VideoPlayerScreenTest, MutingTwiceGivesFullVolume)
{
    VideoPlayerScreen* screen = openScreen(clip);
    player->state->calls.clear();
    key(screen, Qt::Key_M);
    EXPECT_DOUBLE_EQ(screen->volume(), 0.0);
    EXPECT_EQ(screen->muteButton()->toolTip(), QStringLiteral("Unmute (M)"));
    key(screen, Qt::Key_M);
    EXPECT_DOUBLE_EQ(screen->volume(), 1.0);
    EXPECT_EQ(screen->muteButton()->toolTip(), QStringLiteral("Mute (M)"));
    EXPECT_EQ(player->state->calls, (QStringList{"volume:0", "volume:1"}));
}

TEST_F(VideoPlayerScreenTest, KeyRepeatsAndOtherKeysDoNothingButEscCloses)
{
    VideoPlayerScreen* screen = openScreen(clip);
    player->current()->setPosition(3000);
    player->state->calls.clear();
    // Auto-repeated Right and Space, as well as the A and Return keys, send nothing to the player.
    key(screen, Qt::Key_Right, true);
    key(screen, Qt::Key_Space, true);
    key(screen, Qt::Key_A);
    key(screen, Qt::Key_Return);
    EXPECT_TRUE(player->state->calls.isEmpty()) << player->state->calls.join(' ').toStdString();
    EXPECT_EQ(nav->depth(), 2);

    // The card keeps the focus after a click on a control, and Esc still closes.
    screen->setFocus();
    screen->playPauseButton()->click();
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
    key(focused, Qt::Key_Escape);
    deliverEvents();
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(VideoPlayerScreenTest, NoDurationGivesAUnitSliderAndZeroTimes)
{
    // With a zero duration, the slider's maximum becomes 1 rather than 0, and both time labels
    // read "00:00".
    player->durationMs = 0;
    VideoPlayerScreen* screen = openScreen(clip);
    EXPECT_EQ(screen->slider()->maximum(), 1);
    EXPECT_EQ(screen->slider()->value(), 0);
    EXPECT_EQ(screen->positionLabel()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(screen->durationLabel()->text(), QStringLiteral("00:00"));
}

TEST_F(VideoPlayerScreenTest, SliderSeeksToWhereItIsDragged)
{
    VideoPlayerScreen* screen = openScreen(clip);
    PositionSlider* slider = screen->slider();
    player->state->calls.clear();
    const int y = slider->height() / 2;
    // The drag goes from a quarter to three quarters of the slider's width. Each seek equals
    // valueAt at that x, and three quarters of 12000 is about 9000; the 200 ms tolerance allows
    // for the slider's margins.
    const QPoint from(slider->width() / 4, y), to(slider->width() * 3 / 4, y);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    QTest::mouseMove(slider, to);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
    ASSERT_GE(player->state->calls.size(), 2);
    EXPECT_EQ(player->state->calls.first(), QStringLiteral("seek:%1").arg(slider->valueAt(from.x())));
    EXPECT_EQ(player->state->calls.last(), QStringLiteral("seek:%1").arg(slider->valueAt(to.x())));
    EXPECT_NEAR(slider->valueAt(to.x()), 9000, 200);
}

TEST_F(VideoPlayerScreenTest, EndOfTheVideoShowsThePlayOverlay)
{
    VideoPlayerScreen* screen = openScreen(clip);
    // At the end of playback the overlay comes back, the tooltip offers Play, and the position
    // label shows the full "00:12".
    player->current()->reachEnd();
    EXPECT_TRUE(screen->playOverlay()->isVisible());
    EXPECT_EQ(screen->playPauseButton()->toolTip(), QStringLiteral("Play (Space)"));
    EXPECT_EQ(screen->positionLabel()->text(), QStringLiteral("00:12"));
}

// A real clip through the host's player, where this machine can decode it.
TEST_F(VideoPlayerScreenTest, PlaysARealClipToItsEnd)
{
    std::string skipReason;
    VideoPlayerScreen* screen = openRealClip(QStringLiteral("clip.avi"), 8, 10, skipReason);
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(screen->bodyState(), VideoPlayerScreen::BodyState::Video);
    EXPECT_TRUE(screen->controlBar()->isVisible());
    // 8 frames at 10 fps give about 800 ms. The duration label still reads "00:00" because the
    // time is shown in whole seconds.
    EXPECT_NEAR(screen->controller()->durationMs(), 800, 150);
    EXPECT_EQ(screen->durationLabel()->text(), QStringLiteral("00:00"));
    // It plays once and stops at its end with the overlay shown.
    ASSERT_EVENTUALLY(screen->controller()->positionMs() > 0, 4000);
    // Playback runs once to the end and stops by itself.
    ASSERT_EVENTUALLY(!screen->controller()->isPlaying(), 6000);
    EXPECT_TRUE(screen->playOverlay()->isVisible());
    // Space starts it again from the start.
    QTest::keyClick(screen, Qt::Key_Space);
    ASSERT_EVENTUALLY(screen->controller()->isPlaying(), 3000);
    // Space at the end restarts near 0, well below 600 ms.
    EXPECT_LT(screen->controller()->positionMs(), 600);
    screen->closeViewer();
    deliverEvents();
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace

namespace {

// The blue shade of the frame the view paints now: frame f of the test clips has f × 25
// (mod 256).
int shownBlue(QWidget* view)
{
    // The helper grabs what the view paints and reads the blue of its centre pixel.
    const QImage shown = view->grab().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2).blue();
}
// A frame counts as shown when the blue is within 12 of f × 25 mod 256. For example, frame 11
// gives 275 mod 256 = 19.
bool showsFrame(QWidget* view, std::int64_t frame) { return std::abs(shownBlue(view) - int(frame * 25 % 256)) <= 12; }

} // namespace

// Paused, the jumps of the keys show at once and play goes on from where they led:
// a real twelve-second clip of one frame a second through the host's player.
TEST_F(VideoPlayerScreenTest, PausedJumpsShowTheirPositionAndPlayGoesOnFromThere)
{
    std::string skipReason;
    VideoPlayerScreen* screen = openRealClip(QStringLiteral("seconds.avi"), 12, 1, skipReason);
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(HasFailure());
    // The clip has twelve frames at one per second, so its duration comes out just under or at 12
    // s.
    ASSERT_EVENTUALLY(screen->controller()->durationMs() > 11000, 4000);
    // Paused after a second of play, as a viewer would pause it.
    ASSERT_EVENTUALLY(screen->controller()->positionMs() >= 1000, 6000);
    QTest::keyClick(screen, Qt::Key_Space);
    ASSERT_EVENTUALLY(!screen->controller()->isPlaying(), 3000);
    // The wait lets the pause settle before the position is read, so the first jump starts from a
    // stable point.
    QTest::qWait(300);
    QWidget* view = screen->controller()->view();
    std::int64_t at = screen->controller()->positionMs();
    const std::int64_t duration = screen->controller()->durationMs();

    // Each jump from the position the one before it led to, as the user sees it; the
    // third goes below the start and stops at 0.
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right}) {
        // The expected position after each key, clamped to the clip. If the clip was paused at
        // 1200, the sequence is 6200, 1200, 0 (clamped), 5000 and 10000.
        at = std::clamp<std::int64_t>(at + (key == Qt::Key_Right ? 5000 : -5000), 0, duration);
        QTest::keyClick(screen, key);
        EXPECT_EQ(screen->positionLabel()->text().toStdString(), model::_formatDuration(at).toStdString());
        EXPECT_EQ(screen->slider()->value(), at);
        // The frame shown should be the one for the whole second the jump reached.
        EXPECT_EVENTUALLY(showsFrame(view, at / 1000), 4000) << "blue " << shownBlue(view) << " at " << at;
        // After a short wait, the label must still show the jumped-to position and the player must
        // still be paused.
        QTest::qWait(200);
        EXPECT_EQ(screen->positionLabel()->text().toStdString(), model::_formatDuration(at).toStdString());
        EXPECT_FALSE(screen->controller()->isPlaying());
        EXPECT_TRUE(screen->playOverlay()->isVisible());
    }

    QTest::keyClick(screen, Qt::Key_Space);
    ASSERT_EVENTUALLY(screen->controller()->isPlaying(), 3000);
    // After resuming, play goes on from the last jump: the next second's frame appears, and
    // neither the position nor the slider falls below it.
    EXPECT_EVENTUALLY(showsFrame(view, at / 1000 + 1), 4000) << "blue " << shownBlue(view);
    EXPECT_GE(screen->controller()->positionMs(), at);
    EXPECT_GE(screen->slider()->value(), at);
}
