// Placeholder until the real adapter lands.
#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {
namespace {

class NoShare final : public platform::ShareSheet {
public:
    void shareFiles(const QStringList&) override {}
};

} // namespace

std::shared_ptr<platform::ShareSheet> createShareSheet() { return std::make_shared<NoShare>(); }

} // namespace dovrin::host::plugins
