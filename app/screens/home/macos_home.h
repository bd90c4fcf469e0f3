#pragma once
// The desktop home window: a sidebar (docked beside the workspace on wide windows, laid
// over it on narrow ones) and one of four workspaces: the saved chat, incognito
// reading, storage, and help and about. Each workspace lives in a file of its own and
// rebuilds from the window's one state; none keeps state of its own.

#include "components/chat_viewer.h"
#include "framework/app_lifecycle.h"
#include "framework/observable.h"
#include "library/chat_library.h"
#include "library/chat_map.h"
#include "services/update_service.h"
#include "utils/theme.h"

#include <QMargins>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QShortcut;

namespace dovrin {

namespace library {
class ImportProgress;
}

enum class Icon;
class ElidedLabel;
class FrostedBar;
class SidebarToggleButton;
class ToolbarAction;

namespace macos {
class MacOSSidebar;
class WorkspaceView;
class ViewerWorkspace;
class MacOSChatsWorkspace;
class MacOSStorageWorkspace;
class MacOSIncognitoWorkspace;
class WelcomeState;
class SidebarChatList;
class AccountRow;
class EmptyWorkspace;
class MacOSAboutWorkspace;
} // namespace macos

enum class MacOSWorkspaceSection { chats, incognito, storage, about };

// "MacOSWorkspaceSection.chats" and so on.
QString toString(MacOSWorkspaceSection section);

class MacOSHome : public GradientBackground {
    Q_OBJECT
public:
    // A window whose content is at least this wide docks the sidebar.
    static constexpr int kWideBreakpoint = 860;
    static constexpr int kSidebarWidth = 260;

    explicit MacOSHome(QWidget* parent = nullptr);
    ~MacOSHome() override;

