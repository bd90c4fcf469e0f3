#pragma once
// Which audio file the chat list shows as playing: its bubble's button shows it and
// ignores clicks meanwhile.

#include <QString>

#include <optional>

namespace dovrin::model {

class AudioState {
public:
    void set(bool playing, const std::optional<QString>& path)
    {
        playing_ = playing;
        path_ = path.value_or(QString());
    }
    bool isPlaying(const QString& path) const { return playing_ && path_ == path; }

private:
    bool playing_ = false;
    QString path_;
};

} // namespace dovrin::model
