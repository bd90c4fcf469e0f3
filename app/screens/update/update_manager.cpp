/*
 * Decides, after an update check, which update dialog to push onto the root navigation stack above
 * a caller widget, and builds the dialog options and the up-to-date card. Start-up checks go
 * through checkForUpdatesAndShow, which consults the stored skipped version and will not add a
 * second UpdateDialog when one is already on the stack. Manual checks go through
 * forceCheckForUpdates, which shows a spinner that cannot be dismissed and closes it before
 * showing the result. Each check awaits the network, so the caller is held in a QPointer and
 * checked again for being mounted after every suspension before anything is shown.
 */
#include "screens/update/update_manager.h"

#include "framework/app_engine.h"
#include "framework/navigator.h"
#include "framework/still_shown.h"
#include "screens/update/update_dialog.h"
#include "services/preferences_access.h"
#include "ui_kit/buttons.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/spinner.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/service_error.h"
#include "utils/theme.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace dovrin {

namespace {

// Title and name are the same text, and a height of 0 leaves the height open. A dismissible dialog
// closes on a barrier tap; otherwise only an answer closes it. The barrier is barrierBase at the
// given opacity, for example 0.26 for the optional dialog.
DialogOptions dialogOptions(bool dismissible, double barrierOpacity, int maxWidth, const QString& name)
{
    DialogOptions o = ui_kit::dialogOptions(name, name, QSize(maxWidth, 0),
                                            dismissible ? ui_kit::Dismiss::byBarrier : ui_kit::Dismiss::byAnswerOnly);
    o.barrierColor = withOpacity(UpdateManager::barrierBase, barrierOpacity);
    return o;
}

// Shows `dialog` as a dialog route whose leaving the dialog itself guards.
Route* showUpdateDialogRoute(QWidget* context, UpdateDialog* dialog, const DialogOptions& options)
{
    // Only a route that was actually pushed is guarded. On a null route the null goes back to the
    // caller, so the optional dialog's skip action then finds no route to close.
    Route* route = showDialog(context, dialog, options, nullptr);
    if (route)
        dialog->guardRoute(route);
    return route;
}

// The card is the whole dialog content, and its OK button closes whichever dialog holds it.
QWidget* buildUpToDateCard()
{
    auto* card = new ui_kit::RoundedBox(Qt::white, ui_kit::style::border, 20);
    card->setObjectName(QStringLiteral("UpToDateCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(12);

    auto* tile = new ui_kit::RoundedBox(ui_kit::style::successTile, QColor(), 16);
    tile->setFixedSize(60, 60);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new ui_kit::IconView(ui_kit::Icon::checkCircle, ui_kit::style::success, 32), 0, Qt::AlignCenter);
    column->addWidget(tile, 0, Qt::AlignHCenter);

    for (QLabel* l : {ui_kit::wrappedLabel(QStringLiteral("You're Up to Date"), 19, QFont::Bold, ui_kit::style::text),
                      ui_kit::wrappedLabel(QStringLiteral("Dovrin is currently running the latest version available from "
                                                          "the update server."),
                                           13, QFont::Normal, ui_kit::style::muted)}) {
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    column->addSpacing(8);

    auto* ok = ui_kit::makeButton(QStringLiteral("OK"), ui_kit::ButtonLook::largeFilled);
    // The card is the connection context, so the lambda goes away with the card.
    QObject::connect(ok, &QPushButton::clicked, card, [card] { Navigator::closeDialogOf(card); });
    column->addWidget(ok);
    return card;
}

// Two start-up checks can be under way at once: the splash's, while the page replacing it
// comes in, and that page's own after its first frame. The one answering second finds the
// update already offered.
bool updateOffered(QWidget* context)
{
    Navigator* nav = Navigator::rootOf(context);
    if (!nav)
        return false;
    // Any dialog whose content is an UpdateDialog counts, optional or forced; the spinner and the
    // up-to-date card do not.
    for (Route* r : nav->routeStack())
        if (r->isDialog() && qobject_cast<UpdateDialog*>(r->content()))
            return true;
    return false;
}

Route* showLoadingDialog(QWidget* context)
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("UpdateCheckSpinner"));
    holder->setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui_kit::ProgressSpinner(ui_kit::style::accent, 40, 4), 0, Qt::AlignCenter);
    // Not dismissible and with no width limit (0), so it stays until forceCheckForUpdates closes
    // it.
    return showDialog(context, holder,
                      dialogOptions(false, UpdateManager::loadingBarrierOpacity, 0, QStringLiteral("Checking for Updates")),
                      nullptr);
}

} // namespace