    // What the window shows, for its hosts and tests.
    MacOSWorkspaceSection section() const { return _state._section; }
    const library::ChatLibrary& chatLibrary() const { return *_state.library; }
    ChatViewerState* chatViewer() const { return _state._chatViewerKey.data(); }
    ChatViewerState* incognitoViewer() const { return _state._incognitoViewerKey.data(); }
    bool isSidebarVisible() const;
    bool isSidebarDocked() const;
    bool isSidebarOverlaid() const;
    QString sidebarQuery() const { return _state._sidebarQuery; }
    bool isGuest() const { return _state._isGuest; }
    QString versionText() const { return _state._versionText; }
    const std::optional<UpdateInfo>& updateInfo() const { return _state._updateInfo; }
    const std::optional<QString>& incognitoPath() const { return _state._incognitoPath; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class macos::MacOSSidebar;
    friend class macos::SidebarChatList;
    friend class macos::MacOSChatsWorkspace;
    friend class macos::MacOSStorageWorkspace;
    friend class macos::MacOSIncognitoWorkspace;
    friend class macos::WelcomeState;
    friend class macos::WorkspaceView;
    friend class macos::ViewerWorkspace;
    friend class macos::AccountRow;
    friend class macos::EmptyWorkspace;
    friend class macos::MacOSAboutWorkspace;

    // Everything the sidebar and the workspaces show. The library's own fields
    // (_chatsDir, _chatIndexFile, _chatEntries, _isLoadingChats, _selectedChatFolder,
    // _isChatViewSwapped, _chatSizes, _totalBytes, _isCalculatingStorage) live in the
    // shared ChatLibrary, so a deletion or an import that outlives the window still
    // finishes on disk.
    struct MacOSHomeState {
        MacOSWorkspaceSection _section = MacOSWorkspaceSection::chats;
        std::optional<bool> _sidebarOverride;
        bool _lastWideLayout = true;
        std::shared_ptr<library::ChatLibrary> library = library::ChatLibrary::create();
        QString _sidebarQuery;
        QPointer<QLineEdit> _sidebarSearchController;
        QPointer<ChatViewerState> _chatViewerKey;
        std::optional<QString> _incognitoPath;
        QString _incognitoArchiveName = QStringLiteral("No file selected");
        bool _isIncognitoLoading = false;
        bool _isIncognitoSwapped = false;
        QPointer<ChatViewerState> _incognitoViewerKey;
        // Every incognito extraction and every wipe takes the next number, so a run can
        // tell that a wipe or a newer run came after it.
        quint64 incognitoGeneration = 0;
        quint64 incognitoImportGeneration = 0;
        // _importProgress and _importStatus, watched by the progress views.
        QPointer<library::ImportProgress> import;
        QString _versionText = QStringLiteral("Loading...");
        std::optional<UpdateInfo> _updateInfo;
        bool _isGuest = false;
    };

    // Frame.
    void rebuild();
    void _switchSection(MacOSWorkspaceSection section, bool closeOverlayOnNarrow = false);
    void _toggleSidebar(bool visible);
    void _installShortcuts();
    void _toggleSearchOfShownViewer();
    macos::WorkspaceView* _buildWorkspaceContent(bool visible, bool docked);
    SidebarToggleButton* _buildSidebarToggleButton(bool visible);
    ToolbarAction* _buildToolbarAction(Icon icon, const QString& label, std::function<void()> action,
                                       const QString& toolTip, bool compact = false, bool isActive = false);
    QWidget* _buildDesktopCard(QWidget* child, int padding, std::optional<QMargins> margin = std::nullopt);
    void _showErrorNotice(const QString& message);
    std::function<void(const QString&)> errorCallback();

    // Library.
    QCoro::Task<> _initChatsAndStorage(bool showToast = false);
    // Shows a saved chat in the chats workspace, in its normal view.
    void _openChat(const QString& folderValue, bool closeOverlayOnNarrow = false);

    // Sidebar.
    macos::MacOSSidebar* _buildSidebar(bool visible);

    // Chats workspace.
    macos::WorkspaceView* _buildChatsWorkspace(bool visible, bool docked);
    QCoro::Task<> _confirmAndDeleteChat(library::ChatEntry entry);

    // Storage workspace.
    macos::WorkspaceView* _buildStorageWorkspace(bool visible, bool docked);

    // Import.
    void _showImportDialog();
    QWidget* _buildStepRow(const QString& number, const QString& text, bool isLast = false);
    QCoro::Task<> _pickAndImportZip();
    void _showUserFriendlyError(const QString& fileName);
    void _showUserFriendlyError(const QString& title, const QString& message);
    void _showErrorDialog(const QString& message);
    Observable<double>& _importProgress();
    Observable<QString>& _importStatus();

    // Welcome state.
    macos::WelcomeState* _buildEmptyChatsState(bool visible, bool docked);

    // Incognito.
    macos::WorkspaceView* _buildIncognitoWorkspace(bool visible, bool docked);
    QCoro::Task<> _pickIncognitoZip();
    QCoro::Task<> _cleanupIncognitoFolder();
    void _didChangeAppLifecycleState(AppLifecycleState state);

    // Help and about.
    macos::WorkspaceView* _buildAboutWorkspace(bool visible, bool docked);
    QWidget* _buildGuideTile(Icon icon, const QString& title, const QString& text);
    QCoro::Task<> _loadVersionInfo();
    QCoro::Task<> _checkStartupUpdates();
    QCoro::Task<> _manualCheckForUpdates();

    // Account.
    QCoro::Task<> _checkAuthState();
    void _showAccountDetailsDialog();
    QCoro::Task<> _confirmSignOut();
    QCoro::Task<> _openLandingScreen(bool initialIsSignUp = false);

    MacOSHomeState _state;

    macos::MacOSSidebar* _sidebar = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _scrim = nullptr;
    QPointer<macos::WorkspaceView> _workspace;
    bool _focusTaken = false;
    bool _inRebuild = false;
};

namespace macos {

// One workspace of the home window; rebuilt from the window's state on every change.
class WorkspaceView : public QWidget {
    Q_OBJECT
public:
    WorkspaceView(MacOSHome* home, MacOSWorkspaceSection section);
    MacOSWorkspaceSection section() const { return section_; }
    virtual void refresh(bool sidebarVisible, bool docked) = 0;

protected:
    MacOSHome* home() const { return home_; }
    MacOSHome::MacOSHomeState& state() const { return home_->_state; }

private:
    MacOSHome* home_;
    MacOSWorkspaceSection section_;
};

// A workspace that shows a chat viewer under a header: the sidebar toggle, an icon, a
// title over a subtitle, and toolbar pills that drive the viewer. Below the compact
// width the pills show their icons only.
class ViewerWorkspace : public WorkspaceView {
    Q_OBJECT
public:
    using ViewerKey = QPointer<ChatViewerState> MacOSHome::MacOSHomeState::*;

protected:
    ViewerWorkspace(MacOSHome* home, MacOSWorkspaceSection section, ViewerKey viewerKey, int compactHeaderWidth);

    struct HeaderNames {
        QString header;
        QString title;
        QString subtitle;
    };
    // Fills header_, toggle_, title_ and subtitle_; the icon joins the header's row.
    void buildHeader(QWidget* parent, QWidget* icon, const QString& title, const HeaderNames& names);
    struct ViewerToolTips {
        QString search;
        QString date;
        QString switchView;
    };
    // Search, media, date and switch view, in that order.
    void addViewerPills(const ViewerToolTips& toolTips, const std::array<const char*, 4>& names);
    void addPill(ToolbarAction* pill, const char* name);

    void dropViewer();
    virtual void layoutChildren() = 0;
    void updateCompact();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    FrostedBar* header_ = nullptr;
    SidebarToggleButton* toggle_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ElidedLabel* subtitle_ = nullptr;
    std::vector<ToolbarAction*> pills_;
    QPointer<ChatViewerState> viewer_;

private:
    ViewerKey viewerKey_;
    int compactHeaderWidth_;
};

// A workspace that shows only its header with the sidebar toggle.
class EmptyWorkspace : public WorkspaceView {
    Q_OBJECT
public:
    EmptyWorkspace(MacOSHome* home, MacOSWorkspaceSection section);
    void refresh(bool sidebarVisible, bool docked) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* header_;
    SidebarToggleButton* toggle_;
};

} // namespace macos

} // namespace dovrin
