// Placeholder until the real adapter lands.
#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {
namespace {

class NoVideo final : public platform::VideoPlayer {
public:
    std::unique_ptr<platform::VideoController> open(const QString&) override { return nullptr; }
};

} // namespace

std::shared_ptr<platform::VideoPlayer> createVideoPlayer() { return std::make_shared<NoVideo>(); }

} // namespace dovrin::host::plugins
