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
        static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                         QStringLiteral("geo"), QStringLiteral("maps")};
        return schemes.contains(url.scheme().toLower());
    }
    bool launch(const QUrl& url) override { return canLaunch(url) && QDesktopServices::openUrl(url); }
};

} // namespace

std::shared_ptr<platform::UrlLauncher> createUrlLauncher() { return std::make_shared<DesktopUrlLauncher>(); }

} // namespace dovrin::host::plugins