QCoro::Task<std::optional<UpdateInfo>> UpdateManager::checkForUpdatesAndShow(QWidget* context)
{
    // The caller may be destroyed during the awaits; the QPointer then turns null instead of
    // dangling.
    QPointer<QWidget> caller(context);
    std::optional<UpdateInfo> info = co_await UpdateService::checkForUpdates();
    if (!info)
        co_return std::nullopt;
    // The update is still returned when nothing is shown, so callers can tell "no update"
    // (nullopt) from "not offered here".
    if (!isMountedInPageTree(caller) || updateOffered(caller))
        co_return info;
    if (info->isForced) {
        _showForceUpdateScreen(caller, *info);
    } else {
        // This is a second suspension, so the mount and already-offered checks are repeated before
        // showing the dialog.
        const bool offer = co_await _shouldShowOptionalUpdate(info->latestVersion);
        if (offer && isMountedInPageTree(caller) && !updateOffered(caller))
            _showOptionalUpdateDialog(caller, *info);
    }
    co_return info;
}

QCoro::Task<> UpdateManager::forceCheckForUpdates(QWidget* context)
{
    QPointer<QWidget> caller(context);
    // Held in a QPointer so that a spinner route already destroyed during the check is not
    // touched.
    QPointer<Route> loading = showLoadingDialog(context);
    std::optional<UpdateInfo> info = co_await UpdateService::checkForUpdates();
    // The spinner cannot be dismissed, so it goes even when the caller has gone;
    // left behind it would block the window for good.
    if (loading)
        loading->close();
    // A result dialog needs a mounted caller; if the caller is gone, the result is dropped.
    if (!isMountedInPageTree(caller))
        co_return;
    if (!info)
        _showNoUpdatesDialog(caller);
    else if (info->isForced)
        _showForceUpdateScreen(caller, *info);
    else
        _showOptionalUpdateDialog(caller, *info);
}

void UpdateManager::showUpdateDialog(QWidget* context, const UpdateInfo& info)
{
    if (info.isForced)
        _showForceUpdateScreen(context, info);
    else
        _showOptionalUpdateDialog(context, info);
}

// The skipped version is compared as exact text, so "1.2" and "1.2.0" count as different versions.
// The time is written only when an offer follows.
QCoro::Task<bool> UpdateManager::_shouldShowOptionalUpdate(QString latestVersion)
{
    platform::Preferences& prefs = preferences();
    const std::optional<QString> skipped = prefs.getString(QString::fromLatin1(skipVersionKey));
    if (skipped && *skipped == latestVersion)
        co_return false;
    // A failing store raises ServiceError here, ending the start-up check before any dialog is
    // shown.
    ensureStored(prefs.setInt(QString::fromLatin1(lastUpdateCheckKey), QDateTime::currentMSecsSinceEpoch()));
    co_return true;
}

QCoro::Task<> UpdateManager::_markVersionAsSkipped(QString version)
{
    ensureStored(preferences().setString(QString::fromLatin1(skipVersionKey), version));
    co_return;
}

void UpdateManager::_showOptionalUpdateDialog(QWidget* context, const UpdateInfo& info)
{
    // The skip action closes the route the dialog is shown in, known once it is pushed.
    auto route = std::make_shared<QPointer<Route>>();
    // Copied so the lambda keeps no reference to info, which may be gone by the time skip is
    // pressed.
    const QString version = info.latestVersion;
    auto* dialog = new UpdateDialog(info, [route, version] {
        _markVersionAsSkipped(version);  // not awaited: the dialog closes at once
        if (Route* r = route->data())
            r->close();
    });
    *route = showUpdateDialogRoute(context, dialog,
                                   dialogOptions(true, optionalBarrierOpacity, 480, QStringLiteral("Update Available")));
}

void UpdateManager::_showForceUpdateScreen(QWidget* context, const UpdateInfo& info)
{
    // showUpdateDialog reaches this without its own mount check, so the check is made here.
    if (!isMountedInPageTree(context))
        return;
    showUpdateDialogRoute(context, new UpdateDialog(info),
                          dialogOptions(false, forcedBarrierOpacity, 480, QStringLiteral("Update Required")));
}

void UpdateManager::_showNoUpdatesDialog(QWidget* context)
{
    // Dismissible by the barrier, and narrower (380) than the update dialogs (480).
    showDialog(context, buildUpToDateCard(),
               dialogOptions(true, upToDateBarrierOpacity, 380, QStringLiteral("Up to Date")), nullptr);
}

} // namespace dovrin
