/*
 * Ad hooks reduced to their underlying work: sharing one file through the ShareSheet plugin, or
 * running the given action.
 */
#include "utils/ad_helper.h"

#include "framework/app_engine.h"

namespace dovrin {

void AdHelper::showDownloadAdAndShare(const QString& path)
{
    // Without a ShareSheet plugin the call does nothing.
    if (auto* sheet = AppEngine::plugin<platform::ShareSheet>())
        sheet->shareFiles(QStringList{path});
}

void AdHelper::showInterstitialThen(const std::function<void()>& action)
{
    if (action)
        action();
}

} // namespace dovrin
