#include "host/plugins/native_plugins.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace dovrin::host::plugins {
namespace {

class DesktopUrlLauncher final : public platform::UrlLauncher {
public:
    bool canLaunch(const QUrl& url) const override
    {
        if (!url.isValid() || url.scheme().isEmpty())
            return false;
        if (url.isLocalFile())
            return QFileInfo::exists(url.toLocalFile());
        const QString scheme = url.scheme().toLower();
        // Web and map links need a host; without one the browser has nothing to open.
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return !url.host().isEmpty();
        // Only what a desktop reliably has a handler for: nothing else is claimed as openable.
        return scheme == QLatin1String("mailto") && !url.path().isEmpty();
    }
    bool launch(const QUrl& url) override { return canLaunch(url) && QDesktopServices::openUrl(url); }
};

} // namespace

std::shared_ptr<platform::UrlLauncher> createUrlLauncher() { return std::make_shared<DesktopUrlLauncher>(); }

} // namespace dovrin::host::plugins
