// The video player's time texts and the arithmetic of its commands.

#include "model/video_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dovrin::model;

namespace {

// A duration in milliseconds and the exact text _formatDuration must give for it.
struct DurationCase {
    std::int64_t ms;
    const char* text;
};

// Cases by what they are about, not as bytes, in the test listings.
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.ms << " ms"; }

class FormatDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, MinutesUnwrappedSecondsWithinTheMinute)
{
    EXPECT_EQ(_formatDuration(GetParam().ms), QString::fromLatin1(GetParam().text));
}

// The cases fix the rules: seconds are cut off, not rounded (999 ms gives "00:00" and 187 900 ms
// gives "03:07"). Minutes are never folded into hours and may run to three digits: 6 000 000 ms is
// 100 minutes, so "100:00". A negative duration prints as zero.
INSTANTIATE_TEST_SUITE_P(Durations, FormatDurationTest,
                         ::testing::Values(DurationCase{0, "00:00"}, DurationCase{999, "00:00"},
                                           DurationCase{59'999, "00:59"}, DurationCase{60'000, "01:00"},
                                           DurationCase{187'900, "03:07"},          // 3 min 7.9 s
                                           DurationCase{4'503'000, "75:03"},        // 75 min 3 s
                                           DurationCase{6'000'000, "100:00"},
                                           DurationCase{-4'000, "00:00"}));

// A playback position and a duration, both in milliseconds, a jump in whole seconds (negative
// means back), and the position the jump must land on.
struct SeekCase {
    std::int64_t position;
    int seconds;
    std::int64_t duration;
    std::int64_t target;
};

// Cases by what they are about, not as bytes, in the test listings.
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.seconds << " s from " << c.position << " of " << c.duration << " ms"; }

class SeekTargetTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekTargetTest, KeptWithinTheVideo)
{
    const auto& c = GetParam();
    // The jump is converted to milliseconds and added to the position, and the sum must stay
    // within 0 … duration.
    EXPECT_EQ(_seekTarget(c.position, c.seconds, c.duration), c.target);
}

// Traces: 10 000 + 5 000 = 15 000, and 10 000 − 5 000 = 5 000. 1 000 + 5 000 = 6 000 is cut to the
// 3 000 duration, and 1 000 − 5 000 = −4 000 is raised to 0. 57 500 + 5 000 = 62 500 is cut to 60
// 000. With a duration of 0, every jump lands on 0.
INSTANTIATE_TEST_SUITE_P(Jumps, SeekTargetTest,
                         ::testing::Values(SeekCase{10'000, 5, 60'000, 15'000}, SeekCase{10'000, -5, 60'000, 5'000},
                                           // A video shorter than five seconds.
                                           SeekCase{1'000, 5, 3'000, 3'000}, SeekCase{1'000, -5, 3'000, 0},
                                           SeekCase{57'500, 5, 60'000, 60'000},
                                           // No duration reported.
                                           SeekCase{0, 5, 0, 0}));

// While playing, the answer is always Pause, even at the very end. While paused, a position at or
// past the duration (1 000 or 1 020 of 1 000) first goes back to zero and then plays. Any earlier
// position just plays.
TEST(VideoCommandsTest, PlayPauseRestartsAtTheEnd)
{
    EXPECT_EQ(_playPauseStep(true, 500, 1'000), PlayPauseStep::Pause);
    EXPECT_EQ(_playPauseStep(true, 1'000, 1'000), PlayPauseStep::Pause);
    EXPECT_EQ(_playPauseStep(false, 500, 1'000), PlayPauseStep::Play);
    EXPECT_EQ(_playPauseStep(false, 1'000, 1'000), PlayPauseStep::RestartAndPlay);
    EXPECT_EQ(_playPauseStep(false, 1'020, 1'000), PlayPauseStep::RestartAndPlay);
}

// The toggle keeps no memory of the level before muting: 0.4 mutes to 0.0, and unmuting gives 1.0,
// not 0.4. A NaN volume counts as muted, so toggling it also gives full volume.
TEST(VideoCommandsTest, MutingTwiceGivesFullVolume)
{
    EXPECT_EQ(_volumeAfterMuteToggle(0.4), 0.0);
    EXPECT_EQ(_volumeAfterMuteToggle(_volumeAfterMuteToggle(0.4)), 1.0);
    EXPECT_EQ(_volumeAfterMuteToggle(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_TRUE(isMuted(0.0));
    EXPECT_TRUE(isMuted(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(isMuted(0.01));
}

// The first field is the maximum and the second the value. With no duration the range is 1 and the
// value 0, whatever the position. Otherwise the value is the position clamped to 0 … duration: 7
// 000 of 5 000 gives 5 000, and −20 gives 0.
TEST(VideoCommandsTest, SliderRange)
{
    EXPECT_EQ(sliderRange(0, 0), (SliderRange{1, 0}));  // no duration: 0 … 1 at 0
    EXPECT_EQ(sliderRange(300, 0), (SliderRange{1, 0}));
    EXPECT_EQ(sliderRange(2'500, 5'000), (SliderRange{5'000, 2'500}));
    EXPECT_EQ(sliderRange(7'000, 5'000), (SliderRange{5'000, 5'000}));
    EXPECT_EQ(sliderRange(-20, 5'000), (SliderRange{5'000, 0}));
}

TEST(VideoCommandsTest, AspectRatioFallsBackToSixteenByNine)
{
    // Width over height: a 1080 × 1920 portrait video gives 0.5625. Any size with a zero or
    // negative side falls back.
    EXPECT_DOUBLE_EQ(displayAspectRatio(QSize(1080, 1920)), 1080.0 / 1920.0);
    EXPECT_DOUBLE_EQ(displayAspectRatio(QSize(0, 0)), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(displayAspectRatio(QSize(640, 0)), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(displayAspectRatio(QSize(-1, -1)), 16.0 / 9.0);
}

TEST(VideoCommandsTest, KeysOnKeyDownOnly)
{
    // The second argument marks an auto-repeated key event. Only a first press maps to a command,
    // and a key without a command gives nullopt.
    EXPECT_EQ(commandForKey(Qt::Key_Space, false), KeyCommand::TogglePlayPause);
    EXPECT_EQ(commandForKey(Qt::Key_Left, false), KeyCommand::SeekBack);
    EXPECT_EQ(commandForKey(Qt::Key_Right, false), KeyCommand::SeekForward);
    EXPECT_EQ(commandForKey(Qt::Key_M, false), KeyCommand::ToggleMute);
    EXPECT_EQ(commandForKey(Qt::Key_Right, true), std::nullopt) << "holding an arrow seeks once";
    EXPECT_EQ(commandForKey(Qt::Key_Escape, false), std::nullopt) << "Esc must reach the route";
}

} // namespace
