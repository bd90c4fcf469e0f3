#pragma once
// The chat viewer's audio: plays an audio bubble's file through the one audio player, which
// every viewer shares (the last one to play owns it), with the notice that offers to stop it.

#include "components/chat_viewer/viewer_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace dovrin {
namespace platform {
class AudioPlayer;
}

namespace chat_viewer {

class ViewerAudio {
public:
    explicit ViewerAudio(ViewerHost& host);
    ViewerAudio(const ViewerAudio&) = delete;
    ViewerAudio& operator=(const ViewerAudio&) = delete;

    bool isPlaying() const { return _isPlaying; }
    const std::optional<QString>& currentAudioPath() const { return _currentAudioPath; }

    QCoro::Task<> _playAudio(QString path);
    QCoro::Task<> _stopAudio();
    // Another chat is shown: what played stops, without a notice.
    void stopForNewChat();
    // The viewer ends: the player stops and is let go when this one owns it.
    void release();

private:
    bool ownsAudio() const;
    void claimAudio();
    void setAudioIdle();
    void onAudioCompleted();
    void onAudioFailed(const QString& error);
    void hideAudioNotice();
    void showPlayingNotice();

    ViewerHost& host_;
    platform::AudioPlayer* _audioPlayer = nullptr;
    bool _isPlaying = false;
    std::optional<QString> _currentAudioPath;
    QPointer<QWidget> audioNotice_;
};

} // namespace chat_viewer
} // namespace dovrin
