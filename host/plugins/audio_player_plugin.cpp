#include "host/plugins/native_plugins.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace dovrin::host::plugins {
namespace {

class MultimediaAudioPlayer final : public platform::AudioPlayer {
public:
    ~MultimediaAudioPlayer() override
    {
        player_.reset();
        output_.reset();
    }

    bool play(const QString& filePath) override
    {
        const QFileInfo file(filePath);
        if (!file.isFile() || !file.isReadable())
            return false;
        ensurePlayer();
        // A fresh source every time: a file replaced on disk is read anew, and every back end
        // starts it from its beginning.
        player_->stop();
        player_->setSource(QUrl());
        completed_ = false;
        failed_ = false;
        player_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
        player_->play();
        return true;
    }

    void stop() override
    {
        if (player_)
            player_->stop();
    }

    void release() override
    {
        if (!player_)
            return;
        player_->disconnect();
        player_->stop();
        if (inCallback_) {
            // Released from the completion callback: the player is still inside its signal.
            player_.release()->deleteLater();
            output_.release()->deleteLater();
            return;
        }
        // The player goes first: it still refers to its output.
        player_.reset();
        output_.reset();
    }

    void setOnComplete(std::function<void()> onComplete) override { onComplete_ = std::move(onComplete); }
    void setOnError(std::function<void(const QString&)> onError) override { onError_ = std::move(onError); }

private:
    void ensurePlayer()
    {
        if (player_)
            return;
        // Created on first use: the multimedia back end is slow to start and most chats play nothing.
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(),
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::InvalidMedia) {
                                 fail(player_->errorString());
                                 return;
                             }
                             if (status != QMediaPlayer::EndOfMedia || completed_ || failed_)
                                 return;
                             completed_ = true;
                             notify(onComplete_);
                         });
        QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                         [this](QMediaPlayer::Error, const QString& text) { fail(text); });
    }

    void fail(const QString& text)
    {
        // The back end tends to report one failure twice: as an error and as invalid media.
        if (failed_)
            return;
        failed_ = true;
        player_->stop();
        notify(onError_, text.isEmpty() ? QStringLiteral("The audio file cannot be played") : text);
    }

    template <typename Callback, typename... Args>
    void notify(Callback callback, const Args&... args)
    {
        // Run from a copy: the callback may replace itself or release the player.
        if (!callback)
            return;
        inCallback_ = true;
        callback(args...);
        inCallback_ = false;
    }

    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    std::function<void()> onComplete_;
    std::function<void(const QString&)> onError_;
    bool completed_ = false;
    bool failed_ = false;
    bool inCallback_ = false;
};

} // namespace

std::shared_ptr<platform::AudioPlayer> createAudioPlayer() { return std::make_shared<MultimediaAudioPlayer>(); }

} // namespace dovrin::host::plugins
