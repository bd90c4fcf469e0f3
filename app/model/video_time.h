#pragma once
// The video player's arithmetic, without the player or the widgets: time texts, the
// relative seek, play/pause at the end, mute, the slider's range and the keys.

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace dovrin::model {

inline constexpr const char* kFileNotFound = "Video file not found";
inline constexpr const char* kErrorLoadingPrefix = "Error loading video: ";
inline constexpr const char* kFailedToLoad = "Failed to load video";
inline constexpr int kJumpSeconds = 5;

// Whole minutes, not wrapped at the hour, and the seconds within the minute, each at
// least two digits: 75 min 3 s gives "75:03", 3 min 7.9 s gives "03:07". A negative
// duration reads 00:00.
QString _formatDuration(std::int64_t milliseconds);

// Position plus the jump, kept within 0 … duration.
std::int64_t _seekTarget(std::int64_t positionMs, int seconds, std::int64_t durationMs);

enum class PlayPauseStep { Pause, Play, RestartAndPlay };
// While playing: pause. Otherwise play, from 0 when the position has reached the end.
PlayPauseStep _playPauseStep(bool playing, std::int64_t positionMs, std::int64_t durationMs);

// Muted when there was sound, else full volume; an earlier volume is not remembered.
double _volumeAfterMuteToggle(double volume);
inline bool isMuted(double volume) { return !(volume > 0); }

// The position slider: 0 … duration in milliseconds (1 when the duration is below a
// millisecond), its value the position kept within 0 … duration.
struct SliderRange {
    int maximum = 1;
    int value = 0;
    bool operator==(const SliderRange&) const = default;
};
SliderRange sliderRange(std::int64_t positionMs, std::int64_t durationMs);

// The frame's width ÷ height, or 16 : 9 when that is not a positive number.
double displayAspectRatio(QSize videoSize);

enum class KeyCommand { TogglePlayPause, SeekBack, SeekForward, ToggleMute };
// Space, Left, Right and M on key-down; repeats and other keys travel on (Esc closes
// the viewer).
std::optional<KeyCommand> commandForKey(int key, bool autoRepeat);

} // namespace dovrin::model
