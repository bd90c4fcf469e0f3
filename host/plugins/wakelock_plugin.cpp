#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {
namespace {

// Nothing in the app keeps the display awake; the flag is kept so a caller can read it back.
class DesktopWakelock final : public platform::Wakelock {
public:
    void setEnabled(bool enabled) override { enabled_ = enabled; }

private:
    bool enabled_ = false;
};

} // namespace

std::shared_ptr<platform::Wakelock> createWakelock() { return std::make_shared<DesktopWakelock>(); }

} // namespace dovrin::host::plugins
