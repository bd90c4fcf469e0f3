/*
 * Hands a URL to the registered UrlLauncher plugin, answering false for an invalid URL, no plugin,
 * a refused canLaunch check or a failed launch.
 */
#include "utils/url_opener.h"

#include "framework/app_engine.h"
#include "platform/plugins.h"

namespace dovrin {

bool openWithUrlOpener(const QUrl& url, UrlCheck check)
{
    if (!url.isValid())
        return false;
    auto* opener = AppEngine::plugin<platform::UrlLauncher>();
    if (!opener)
        return false;
    if (check == UrlCheck::AskFirst && !opener->canLaunch(url))
        return false;
    return opener->launch(url);
}

} // namespace dovrin
