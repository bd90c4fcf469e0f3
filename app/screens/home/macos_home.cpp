/*
 * Hosts the home window: a sidebar, a divider, a scrim and one workspace for the current section,
 * arranged by `rebuild` from the window width and the user's sidebar choice. Resizes, section
 * switches, sidebar toggles, library changes and finished loads all end in `rebuild`. `rebuild`
 * refuses to run re-entrantly and creates a new workspace only when the section has changed. The
 * asynchronous tasks for chats, version, auth, updates, imports and incognito archives check
 * StillShown or a QPointer before touching the window again. The incognito folder is wiped when
 * the user leaves that section, when the app pauses, hides or detaches, and when the window is
 * destroyed.
 */
#include "screens/home/macos_home.h"

#include "framework/navigator.h"
#include "framework/notices.h"
#include "framework/still_shown.h"
#include "library/archive_checks.h"
#include "library/archive_import.h"
#include "library/incognito_reader.h"
#include "screens/home/macos_about_workspace.h"
#include "screens/home/macos_account.h"
#include "screens/home/macos_chats_workspace.h"
#include "screens/home/macos_import_dialog.h"
#include "screens/home/macos_incognito_workspace.h"
#include "screens/home/macos_sidebar.h"
#include "screens/home/macos_storage_workspace.h"
#include "screens/home/workspace_view.h"
#include "screens/update/update_manager.h"
#include "services/auth_service.h"
#include "services/package_version.h"
#include "ui_kit/buttons.h"
#include "ui_kit/clickable.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"

#include <QCoroFuture>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace dovrin {

// Gives the form "MacOSWorkspaceSection.value"; a value outside the four cases gives an empty
// string.
QString toString(MacOSWorkspaceSection section)
{
    switch (section) {
    case MacOSWorkspaceSection::chats:
        return QStringLiteral("MacOSWorkspaceSection.chats");
    case MacOSWorkspaceSection::incognito:
        return QStringLiteral("MacOSWorkspaceSection.incognito");
    case MacOSWorkspaceSection::storage:
        return QStringLiteral("MacOSWorkspaceSection.storage");
    case MacOSWorkspaceSection::about:
        return QStringLiteral("MacOSWorkspaceSection.about");
    }
    return {};
}

namespace home {

namespace {

// The dark veil under an overlaid sidebar; a click on it hides the sidebar.
class Scrim : public ui_kit::Clickable {
public:
    Scrim(QWidget* parent, std::function<void()> onTap) : ui_kit::Clickable(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("sidebarScrim"));
        // Clears any cursor set on the veil, so it shows the cursor it inherits.
        unsetCursor();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui_kit::style::shade(90));
    }
};

// Paints the one-pixel line that `rebuild` places between a docked sidebar and the workspace.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui_kit::style::shade(22));
    }
};

} // namespace

} // namespace home

MacOSHome::MacOSHome(QWidget* parent) : ui_kit::GradientBackground(parent)
{
    setObjectName(QStringLiteral("MacOSHome"));
    setFocusPolicy(Qt::StrongFocus);
    // The state shares this window's library object, so workspaces that read `state_.library_` see
    // the same library whose change signal is connected below.
    state_.library_ = library_;
    state_.import_ = new library::ImportProgress(this);

    divider_ = new home::Divider(this);
    // A tap on the scrim passes true to `_toggleSidebar`, which stores the inverse as the
    // override, so the overlaid sidebar hides.
    scrim_ = new home::Scrim(this, [this] { _toggleSidebar(true); });
    // Built before the first `rebuild` so that `rebuild` has a sidebar to place.
    sidebar_ = _buildSidebar(true);
    // Any change in the library, such as a newly selected chat, reaches the window through this
    // connection as a `rebuild`.
    connect(library_.get(), &library::ChatLibrary::changed, this, [this] { rebuild(); });

    // Start: lifecycle events, then the loads, none of them awaited.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
    installShortcuts();
    rebuild();
    _initChatsAndStorage();
    _loadVersionInfo();
    _checkAuthState();
    QPointer<MacOSHome> self(this);
    // The update check waits until after the first frame, and the QPointer skips it if the window
    // was destroyed before then.
    runAfterFirstFrame(this, [self] {
        if (self)
            self->_checkStartupUpdates();
    });
}

