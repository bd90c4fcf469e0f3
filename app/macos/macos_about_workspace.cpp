#include "macos/macos_home.h"

#include "app_engine.h"
#include "framework/still_shown.h"

namespace dovrin {

macos::WorkspaceView* MacOSHome::_buildAboutWorkspace(bool visible, bool docked)
{
    auto* workspace = new macos::EmptyWorkspace(this, MacOSWorkspaceSection::about);
    workspace->refresh(visible, docked);
    return workspace;
}

QCoro::Task<> MacOSHome::_loadVersionInfo()
{
    StillShown shown(this);
    auto* info = AppEngine::plugin<platform::PackageInfo>();
    const auto data = info ? std::optional<platform::PackageInfoData>(info->info()) : std::nullopt;
    if (!shown)
        co_return;
    _state._versionText = data && !data->version.isEmpty()
                              ? QStringLiteral("Version ") + data->version + QStringLiteral(" (") + data->buildNumber
                                    + QLatin1Char(')')
                              : QStringLiteral("Version 1.0.0");
    rebuild();
    co_return;
}

QCoro::Task<> MacOSHome::_checkStartupUpdates()
{
    // The update prompts are not part of the app yet; until then the check only rebuilds.
    if (isStillShown(this))
        rebuild();
    co_return;
}

} // namespace dovrin
