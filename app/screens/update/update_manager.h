#pragma once
// When and how an update is offered: the optional dialog (dismissible, skippable for
// good), the forced dialog (not dismissible), and for a manual check a spinner followed
// by the result. All dialogs go on the application's root navigation stack above the
// caller; the caller counts as shown while it is mounted in the page tree.
//
//   auto info = co_await UpdateManager::checkForUpdatesAndShow(this);   // start-up
//   co_await UpdateManager::forceCheckForUpdates(this);                  // "Check for Updates"
//   UpdateManager::showUpdateDialog(this, info);                         // a known update
//
// The skipped version ("skip_version") and the time of the last optional offer
// ("last_update_check", ms since the epoch) live in the preferences store. A failing
// store ends an operation with ServiceError; nothing else here throws.

#include "services/update_service.h"
#include "ui_kit/style.h"

#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace dovrin {

class UpdateManager {
public:
    static constexpr const char* skipVersionKey = "skip_version";
    static constexpr const char* lastUpdateCheckKey = "last_update_check";

    // The barriers: the kit's barrier colour at these opacities.
    static inline const QColor barrierBase = ui_kit::style::barrier;
    static constexpr double optionalBarrierOpacity = 0.26;
    static constexpr double forcedBarrierOpacity = 0.32;
    static constexpr double loadingBarrierOpacity = 0.22;
    static constexpr double upToDateBarrierOpacity = 0.24;

    // The start-up check: the forced dialog for a forced update, the optional one unless
    // its version was skipped. Gives the update found either way.
    static QCoro::Task<std::optional<UpdateInfo>> checkForUpdatesAndShow(QWidget* context);
    // The manual check: spinner, then the up-to-date card, the forced or the optional
    // dialog. Offers even a skipped version. Ends once the result dialog is open.
    static QCoro::Task<> forceCheckForUpdates(QWidget* context);
    // Offers a known update without consulting the skipped version.
    static void showUpdateDialog(QWidget* context, const UpdateInfo& info);

    // False (writing nothing) for the skipped version; otherwise records the time of
    // this offer and gives true.
    static QCoro::Task<bool> _shouldShowOptionalUpdate(QString latestVersion);
    static QCoro::Task<> _markVersionAsSkipped(QString version);

    // These open their dialog and return at once.
    static void _showOptionalUpdateDialog(QWidget* context, const UpdateInfo& info);
    static void _showForceUpdateScreen(QWidget* context, const UpdateInfo& info);
    static void _showNoUpdatesDialog(QWidget* context);
};

} // namespace dovrin
