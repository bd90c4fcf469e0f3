// Placeholder until the real adapter lands.
#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {
namespace {

class NoAudio final : public platform::AudioPlayer {
public:
    bool play(const QString&) override { return false; }
    void stop() override {}
    void release() override {}
    void setOnComplete(std::function<void()>) override {}
};

} // namespace

std::shared_ptr<platform::AudioPlayer> createAudioPlayer() { return std::make_shared<NoAudio>(); }

} // namespace dovrin::host::plugins
