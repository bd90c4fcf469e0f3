#include "host/plugins/native_plugins.h"
#include "host/plugins/stream_gate.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QImage>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The players run away from the UI thread. Creating a player, handing it its file and
// above all releasing it wait on the media back end (its pipeline starting up, settling
// or shutting down), for tens to hundreds of milliseconds with a large file. Each
// player therefore lives on the players' thread, where its back end also delivers its
// events; the controller on the UI thread sends it requests, keeps the values it
// reports, and calls its callbacks on the UI thread.
//
// The frame sinks have a thread of their own: the back end's streaming thread hands
// each frame to its sink's thread and waits for it, so a sink on the thread that is
// busy shutting the pipeline down would stall that shutdown until a timeout.
//
// While a player opens, its pipeline links each stream it finds to the player's outputs
// on a streaming thread. A seek, a flush or a teardown issued meanwhile takes the same
// locks in the opposite order, and the two wait for each other for ever (setSource
// itself seeks: see stream_gate.h). A player therefore takes requests and is let go
// only once it has opened or failed; until then requests wait in order, and a player
// let go goes as soon as it has opened.

namespace dovrin::host::plugins {
namespace {

// Paints the player's frames itself instead of using a native video surface, so the
// screen can draw its overlays on top and clip the frame to rounded corners. The frames
// arrive as images converted and scaled on the frames' thread; painting one is a copy.
class FrameView final : public QWidget {
public:
    explicit FrameView(std::function<void(QSize)> onResized) : onResized_(std::move(onResized))
    {
        setObjectName(QStringLiteral("videoFrameView"));
        // Every frame fills the view: what lies below it need not be painted again.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setFrame(QImage image)
    {
        image_ = std::move(image);
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (onResized_)
            onResized_(size() * devicePixelRatioF());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (image_.isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        QSizeF size = QSizeF(image_.size()) / image_.devicePixelRatioF();
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        // Black only where the frame leaves bars: a fill of the whole view under every
        // frame would cost as much as the frame itself.
        const QRegion bars = QRegion(rect()) - QRegion(target.toAlignedRect());
        for (const QRect& bar : bars)
            painter.fillRect(bar, Qt::black);
        // Scaled for this size already, unless the view was resized meanwhile.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
    }

private:
    std::function<void(QSize)> onResized_;
    QImage image_;
};

class PlayerEngine;

// The players' thread and the frame sinks' thread, shared by the plug-in and every
// controller so that they outlive the last player.
class MediaThreads {
public:
    MediaThreads()
    {
        players_.setObjectName(QStringLiteral("video players"));
        frames_.setObjectName(QStringLiteral("video frames"));
        players_.start();
        frames_.start();
        playersContext_ = new QObject;
        playersContext_->moveToThread(&players_);
        framesContext_ = new QObject;
        framesContext_->moveToThread(&frames_);
        QObject::connect(&frames_, &QThread::finished, framesContext_, &QObject::deleteLater);
    }
    ~MediaThreads()
    {
        // Posted after everything else, so the players still waiting to be released go
        // first; their sinks go when the frames' thread finishes.
        QMetaObject::invokeMethod(playersContext_, [this] { quitOnceReleased(); }, Qt::QueuedConnection);
        players_.wait();
        frames_.quit();
        frames_.wait();
    }
    MediaThreads(const MediaThreads&) = delete;
    MediaThreads& operator=(const MediaThreads&) = delete;

    // Runs job on the players' thread, after every job posted before it.
    void onPlayers(std::function<void()> job)
    {
        QMetaObject::invokeMethod(playersContext_, std::move(job), Qt::QueuedConnection);
    }
    QThread* framesThread() { return &frames_; }
    // Runs job on the frames' thread.
    void onFrames(std::function<void()> job)
    {
        QMetaObject::invokeMethod(framesContext_, std::move(job), Qt::QueuedConnection);
    }
    // On the players' thread: releases the engine now if it has opened or failed,
    // otherwise as soon as it has (or, past a limit, regardless).
    void letGo(std::unique_ptr<PlayerEngine> engine);

private:
    // On the players' thread.
    void quitOnceReleased()
    {
        if (opening_ > 0) {
            QTimer::singleShot(10, playersContext_, [this] { quitOnceReleased(); });
            return;
        }
        playersContext_->deleteLater();
        players_.quit();
    }

    QThread players_;
    QThread frames_;
    QObject* playersContext_ = nullptr;
    QObject* framesContext_ = nullptr;
    int opening_ = 0;  // players let go while opening, not yet released
};

// The way from the player's threads to its controller on the UI thread. Closed by the
// controller when it goes: nothing posted afterwards reaches it, and what was posted
// before goes with its receiver.
class Inbox {
public:
    explicit Inbox(QObject* receiver) : receiver_(receiver) {}

    void post(std::function<void()> job)
    {
        QMutexLocker lock(&mutex_);
        if (receiver_)
            QMetaObject::invokeMethod(receiver_, std::move(job), Qt::QueuedConnection);
    }
    void close()
    {
        QMutexLocker lock(&mutex_);
        receiver_ = nullptr;
    }

    // Frames, from the sink to the view. The sink's handler only keeps the newest frame
    // (the streaming thread waits for it); converting it to an image for the view's size
    // runs after it on the frames' thread, and one image is on its way to the UI thread
    // at a time, so a busy UI loop never has a queue of frames behind it.

    // On the frames' thread, from the sink. True when a conversion is to be scheduled.
    bool putFrame(const QVideoFrame& frame)
    {
        QMutexLocker lock(&mutex_);
        frame_ = frame;
        if (converting_ || !receiver_)
            return false;
        converting_ = true;
        return true;
    }
    // On the frames' thread: the newest frame as an image for the view, and the
    // frame's own size.
    std::pair<QImage, QSize> convertFrame()
    {
        QVideoFrame frame;
        QSize target;
        {
            QMutexLocker lock(&mutex_);
            frame = std::exchange(frame_, QVideoFrame());
            target = targetSize_;
        }
        QImage image = frame.isValid() ? frame.toImage() : QImage();
        if (!image.isNull() && target.isValid() && !target.isEmpty() && image.size() != target)
            image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return {std::move(image), frame.size()};
    }
    // On the UI thread, once an image was shown: true when a newer frame came meanwhile
    // and is to be converted; otherwise the next frame starts the next conversion.
    bool frameShown()
    {
        QMutexLocker lock(&mutex_);
        converting_ = frame_.isValid() && receiver_;
        return converting_;
    }
    void setTargetSize(QSize size)
    {
        QMutexLocker lock(&mutex_);
        targetSize_ = size;
    }

private:
    QMutex mutex_;
    QObject* receiver_;
    QVideoFrame frame_;
    QSize targetSize_;
    bool converting_ = false;
};

// What the player reports, taken on the players' thread.
struct Snapshot {
    std::uint64_t handled = 0;  // the last request it had carried out
    QMediaPlayer::MediaStatus status = QMediaPlayer::NoMedia;
    bool playing = false;
    std::int64_t positionMs = 0;
    std::int64_t durationMs = 0;
    QSize resolution;
};

class MultimediaVideoController;

// One player with its sound output and frame sink; lives on the players' thread.
class PlayerEngine {
public:
    PlayerEngine(const QString& absolutePath, QThread* framesThread, std::shared_ptr<Inbox> inbox,
                 MultimediaVideoController* controller);
    ~PlayerEngine()
    {
        player_.disconnect();
        // No stop() first: it waits for the pipeline to settle; the release below is
        // quick while the sink answers from its own thread.
        player_.setVideoSink(nullptr);
        QObject::disconnect(sink_, nullptr, nullptr, nullptr);
        sink_->deleteLater();
    }

    std::uint64_t handled = 0;
    bool busy = false;
    QMediaPlayer& player() { return player_; }
    QAudioOutput& audio() { return audio_; }
    // Sends what the player reports now to the controller.
    void report();

    // Carries out request `id` now, or once the player has opened or failed.
    void carryOut(std::uint64_t id, std::function<void(PlayerEngine&)> job)
    {
        if (holding_) {
            held_.emplace_back(id, std::move(job));
            return;
        }
        run(id, job);
    }
    bool hasOpened() const { return opened_; }
    // Called once, on the players' thread, from within the back end's own signal.
    void whenOpened(std::function<void()> callback) { onOpened_ = std::move(callback); }

private:
    void run(std::uint64_t id, const std::function<void(PlayerEngine&)>& job)
    {
        handled = id;
        // What the player says halfway through a request is not an answer to it.
        busy = true;
        job(*this);
        busy = false;
        report();
    }
    // The pipeline has stopped linking streams once the player has opened or failed.
    void checkOpened()
    {
        const QMediaPlayer::MediaStatus status = player_.mediaStatus();
        if (opened_ || (!failed_ && (status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia)))
            return;
        opened_ = true;
        // Not from within the back end's own signal.
        QMetaObject::invokeMethod(
            &player_,
            [this] {
                holding_ = false;
                for (auto& [id, job] : std::exchange(held_, {}))
                    run(id, job);
            },
            Qt::QueuedConnection);
        if (onOpened_)
            std::exchange(onOpened_, {})();
    }

    std::vector<std::pair<std::uint64_t, std::function<void(PlayerEngine&)>>> held_;
    std::function<void()> onOpened_;
    bool holding_ = true;
    bool opened_ = false;
    bool failed_ = false;
    std::shared_ptr<Inbox> inbox_;
    MultimediaVideoController* controller_;  // dereferenced only on the UI thread
    QVideoSink* sink_;
    QAudioOutput audio_;
    QMediaPlayer player_;
};

// Holds the engine on the players' thread; only that thread touches it.
struct EngineSlot {
    std::unique_ptr<PlayerEngine> engine;
};

class MultimediaVideoController final : public platform::VideoController {
public:
    MultimediaVideoController(const QString& absolutePath, std::shared_ptr<MediaThreads> threads)
        : threads_(std::move(threads)), inbox_(std::make_shared<Inbox>(&receiver_)),
          slot_(std::make_shared<EngineSlot>())
    {
        view_ = new FrameView([inbox = inbox_](QSize size) { inbox->setTargetSize(size); });
        threads_->onPlayers([slot = slot_, absolutePath, frames = threads_->framesThread(), inbox = inbox_, self = this] {
            slot->engine = std::make_unique<PlayerEngine>(absolutePath, frames, inbox, self);
        });
    }

    ~MultimediaVideoController() override
    {
        inbox_->close();
        // Released on the players' thread; the UI thread does not wait for it.
        threads_->onPlayers([slot = slot_, threads = threads_.get()] { threads->letGo(std::move(slot->engine)); });
        // Once reparented, the view belongs to its new parent.
        if (view_ && !view_->parent())
            delete view_.data();
    }

    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    QWidget* view() override { return view_.data(); }

    void play() override
    {
        completed_ = false;
        request([](PlayerEngine& e) { e.player().play(); });
        setPlaying(true);
    }
    void pause() override
    {
        request([](PlayerEngine& e) { e.player().pause(); });
        setPlaying(false);
    }
    void seek(std::int64_t positionMs) override
    {
        if (positionMs < 0)
            positionMs = 0;
        if (completed_ && positionMs < durationMs_)
            completed_ = false;
        request([positionMs](PlayerEngine& e) { e.player().setPosition(positionMs); });
        // As the player itself answers right after a seek: the position asked for. A
        // paused player reports no positions of its own, so this is what shows until
        // it plays.
        setPosition(positionMs);
    }
    void setVolume(double volume) override
    {
        // Anything that is not a number between 0 and 1 is taken as silence or full volume.
        if (!(volume > 0))
            volume = 0;
        const float v = float(std::min(volume, 1.0));
        request([v](PlayerEngine& e) { e.audio().setVolume(v); });
    }
    bool isPlaying() const override { return playing_; }
    bool isReady() const override { return ready_; }
    std::int64_t positionMs() const override { return positionMs_; }
    std::int64_t durationMs() const override { return durationMs_; }
    QSize videoSize() const override
    {
        if (resolution_.isValid() && !resolution_.isEmpty())
            return resolution_;
        return frameSize_;
    }

    // From the players' thread (through the inbox), on the UI thread.
    void apply(const Snapshot& s)
    {
        durationMs_ = s.durationMs;
        if (s.resolution.isValid())
            resolution_ = s.resolution;
        // Values from before the last request are stale: the request changed them.
        const bool current = s.handled == requested_;
        if (current) {
            setPosition(s.positionMs);
            setPlaying(s.playing);
        }
        if (s.status != status_) {
            status_ = s.status;
            onStatus(s.status);
        }
    }
    void applyPosition(std::uint64_t handled, std::int64_t ms)
    {
        if (handled != requested_)
            return;
        setPosition(ms);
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
    // On the frames' thread: converts the newest frame and hands it to the controller.
    static void convert(std::shared_ptr<Inbox> inbox, MultimediaVideoController* controller)
    {
        auto [image, frameSize] = inbox->convertFrame();
        inbox->post([controller, image = std::move(image), frameSize] { controller->showFrame(image, frameSize); });
    }
    void showFrame(const QImage& image, QSize frameSize)
    {
        if (frameSize.isValid())
            frameSize_ = frameSize;
        // The view may be reparented and deleted by its new parent before the controller
        // goes; frames reach it only while it exists.
        if (view_ && !image.isNull())
            view_->setFrame(image);
        if (inbox_->frameShown())
            threads_->onFrames([inbox = inbox_, self = this] { convert(inbox, self); });
    }

private:
    void request(std::function<void(PlayerEngine&)> job)
    {
        const std::uint64_t id = ++requested_;
        threads_->onPlayers([slot = slot_, id, job = std::move(job)]() mutable {
            if (slot->engine)
                slot->engine->carryOut(id, std::move(job));
        });
    }

    // Every change of the position is told, whoever made it: the request, the player
    // playing on, or its answer to a request.
    void setPosition(std::int64_t ms)
    {
        if (ms == positionMs_)
            return;
        positionMs_ = ms;
        if (callbacks_.onPosition)
            callbacks_.onPosition(ms);
    }

    void setPlaying(bool playing)
    {
        playing_ = playing;
        if (playing == reportedPlaying_)
            return;
        reportedPlaying_ = playing;
        if (callbacks_.onPlayingChanged)
            callbacks_.onPlayingChanged(playing);
    }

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
            reportError(QStringLiteral("The video cannot be played"));
            break;
        default:
            break;
        }
    }

    QPointer<FrameView> view_;
    std::shared_ptr<MediaThreads> threads_;
    // Receives what the inbox delivers; goes with the controller.
    QObject receiver_;
    std::shared_ptr<Inbox> inbox_;
    std::shared_ptr<EngineSlot> slot_;
    Callbacks callbacks_;
    std::uint64_t requested_ = 0;
    QMediaPlayer::MediaStatus status_ = QMediaPlayer::NoMedia;
    bool ready_ = false;
    bool failed_ = false;
    bool completed_ = false;
    bool playing_ = false;
    bool reportedPlaying_ = false;
    std::int64_t positionMs_ = 0;
    std::int64_t durationMs_ = 0;
    QSize resolution_;
    QSize frameSize_;
};

PlayerEngine::PlayerEngine(const QString& absolutePath, QThread* framesThread, std::shared_ptr<Inbox> inbox,
                           MultimediaVideoController* controller)
    : inbox_(std::move(inbox)), controller_(controller), sink_(new QVideoSink)
{
    player_.setAudioOutput(&audio_);

    // Runs on the frames' thread; the conversion follows once the handler has returned.
    QObject::connect(
        sink_, &QVideoSink::videoFrameChanged, sink_,
        [inbox = inbox_, controller, sink = sink_](const QVideoFrame& frame) {
            if (inbox->putFrame(frame))
                QMetaObject::invokeMethod(
                    sink, [inbox, controller] { MultimediaVideoController::convert(inbox, controller); },
                    Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    sink_->moveToThread(framesThread);
    player_.setVideoSink(sink_);

    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, [this] {
        report();
        checkOpened();
    });
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, [this] { report(); });
    QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, [this] { report(); });
    QObject::connect(&player_, &QMediaPlayer::metaDataChanged, &player_, [this] { report(); });
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 ms) {
        if (busy)
            return;
        inbox_->post([c = controller_, handled = handled, ms] { c->applyPosition(handled, ms); });
    });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, [this](QMediaPlayer::Error, const QString& text) {
        const QString error = text.isEmpty() ? QStringLiteral("The video cannot be played") : text;
        inbox_->post([c = controller_, error] { c->reportError(error); });
        failed_ = true;
        checkOpened();
    });

