/*
 * Turns the package plug-in's version and build number into the about screens' line, giving no
 * value whenever the plug-in is absent, its read throws, or it reports no version.
 */
#include "services/package_version.h"

#include "framework/app_engine.h"
#include "framework/log.h"

#include "platform/plugins.h"

namespace dovrin {

std::optional<QString> packageVersionText()
{
    auto* package = AppEngine::plugin<platform::PackageInfo>();
    if (!package)
        return std::nullopt;
    platform::PackageInfoData data;
    try {
        data = package->info();
    } catch (...) {
        qCInfo(lcUpdate) << "the package information cannot be read";
        return std::nullopt;
    }
    if (data.version.isEmpty())
        return std::nullopt;
    // An empty build number still prints its brackets, as in "Version 1.2.0 ()".
    return QStringLiteral("Version ") + data.version + QStringLiteral(" (") + data.buildNumber + QLatin1Char(')');
}

} // namespace dovrin
