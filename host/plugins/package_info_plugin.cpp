/*
 * Reports fixed package facts. The name and identifier are literals, while the version and build
 * number are string macros that the build defines, so they change only when recompiling.
 */
#include "host/plugins/native_plugins.h"

#include <QCoreApplication>

namespace dovrin::host::plugins {
namespace {

class BuildPackageInfo final : public platform::PackageInfo {
public:
    platform::PackageInfoData info() const override
    {
        return {QStringLiteral("Dovrin"), QStringLiteral("com.quarnel.dovrin"), QStringLiteral(DOVRIN_VERSION),
                QStringLiteral(DOVRIN_BUILD_NUMBER)};
    }
};

} // namespace

std::shared_ptr<platform::PackageInfo> createPackageInfo() { return std::make_shared<BuildPackageInfo>(); }

} // namespace dovrin::host::plugins
