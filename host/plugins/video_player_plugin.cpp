#include "host/plugins/native_plugins.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <cmath>

namespace dovrin::host::plugins {
namespace {

// Paints the player's frames itself instead of using a native video surface, so the
// screen can draw its overlays on top and clip the frame to rounded corners.
class FrameView final : public QWidget {
public:
    FrameView() { setObjectName(QStringLiteral("videoFrameView")); }

    void setFrame(const QVideoFrame& frame)
    {
        frame_ = frame;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!frame_.isValid())
            return;
        QSize size = frame_.size();
        if (size.isEmpty())
            return;
        size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        QVideoFrame frame = frame_;
        frame.paint(&painter, target, {Qt::transparent, Qt::KeepAspectRatio});
    }

private:
    QVideoFrame frame_;
};

class MultimediaVideoController final : public platform::VideoController {
public:
    explicit MultimediaVideoController(const QString& absolutePath) : view_(new FrameView)
    {
        player_.setAudioOutput(&audio_);
        player_.setVideoSink(&sink_);
        // The view may be reparented and deleted by its new parent before the controller
        // goes, so the sink stays here and frames reach the view only while it exists.
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_, [this](const QVideoFrame& frame) {
            if (view_)
                view_->setFrame(frame);
        });

        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                         [this](QMediaPlayer::MediaStatus status) { onStatus(status); });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 ms) {
            if (callbacks_.onPosition)
                callbacks_.onPosition(ms);
        });
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, [this](QMediaPlayer::PlaybackState) {
            const bool playing = isPlaying();
            if (playing == reportedPlaying_)
                return;
            reportedPlaying_ = playing;
            if (callbacks_.onPlayingChanged)
                callbacks_.onPlayingChanged(playing);
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error, const QString& text) {
                             reportError(text.isEmpty() ? QStringLiteral("The video cannot be played") : text);
                         });

        player_.setSource(QUrl::fromLocalFile(absolutePath));
    }

    ~MultimediaVideoController() override
    {
        player_.disconnect();
        player_.stop();
        player_.setVideoSink(nullptr);
        // Once reparented, the view belongs to its new parent.
        if (view_ && !view_->parent())
            delete view_.data();
    }

    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    QWidget* view() override { return view_.data(); }

    void play() override
    {
        completed_ = false;
        player_.play();
    }
    void pause() override { player_.pause(); }
    void seek(std::int64_t positionMs) override
    {
        if (positionMs < 0)
            positionMs = 0;
        if (completed_ && positionMs < durationMs())
            completed_ = false;
        player_.setPosition(positionMs);
    }
    void setVolume(double volume) override
    {
        // Anything that is not a number between 0 and 1 is taken as silence or full volume.
        if (!(volume > 0))
            volume = 0;
        audio_.setVolume(float(std::min(volume, 1.0)));
    }
    bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    bool isReady() const override { return ready_; }
    std::int64_t positionMs() const override { return player_.position(); }
    std::int64_t durationMs() const override { return player_.duration(); }
    QSize videoSize() const override
    {
        const QSize fromFile = player_.metaData().value(QMediaMetaData::Resolution).toSize();
        if (fromFile.isValid() && !fromFile.isEmpty())
            return fromFile;
        return sink_.videoSize();
    }

private:
    void onStatus(QMediaPlayer::MediaStatus status)
    {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            if (!ready_ && !failed_) {
                ready_ = true;
                if (callbacks_.onReady)
                    callbacks_.onReady();
            }
            break;
        case QMediaPlayer::EndOfMedia:
            if (!completed_) {
                completed_ = true;
                if (callbacks_.onCompleted)
                    callbacks_.onCompleted();
            }
            break;
        case QMediaPlayer::InvalidMedia:
            reportError(player_.errorString().isEmpty() ? QStringLiteral("The video cannot be played")
                                                        : player_.errorString());
            break;
        default:
            break;
        }
    }

    void reportError(const QString& text)
    {
        // The back end often reports one failure twice (as an error and as invalid media).
        if (failed_)
            return;
        failed_ = true;
        if (callbacks_.onError)
            callbacks_.onError(text);
    }

    // Declared before the player, so they outlive it.
    QPointer<FrameView> view_;
    QVideoSink sink_;
    QAudioOutput audio_;
    QMediaPlayer player_;
    Callbacks callbacks_;
    bool ready_ = false;
    bool failed_ = false;
    bool completed_ = false;
    bool reportedPlaying_ = false;
};

class MultimediaVideoPlayer final : public platform::VideoPlayer {
public:
    std::unique_ptr<platform::VideoController> open(const QString& filePath) override
    {
        const QFileInfo file(filePath);
        if (!file.isFile() || !file.isReadable())
            return nullptr;
        return std::make_unique<MultimediaVideoController>(file.absoluteFilePath());
    }
};

} // namespace

std::shared_ptr<platform::VideoPlayer> createVideoPlayer() { return std::make_shared<MultimediaVideoPlayer>(); }

} // namespace dovrin::host::plugins
