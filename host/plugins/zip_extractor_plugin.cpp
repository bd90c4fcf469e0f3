// Placeholder until the real adapter lands.
#include "host/plugins/native_plugins.h"

namespace dovrin::host::plugins {
namespace {

class NoZip final : public platform::ZipExtractor {
public:
    platform::ZipResult extract(const QString&, const QString&, const EntryCallback&, const platform::ZipLimits&) override
    {
        return {false, QStringLiteral("not available"), 0};
    }
};

} // namespace

std::shared_ptr<platform::ZipExtractor> createZipExtractor() { return std::make_shared<NoZip>(); }

} // namespace dovrin::host::plugins
