/*
 * FakeVideoPlayer::open makes a controller for each existing file and gives it a State shared with
 * the player. The controller marks that State as no longer alive when it is destroyed, so
 * current() and the queued ready step can tell a destroyed controller from a live one without
 * owning it. The calls list outlives the controller, so a test can still read what was asked after
 * the screen has dropped it. becomeReady, fail, setPosition, setPlaying and reachEnd stand for
 * platform events and fire the callbacks the code under test installed.
 */
#pragma once
// A video player that stands where the platform's is, for screens that drive one: it
// opens any existing file, becomes ready when told (or on the next loop turn), and
// records every request. Its position moves only when seeked or set by the test.

#include "platform/plugins.h"

#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace dovrin::testing {

class FakeVideoController final : public platform::VideoController {
public:
    struct State {
        bool alive = true;
        QStringList calls;  // "play", "pause", "seek:<ms>", "volume:<v>"
    };

    // The view starts with no parent. The screen may reparent it into its own widgets.
    FakeVideoController(std::shared_ptr<State> state, std::int64_t durationMs, QSize size)
        : state_(std::move(state)), duration_(durationMs), size_(size), view_(new QWidget)
    {
        view_->setObjectName(QStringLiteral("fakeVideoView"));
    }
    ~FakeVideoController() override
    {
        state_->alive = false;
        // The view is deleted here only if nothing reparented it. Once it has a parent, that
        // parent owns it, and the QPointer becomes null if the parent deleted it first.
        if (view_ && !view_->parent())
            delete view_.data();
    }

    // The whole callback set is replaced; events fired before this call reach no one.
    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    QWidget* view() override { return view_.data(); }
    void play() override
    {
        state_->calls << QStringLiteral("play");
        setPlaying(true);
    }
    void pause() override
    {
        state_->calls << QStringLiteral("pause");
        setPlaying(false);
    }
    void seek(std::int64_t positionMs) override
    {
        state_->calls << QStringLiteral("seek:%1").arg(positionMs);
        // Seeking goes through setPosition, so onPosition fires as well as the call being
        // recorded.
        setPosition(positionMs);
    }
    // Volume is only recorded; no state changes.
    void setVolume(double volume) override { state_->calls << QStringLiteral("volume:%1").arg(volume); }
    bool isPlaying() const override { return playing_; }
    bool isReady() const override { return ready_; }
    std::int64_t positionMs() const override { return position_; }
    std::int64_t durationMs() const override { return duration_; }
    QSize videoSize() const override { return size_; }

    // What the platform would report.
    void becomeReady()
    {
        ready_ = true;
        if (callbacks_.onReady)
            callbacks_.onReady();
    }
    void fail(const QString& error)
    {
        if (callbacks_.onError)
            callbacks_.onError(error);
    }
    void setPosition(std::int64_t ms)
    {
        position_ = ms;
        if (callbacks_.onPosition)
            callbacks_.onPosition(ms);
    }
    void setPlaying(bool playing)
    {
        // Callbacks fire only on a real change, so play() on a playing controller records "play"
        // but does not fire onPlayingChanged.
        if (playing == playing_)
            return;
        playing_ = playing;
        if (callbacks_.onPlayingChanged)
            callbacks_.onPlayingChanged(playing);
    }
    void reachEnd()
    {
        // The position jumps to the duration without firing onPosition. Then
        // onPlayingChanged(false) fires only if the controller was playing, and onCompleted
        // follows.
        position_ = duration_;
        setPlaying(false);
        if (callbacks_.onCompleted)
            callbacks_.onCompleted();
    }

private:
    std::shared_ptr<State> state_;
    Callbacks callbacks_;
    bool ready_ = false;
    bool playing_ = false;
    std::int64_t position_ = 0;
    std::int64_t duration_;
    QSize size_;
    QPointer<QWidget> view_;
};

class FakeVideoPlayer final : public platform::VideoPlayer {
public:
    std::unique_ptr<platform::VideoController> open(const QString& filePath) override
    {
        opened << filePath;
        // A missing path or a folder gives nullptr but is still recorded in opened. In that case
        // state and last keep pointing at the previous controller.
        if (!QFileInfo(filePath).isFile())
            return nullptr;
        // Each open gets a fresh State, so an earlier controller keeps reporting into its own.
        state = std::make_shared<FakeVideoController::State>();
        auto controller = std::make_unique<FakeVideoController>(state, durationMs, videoSize);
        last = controller.get();
        if (readyOnNextTurn) {
            auto* c = controller.get();
            auto s = state;
            // The timer has no context object, so it fires even if the controller is gone; the
            // alive check keeps it from touching a controller destroyed before the loop turn.
            QTimer::singleShot(0, [c, s] {
                if (s->alive)
                    c->becomeReady();
            });
        }
        return controller;
    }

    // The controller made last, while it lives.
    FakeVideoController* current() const { return state && state->alive ? last : nullptr; }

    bool readyOnNextTurn = true;
    // The default duration is 12000 ms; it applies to controllers made after any change.
    std::int64_t durationMs = 12000;
    QSize videoSize{640, 360};
    QStringList opened;
    std::shared_ptr<FakeVideoController::State> state;
    FakeVideoController* last = nullptr;
};

} // namespace dovrin::testing