MacOSHome::~MacOSHome()
{
    // End: the lifecycle connection and the search field go with this object; the
    // incognito folder is wiped by a run that no longer touches the window (a quit waits
    // for it, see incognito_folder.h).
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
    // Cuts the library's change signal so it cannot call `rebuild` on a window that is being torn
    // down.
    disconnect(library_.get(), nullptr, this, nullptr);
    inRebuild_ = true;  // nothing rebuilds a window that is going away
    state_._sidebarSearchController.clear();
    incognito_->end();
}

// With no override, the sidebar is visible exactly when the layout is wide. Docked and overlaid
// then split a visible sidebar by that same width class.
bool MacOSHome::isSidebarVisible() const { return state_._sidebarOverride.value_or(state_._lastWideLayout); }
bool MacOSHome::isSidebarDocked() const { return state_._lastWideLayout && isSidebarVisible(); }
bool MacOSHome::isSidebarOverlaid() const { return !state_._lastWideLayout && isSidebarVisible(); }

void MacOSHome::resizeEvent(QResizeEvent* event)
{
    ui_kit::GradientBackground::resizeEvent(event);
    rebuild();
}

void MacOSHome::showEvent(QShowEvent* event)
{
    ui_kit::GradientBackground::showEvent(event);
    // Focus is taken only on the first show, so later shows do not take it from whatever holds it.
    if (!focusTaken_) {
        focusTaken_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void MacOSHome::rebuild()
{
    // Geometry changes and workspace refreshes inside this method can lead back here; the flag
    // turns those nested calls away.
    if (inRebuild_)
        return;
    inRebuild_ = true;

    // The layout class of this width; crossing the breakpoint forgets the user's choice.
    const bool wide = width() >= kWideBreakpoint;
    // Example: a user hides the sidebar while wide (override false) and then narrows the window.
    // The override is reset, so the narrow default, hidden, applies; widening again resets it once
    // more and the sidebar shows.
    if (wide != state_._lastWideLayout) {
        state_._lastWideLayout = wide;
        state_._sidebarOverride.reset();
    }
    // Wide and visible means docked beside the workspace; narrow and visible means overlaid on a
    // scrim; otherwise the sidebar is hidden and the workspace takes the whole window.
    const bool visible = state_._sidebarOverride.value_or(wide);
    const bool docked = wide && visible;
    const bool overlay = !wide && visible;

    home::WorkspaceView* workspace = _buildWorkspaceContent(visible, docked);
    _buildSidebar(visible);

    const int h = height();
    if (docked) {
        sidebar_->setOverlayLook(false);
        sidebar_->setGeometry(0, 0, kSidebarWidth, h);
        divider_->setGeometry(kSidebarWidth, 0, 1, h);
        // The workspace starts one pixel past the sidebar to leave room for the divider. std::max
        // keeps a window narrower than kSidebarWidth + 1 from giving it a negative width.
        workspace->setGeometry(kSidebarWidth + 1, 0, std::max(0, width() - kSidebarWidth - 1), h);
    } else {
        workspace->setGeometry(rect());
    }
    divider_->setVisible(docked);
    scrim_->setVisible(overlay);
    sidebar_->setVisible(visible);
    workspace->show();
    // Raise order: the scrim goes above the workspace, then the sidebar above the scrim. The
    // overlaid sidebar is capped at the window width.
    if (overlay) {
        scrim_->setGeometry(rect());
        scrim_->raise();
        sidebar_->setOverlayLook(true);
        sidebar_->setGeometry(0, 0, std::min(kSidebarWidth, width()), h);
        sidebar_->raise();
    }
    inRebuild_ = false;
}

home::WorkspaceView* MacOSHome::_buildWorkspaceContent(bool visible, bool docked)
{
    // A new workspace is made only when none exists or the section differs; otherwise the existing
    // one is only refreshed.
    if (!workspace_ || workspace_->section() != state_._section) {
        if (workspace_) {
            // Its viewer goes with it, even before the deferred deletion.
            if (workspace_->section() == MacOSWorkspaceSection::chats)
                state_._chatViewerKey.clear();
            if (workspace_->section() == MacOSWorkspaceSection::incognito)
                state_._incognitoViewerKey.clear();
            // A control of the old workspace may be the one that switched: let it return first.
            workspace_->hide();
            workspace_->deleteLater();
            workspace_.clear();
        }
        switch (state_._section) {
        case MacOSWorkspaceSection::chats:
            workspace_ = new home::MacOSChatsWorkspace(*this);
            break;
        case MacOSWorkspaceSection::incognito:
            workspace_ = new home::MacOSIncognitoWorkspace(*this);
            break;
        case MacOSWorkspaceSection::storage:
            workspace_ = new home::MacOSStorageWorkspace(*this);
            break;
        case MacOSWorkspaceSection::about:
            workspace_ = new home::MacOSAboutWorkspace(*this);
            break;
        }
        workspace_->refresh(visible, docked);
        // Kept beneath the sidebar, divider and scrim, which are its siblings.
        workspace_->lower();
    }
    workspace_->refresh(visible, docked);
    return workspace_;
}

void MacOSHome::_switchSection(MacOSWorkspaceSection section, bool closeOverlayOnNarrow)
{
    // Leaving the incognito section starts the wipe without awaiting it; the wipe task rebuilds on
    // its own if it removes the shown chat.
    if (state_._section == MacOSWorkspaceSection::incognito && section != MacOSWorkspaceSection::incognito)
        _cleanupIncognitoFolder();
    state_._section = section;
    // On a narrow window, the overlay closes by forcing the override to hidden; a docked sidebar
    // on a wide window is left alone.
    if (closeOverlayOnNarrow && !state_._lastWideLayout)
        state_._sidebarOverride = false;
    rebuild();
    // Storage sizes are recalculated each time the storage section is entered, after its workspace
    // exists.
    if (section == MacOSWorkspaceSection::storage)
        _calculateStorageSizes();
}

void MacOSHome::_toggleSidebar(bool visible)
{
    // Takes the current visibility and stores its inverse, so passing `isSidebarVisible()` flips
    // the sidebar.
    state_._sidebarOverride = !visible;
    rebuild();
}

void MacOSHome::openChat(const QString& folderValue, bool closeOverlayOnNarrow)
{
    // Leaving the incognito workspace wipes its chat, whichever control leaves it.
    if (state_._section == MacOSWorkspaceSection::incognito)
        _cleanupIncognitoFolder();
    state_._section = MacOSWorkspaceSection::chats;
    if (closeOverlayOnNarrow && !state_._lastWideLayout)
        state_._sidebarOverride = false;
    // The library's change signal rebuilds.
    library_->openChat(folderValue);
}

void MacOSHome::installShortcuts()
{
    // A binding matches only its exact modifiers, so Shift, Option or the other of Command
    // and Control cancels it.
    using ui_kit::HomeCommand;
    for (const ui_kit::HomeShortcut& binding : ui_kit::homeShortcuts()) {
        // WidgetWithChildrenShortcut makes a binding fire only while focus is inside this window;
        // auto-repeat lets a held key fire it again.
        auto* shortcut = new QShortcut(ui_kit::shortcutKeys(binding.command), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this, command = binding.command] {
            switch (command) {
            case ui_kit::HomeCommand::toggleSidebar: _toggleSidebar(isSidebarVisible()); break;
            case ui_kit::HomeCommand::pickAndImportZip: _pickAndImportZip(); break;
            case ui_kit::HomeCommand::showImportDialog: _showImportDialog(); break;
            // True asks for the short "refreshed" notice once the reload is done.
            case ui_kit::HomeCommand::refreshChats: _initChatsAndStorage(true); break;
            case ui_kit::HomeCommand::toggleSearch: toggleSearchOfShownViewer(); break;
            case ui_kit::HomeCommand::showChats: _switchSection(MacOSWorkspaceSection::chats); break;
            case ui_kit::HomeCommand::showIncognito: _switchSection(MacOSWorkspaceSection::incognito); break;
            case ui_kit::HomeCommand::showStorage: _switchSection(MacOSWorkspaceSection::storage); break;
            case ui_kit::HomeCommand::showAbout: _switchSection(MacOSWorkspaceSection::about); break;
            }
        });
    }
}

void MacOSHome::toggleSearchOfShownViewer()
{
    // Only the chats and incognito sections have a viewer; in storage or about the command does
    // nothing.
    ChatViewerState* viewer = nullptr;
    if (state_._section == MacOSWorkspaceSection::chats)
        viewer = state_._chatViewerKey.data();
    else if (state_._section == MacOSWorkspaceSection::incognito)
        viewer = state_._incognitoViewerKey.data();
    if (viewer)
        viewer->toggleSearchBar();
}

ui_kit::SidebarToggleButton* MacOSHome::_buildSidebarToggleButton(bool visible)
{
    auto* button = new ui_kit::SidebarToggleButton;
    button->setSidebarVisible(visible);
    QPointer<ui_kit::SidebarToggleButton> guard(button);
    // The button may be gone before its queued click is handled, so the QPointer is checked before
    // its state is read.
    connect(button, &QAbstractButton::clicked, this, [this, guard] {
        if (guard)
            _toggleSidebar(guard->sidebarVisible());
    });
    return button;
}

void MacOSHome::_showErrorNotice(const QString& message)
{
    // Notices are skipped for a window that is no longer shown; error notices stay for 4000 ms.
    if (!isStillShown(this))
        return;
    NoticeOptions n;
    n.text = message;
    n.background = ui_kit::style::dangerNotice;
    n.foreground = Qt::white;
    n.width = 360;
    n.durationMs = 4000;
    Notices::show(this, n);
}

void MacOSHome::setShownViewer(MacOSWorkspaceSection section, ChatViewerState* viewer)
{
    // Viewers register themselves per section; a section without a viewer is ignored.
    if (section == MacOSWorkspaceSection::chats)
        state_._chatViewerKey = viewer;
    else if (section == MacOSWorkspaceSection::incognito)
        state_._incognitoViewerKey = viewer;
}

void MacOSHome::setSidebarSearchField(QLineEdit* field) { state_._sidebarSearchController = field; }

void MacOSHome::setSidebarQuery(const QString& query)
{
    state_._sidebarQuery = query;
    // Stores the query and rebuilds so the sidebar refresh sees the new filter.
    rebuild();
}

void MacOSHome::toggleIncognitoSwapped()
{
    state_._isIncognitoSwapped = !state_._isIncognitoSwapped;
    rebuild();
}

// The chat swap lives on the library, unlike the incognito swap flag, which is kept in `state_`.
void MacOSHome::toggleChatViewSwapped() { library_->setChatViewSwapped(!library_->isChatViewSwapped()); }

void MacOSHome::_calculateStorageSizes() { library_->_calculateStorageSizes(); }

std::function<void(const QString&)> MacOSHome::errorCallback()
{
    QPointer<MacOSHome> self(this);
    return [self](const QString& message) {
        if (self)
            self->_showErrorNotice(message);
    };
}

QCoro::Task<> MacOSHome::_initChatsAndStorage(bool showToast)
{
    StillShown shown(this);
    // The local shared_ptr keeps the library alive across the await even if the window goes.
    auto library = library_;
    auto load = library->_initChatsAndStorage();
    co_await std::move(load);
    // The library's index notice is read after the load and shown in an error dialog only while
    // the window is shown.
    if (const auto notice = library->takeIndexNotice(); notice && shown)
        home::_showErrorDialog(this, *notice);
    if (showToast && shown) {
        NoticeOptions n;
        // The 1000 ms notice appears only when `showToast` is true, as it is for the refresh
        // shortcut.
        n.text = QString::fromUtf16(library::kChatsRefreshedNotice);
        n.width = 220;
        n.durationMs = 1000;
        Notices::show(this, n);
    }
}

QCoro::Task<> MacOSHome::_confirmAndDeleteChat(library::ChatEntry entry)
{
    return home::_confirmAndDeleteChat(this, library_, std::move(entry));
}

void MacOSHome::_showImportDialog()
{
    QPointer<MacOSHome> self(this);
    home::_showImportDialog(this, [self] {
        if (self)
            self->_pickAndImportZip();
    });
}

Observable<double>& MacOSHome::_importProgress() { return state_.import_->progress; }
Observable<QString>& MacOSHome::_importStatus() { return state_.import_->status; }

QCoro::Task<> MacOSHome::_loadVersionInfo()
{
    StillShown shown(this);
    // Without a readable package version, the fixed fallback text is shown.
    const std::optional<QString> version = packageVersionText();
    if (!shown)
        co_return;
    state_._versionText = version.value_or(QStringLiteral("Version 1.0.0"));
    rebuild();
    co_return;
}

QCoro::Task<> MacOSHome::_checkStartupUpdates()
{
    if (!isStillShown(this))
        co_return;
    rebuild();
    // After the await, only `self`, checked through its QPointer, is used to reach the window.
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
    // A successful check replaces the stored update info, including with an empty optional when
    // none was found.
    self->state_._updateInfo = found;
    self->rebuild();
}

QCoro::Task<> MacOSHome::_manualCheckForUpdates()
{
    StillShown shown(this);
    if (!shown)
        co_return;
    // The first request feeds the dialogs, the second the workspace's own state.
    auto dialogs = UpdateManager::forceCheckForUpdates(this);
    co_await std::move(dialogs);
    auto again = UpdateService::checkForUpdates();
    // The workspace's update info comes from this second check.
    const std::optional<UpdateInfo> found = co_await std::move(again);
    if (!shown)
        co_return;
    state_._updateInfo = found;
    rebuild();
}

QCoro::Task<> MacOSHome::_checkAuthState()
{
    StillShown shown(this);
    bool guest = false;
    try {
        auto read = AuthService::isGuestMode();
        guest = co_await std::move(read);
    } catch (...) {
        // An unreadable flag leaves the signed-in look.
        co_return;
    }
    if (!shown)
        co_return;
    // The guest flag changes only when it was read without error and the window is still shown.
    state_._isGuest = guest;
    rebuild();
}

QCoro::Task<> MacOSHome::_pickAndImportZip()
{
    StillShown shown(this);
    QPointer<MacOSHome> self(this);
    auto library = library_;
    QPointer<Route> progressRoute;
    library::ImportHost host;
    // The import asks the window through these callbacks. `progressRoute` is captured by
    // reference, which holds because the local lives in this coroutine's frame until the import's
    // await returns.
    host.isShown = [shown] { return bool(shown); };
    host.showProgressDialog = [self, &progressRoute] {
        if (self)
            progressRoute = home::showImportProgressDialog(self, self->_importProgress(), self->_importStatus());
    };

    auto run = library::_pickAndImportZip(library, state_.import_, host);
    const library::ImportOutcome outcome = co_await std::move(run);

    // closeProgressDialog: once, and only the dialog this run opened.
    if (outcome.progressDialogShown && shown && progressRoute)
        progressRoute->close();
    if (!shown)
        co_return;

    // Cancelled and stopped runs end silently; an alert is shown and ends the run; only an import
    // goes on.
    switch (outcome.kind) {
    case library::ImportOutcome::Kind::Cancelled:
    case library::ImportOutcome::Kind::Stopped:
        co_return;
    case library::ImportOutcome::Kind::Alerted:
        if (outcome.alert) {
            // A file that is not a zip gets the friendly error with its own title; every other
            // alert shows just its message.
            if (outcome.alert->kind == library::ImportAlert::Kind::NotZip)
                home::_showUserFriendlyError(this, outcome.alert->text.title, outcome.alert->text.message);
            else
                home::_showErrorDialog(this, outcome.alert->text.message);
        }
        co_return;
    case library::ImportOutcome::Kind::Imported:
        break;
    }

    // Opening the chat rebuilds through the library's change signal; storage sizes are then
    // recalculated and a 2000 ms notice confirms the import.
    openChat(outcome.folder);
    library->_calculateStorageSizes();
    NoticeOptions n;
    n.text = outcome.noticeText();
    n.background = ui_kit::style::accent;
    n.foreground = Qt::white;
    n.width = 320;
    n.durationMs = 2000;
    Notices::show(this, n);
}

QCoro::Task<> MacOSHome::_pickIncognitoZip()
{
    using End = library::IncognitoOutcome::End;
    StillShown shown(this);
    // The loading look is shown before the pick starts.
    state_._isIncognitoLoading = true;
    rebuild();

    auto run = incognito_->pickAndOpen(state_.import_, [shown] { return bool(shown); });
    const library::IncognitoOutcome out = co_await std::move(run);
    switch (out.end) {
    // These ends return without clearing the loading flag, leaving it to the newer run or to no
    // one.
    case End::overtaken:
    case End::gone:
        co_return;  // the newer run or nobody owns what is shown
    case End::wiped:
        // The user left or cleared while the archive unpacked: nothing of it is shown.
        if (out.removed)
            forgetIncognitoChat();
        state_._isIncognitoLoading = false;
        rebuild();
        co_return;
    default:
        break;
    }

    state_._isIncognitoLoading = false;
    // A successful open shows the new archive from the sender side again.
    if (out.end == End::opened) {
        state_._incognitoArchiveName = out.fileName;
        state_._incognitoPath = out.folder;
        state_._isIncognitoSwapped = false;
        rebuild();
        co_return;
    }
    // A failed run that took over the folder clears the incognito chat it held before.
    if (out.tookFolder) {
        // The folder no longer holds a chat opened before: no viewer is built on it.
        state_._incognitoPath.reset();
        state_._incognitoArchiveName = QStringLiteral("No file selected");
        state_._isIncognitoSwapped = false;
    }
    rebuild();
    // Each failed end has its own dialog; a refused file shows its name through the friendly
    // error.
    switch (out.end) {
    case End::cancelled:
        break;
    case End::refused:
        home::_showUserFriendlyError(this, out.fileName);
        break;
    case End::noChatData:
        home::_showErrorDialog(this, QString::fromUtf16(library::kNoChatDataMessage));
        break;
    case End::extractionFailed:
        home::_showErrorDialog(this, library::extractionFailedMessage(out.extraction));
        break;
    default:
        home::_showErrorDialog(this, QString::fromUtf16(library::kExtractionFailedMessage));
        break;
    }
}

void MacOSHome::forgetIncognitoChat()
{
    // Does nothing when no incognito chat is held, so repeated calls are harmless.
    if (!state_._incognitoPath)
        return;
    state_._incognitoPath.reset();
    state_._incognitoArchiveName = QStringLiteral("No file selected");
    state_._isIncognitoSwapped = false;
}

QCoro::Task<> MacOSHome::_cleanupIncognitoFolder()
{
    StillShown shown(this);
    auto wipe = incognito_->wipe();
    const bool removed = co_await std::move(wipe);
    // The shown chat is forgotten only when the wipe removed something, the window is still shown
    // and an incognito chat was open.
    if (!removed || !shown || !state_._incognitoPath)
        co_return;
    forgetIncognitoChat();
    rebuild();
}

void MacOSHome::didChangeAppLifecycleState(AppLifecycleState state)
{
    // A window that only loses the focus keeps its incognito chat.
    if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden
        || state == AppLifecycleState::detached)
        _cleanupIncognitoFolder();
}

home::MacOSSidebar* MacOSHome::_buildSidebar(bool visible)
{
    // The sidebar is created once and later calls only refresh it.
    if (!sidebar_)
        sidebar_ = new home::MacOSSidebar(*this, this);
    sidebar_->refresh(visible);
    return sidebar_;
}

} // namespace dovrin
