/*
 * Plays an audio bubble's file through the one platform audio player that all viewers share, and
 * records which viewer owns it in a function-local static. Playing claims the player: it resets
 * the previous owner's state and rebinds the completion and error callbacks to this viewer. Those
 * callbacks act only while the host widget lives and this viewer still owns the player. The
 * "Playing audio..." notice has a STOP button that runs the stop coroutine, which stops playback
 * and briefly shows "Audio stopped". release lets go of the player only when this viewer owns it.
 */
#include "components/chat_viewer/viewer_audio.h"

#include "framework/app_engine.h"
#include "framework/notices.h"
#include "framework/still_shown.h"
#include "platform/plugins.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <exception>
#include <stdexcept>

namespace dovrin::chat_viewer {
namespace {


// The viewer whose audio the one player plays; none once its widget is gone.
struct AudioOwner {
    // A QPointer, so it becomes null when the owning viewer's widget is destroyed; current() then
    // returns null instead of the stale audio pointer.
    QPointer<QWidget> host;
    ViewerAudio* audio = nullptr;

    ViewerAudio* current() const { return host ? audio : nullptr; }
};

AudioOwner& audioOwner()
{
    // One owner record shared by every viewer, created on first use.
    static AudioOwner owner;
    return owner;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

ViewerAudio::ViewerAudio(ViewerHost& host) : host_(host), _audioPlayer(AppEngine::plugin<platform::AudioPlayer>()) {}

// False when no player plugin was found, so each player call guarded by this is skipped.
bool ViewerAudio::ownsAudio() const { return _audioPlayer && audioOwner().current() == this; }

void ViewerAudio::claimAudio()
{
    AudioOwner& owner = audioOwner();
    // The previous owner only has its state reset and its view refreshed; the shared player itself
    // is stopped later in _playAudio, right after the claim.
    if (ViewerAudio* other = owner.current(); other && other != this)
        other->setAudioIdle();  // its file stops with the player
    owner = {host_.hostWidget(), this};
    QPointer<QWidget> self(host_.hostWidget());
    // The callbacks capture a QPointer to the host widget and check ownership again, so a callback
    // fired after this viewer lost the player or its widget does nothing.
    _audioPlayer->setOnComplete([self, this] {
        if (self && ownsAudio())
            onAudioCompleted();
    });
    _audioPlayer->setOnError([self, this](const QString& error) {
        if (self && ownsAudio())
            onAudioFailed(error);
    });
}

void ViewerAudio::release()
{
    hideAudioNotice();
    // Only the owner clears the callbacks and stops and releases the player, so a viewer that lost
    // ownership leaves the new owner's playback alone.
    if (ownsAudio()) {
        _audioPlayer->setOnComplete({});
        _audioPlayer->setOnError({});
        _audioPlayer->stop();
        _audioPlayer->release();
        audioOwner() = {};
    }
}

void ViewerAudio::stopForNewChat()
{
    if (ownsAudio())
        _audioPlayer->stop();
    hideAudioNotice();
    _isPlaying = false;
    _currentAudioPath.reset();
}

void ViewerAudio::setAudioIdle()
{
    _isPlaying = false;
    _currentAudioPath.reset();
    host_.refresh();
}

void ViewerAudio::onAudioCompleted()
{
    if (!isStillShown(host_.hostWidget()))
        return;
    Notices::hideCurrent(host_.hostWidget());
    setAudioIdle();
}

void ViewerAudio::onAudioFailed(const QString& error)
{
    hideAudioNotice();
    setAudioIdle();
    host_.showError(QStringLiteral("Cannot play audio: ") + error);
}

void ViewerAudio::hideAudioNotice()
{
    QWidget* host = host_.hostWidget();
    // Hides the current notice only when its content is the widget this object showed, so a notice
    // from another part stays up.
    if (audioNotice_ && Notices::current(host) && audioNotice_->parentWidget() == Notices::current(host))
        Notices::hideCurrent(host);
    audioNotice_ = nullptr;
}

void ViewerAudio::showPlayingNotice()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("audioPlayingNotice"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new ui_kit::IconView(ui_kit::Icon::volumeOn, Qt::white, 18, content));
    row->addWidget(ui_kit::makeLabel(QStringLiteral("Playing audio..."), dovrinFont(14), Qt::white, content), 1);
    auto* stop = new QPushButton(QStringLiteral("STOP"), content);
    stop->setObjectName(QStringLiteral("audioStop"));
    stop->setIcon(ui_kit::icons::icon(ui_kit::Icon::stop, Qt::white, 16));
    stop->setFlat(true);
    stop->setCursor(Qt::PointingHandCursor);
    stop->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: 600; border: none; padding: 2px 6px; }"));
    QPointer<QWidget> self(host_.hostWidget());
    // Connected with content as context, so the handler goes with the notice; audioNotice_ is
    // cleared first, and the returned task is dropped without being awaited.
    QObject::connect(stop, &QPushButton::clicked, content, [self, this] {
        if (!self)
            return;
        Notices::hideCurrent(self);
        audioNotice_ = nullptr;
        auto task = _stopAudio();
        Q_UNUSED(task);
    });
    row->addWidget(stop);
    NoticeOptions n;
    n.text = QStringLiteral("Playing audio...");
    n.content = content;
    n.background = ui_kit::style::accent;
    n.foreground = Qt::white;
    // Ten minutes; completion, failure or STOP normally hide the notice before then.
    n.durationMs = 600 * 1000;
    Notices::show(host_.hostWidget(), n);
    audioNotice_ = content;
}

QCoro::Task<> ViewerAudio::_playAudio(QString path)
{
    // A missing file or a host that went away during the check ends here without claiming the
    // player; fileIsThere has already told the user.
    if (!co_await fileIsThere(host_, path, QStringLiteral("Audio file not found")))
        co_return;
    try {
        if (!_audioPlayer)
            throw std::runtime_error("no audio player is available");
        claimAudio();
        // State is set and the view refreshed before play(), so a failed play reaches the catch,
        // where setAudioIdle puts the state back.
        _audioPlayer->stop();
        _isPlaying = true;
        _currentAudioPath = path;
        host_.refresh();
        if (!_audioPlayer->play(path))
            throw std::runtime_error("the file cannot be played");
        showPlayingNotice();
    } catch (const std::exception& e) {
        setAudioIdle();
        host_.showError(QStringLiteral("Cannot play audio: ") + errorText(e));
    }
}

QCoro::Task<> ViewerAudio::_stopAudio()
{
    try {
        if (ownsAudio())
            _audioPlayer->stop();
        // Playback stops even when the widget is gone, but state and the notice change only while
        // it is still shown.
        if (!isStillShown(host_.hostWidget()))
            co_return;
        setAudioIdle();
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new ui_kit::IconView(ui_kit::Icon::stop, Qt::white, 18, content));
        row->addWidget(ui_kit::makeLabel(QStringLiteral("Audio stopped"), dovrinFont(14), Qt::white, content), 1);
        NoticeOptions n;
        n.text = QStringLiteral("Audio stopped");
        n.content = content;
        n.background = ui_kit::style::stop;
        n.foreground = Qt::white;
        n.durationMs = 1000;
        Notices::show(host_.hostWidget(), n);
    } catch (const std::exception& e) {
        host_.showError(QStringLiteral("Cannot stop audio: ") + errorText(e));
    }
}

} // namespace dovrin::chat_viewer
