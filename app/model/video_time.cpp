/*
 * Stateless arithmetic for the video player: duration texts, seek and slider values kept within
 * 0…duration, the play/pause choice, mute toggling, the aspect ratio and the key mapping.
 */
#include "model/video_time.h"

#include <Qt>

#include <algorithm>
#include <limits>

namespace dovrin::model {
namespace {

// Pads to at least two digits without truncating: 7 gives "07", 125 gives "125".
QString twoDigits(std::int64_t v) { return QStringLiteral("%1").arg(qlonglong(v), 2, 10, QLatin1Char('0')); }

} // namespace

QString _formatDuration(std::int64_t milliseconds)
{
    // Integer division drops the fraction: 187900 ms becomes 187 s, which is 3 minutes and 7
    // seconds.
    const std::int64_t seconds = std::max<std::int64_t>(milliseconds, 0) / 1000;
    return twoDigits(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

std::int64_t _seekTarget(std::int64_t positionMs, int seconds, std::int64_t durationMs)
{
    // From 3000 ms a −5 s jump gives −2000, which becomes 0. From 58000 ms a +5 s jump with a
    // 60000 ms duration is capped at 60000.
    const std::int64_t target = positionMs + std::int64_t(seconds) * 1000;
    if (target < 0)
        return 0;
    return std::min(target, std::max<std::int64_t>(durationMs, 0));
}

PlayPauseStep _playPauseStep(bool playing, std::int64_t positionMs, std::int64_t durationMs)
{
    if (playing)
        return PlayPauseStep::Pause;
    // Zero or negative durations also restart: a position of 0 with a duration of 0 gives
    // RestartAndPlay.
    return positionMs >= durationMs ? PlayPauseStep::RestartAndPlay : PlayPauseStep::Play;
}

double _volumeAfterMuteToggle(double volume) { return volume > 0 ? 0.0 : 1.0; }

SliderRange sliderRange(std::int64_t positionMs, std::int64_t durationMs)
{
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    // Kept within int so the slider's values fit. A duration of 0 still gives a maximum of 1.
    const std::int64_t duration = std::clamp<std::int64_t>(durationMs, 0, intMax);
    SliderRange r;
    r.maximum = duration < 1 ? 1 : int(duration);
    r.value = int(std::clamp<std::int64_t>(positionMs, 0, duration));
    return r;
}

double displayAspectRatio(QSize videoSize)
{
    // An unknown size (-1 × -1) would otherwise read as square.
    if (videoSize.width() <= 0 || videoSize.height() <= 0)
        return 16.0 / 9.0;
    return double(videoSize.width()) / videoSize.height();
}

std::optional<KeyCommand> commandForKey(int key, bool autoRepeat)
{
    // Held keys are ignored, so a repeat neither toggles again nor seeks again.
    if (autoRepeat)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Space: return KeyCommand::TogglePlayPause;
    case Qt::Key_Left: return KeyCommand::SeekBack;
    case Qt::Key_Right: return KeyCommand::SeekForward;
    case Qt::Key_M: return KeyCommand::ToggleMute;
    default: return std::nullopt;
    }
}

} // namespace dovrin::model
