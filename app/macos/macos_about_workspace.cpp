/*
 * Builds the about workspace and fills the home window's version text and startup update result;
 * each coroutine checks that the window is still shown before it writes _state and calls rebuild.
 */
#include "macos/macos_home.h"

#include "app_engine.h"
#include "framework/still_shown.h"
#include "services/update_manager.h"

#include <QPointer>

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
    // Version "2.1" with build "45" gives "Version 2.1 (45)"; no package info, or an empty
    // version, gives the fixed "Version 1.0.0".
    _state._versionText = data && !data->version.isEmpty()
                              ? QStringLiteral("Version ") + data->version + QStringLiteral(" (") + data->buildNumber
                                    + QLatin1Char(')')
                              : QStringLiteral("Version 1.0.0");
    rebuild();
    co_return;
}

QCoro::Task<> MacOSHome::_checkStartupUpdates()
{
    if (!isStillShown(this))
        co_return;
    rebuild();
    // self turns null if the window is destroyed during the await, so both paths after it test
    // self before touching the window.
    QPointer<MacOSHome> self(this);
    std::optional<UpdateInfo> found;
    try {
        auto check = UpdateManager::checkForUpdatesAndShow(this);
        found = co_await check;
    } catch (const std::exception&) {
        // The last update found stays; the window only redraws.
        if (self && isStillShown(self))
            self->rebuild();
        co_return;
    }
    if (!self || !isStillShown(self))
        co_return;
    // An empty result replaces any update found earlier.
    self->_state._updateInfo = found;
    self->rebuild();
}

} // namespace dovrin