    const QUrl source = QUrl::fromLocalFile(absolutePath);
    withStreamsHeldBack([&] { player_.setSource(source); });
}

void MediaThreads::letGo(std::unique_ptr<PlayerEngine> engine)
{
    if (!engine || engine->hasOpened())
        return;
    // Kept until it has opened; a pipeline that never gets there goes after a while,
    // since no stream of its is being linked by then.
    constexpr int kOpeningLimitMs = 5000;
    ++opening_;
    PlayerEngine* opening = engine.release();
    QPointer<QMediaPlayer> alive(&opening->player());
    auto release = [this, opening, alive] {
        if (!alive)
            return;
        delete opening;
        --opening_;
    };
    opening->whenOpened([this, release] { QMetaObject::invokeMethod(playersContext_, release, Qt::QueuedConnection); });
    QTimer::singleShot(kOpeningLimitMs, playersContext_, release);
}

void PlayerEngine::report()
{
    if (busy)
        return;
    Snapshot s;
    s.handled = handled;
    s.status = player_.mediaStatus();
    s.playing = player_.playbackState() == QMediaPlayer::PlayingState;
    s.positionMs = player_.position();
    s.durationMs = player_.duration();
    s.resolution = player_.metaData().value(QMediaMetaData::Resolution).toSize();
    if (s.status == QMediaPlayer::InvalidMedia && !player_.errorString().isEmpty()) {
        inbox_->post([c = controller_, error = player_.errorString()] { c->reportError(error); });
    }
    inbox_->post([c = controller_, s] { c->apply(s); });
}

class MultimediaVideoPlayer final : public platform::VideoPlayer {
public:
    std::unique_ptr<platform::VideoController> open(const QString& filePath) override
    {
        const QFileInfo file(filePath);
        if (!file.isFile() || !file.isReadable())
            return nullptr;
        return std::make_unique<MultimediaVideoController>(file.absoluteFilePath(), threads_);
    }

private:
    // Started with the plug-in, so that the first video's open does not wait for them.
    std::shared_ptr<MediaThreads> threads_ = std::make_shared<MediaThreads>();
};

} // namespace

std::shared_ptr<platform::VideoPlayer> createVideoPlayer() { return std::make_shared<MultimediaVideoPlayer>(); }

} // namespace dovrin::host::plugins
