#pragma once
// The desktop home window: a sidebar (docked beside the workspace on wide windows, laid
// over it on narrow ones) and one of four workspaces: the saved chat, incognito
// reading, storage, and help and about. Each workspace lives in a file of its own and
// rebuilds from the window's one state; none keeps state of its own.

#include "framework/app_lifecycle.h"
#include "library/incognito_reader.h"
#include "screens/home/home_context.h"
#include "ui_kit/surfaces.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace dovrin {

namespace ui_kit {
enum class Icon;
class ElidedLabel;
class FrostedBar;
class SidebarToggleButton;
class ToolbarAction;
} // namespace ui_kit

namespace home {
class MacOSSidebar;
class WorkspaceView;
} // namespace home

// The workspaces and the sidebar reach the window only through the interfaces it
// implements (home_context.h).
class MacOSHome : public ui_kit::GradientBackground,
                  private home::SidebarHost,
                  private home::ChatsWorkspaceHost,
                  private home::WelcomeHost,
                  private home::IncognitoWorkspaceHost,
                  private home::StorageWorkspaceHost,
                  private home::AboutWorkspaceHost {
    Q_OBJECT
public:
    // A window whose content is at least this wide docks the sidebar.
    static constexpr int kWideBreakpoint = 860;
    static constexpr int kSidebarWidth = 260;

    explicit MacOSHome(QWidget* parent = nullptr);
    ~MacOSHome() override;

    // What the window shows, for its hosts and tests.
    MacOSWorkspaceSection section() const { return state_._section; }
    const library::ChatLibrary& chatLibrary() const { return *library_; }
    ChatViewerState* chatViewer() const { return state_._chatViewerKey.data(); }
    ChatViewerState* incognitoViewer() const { return state_._incognitoViewerKey.data(); }
    bool isSidebarVisible() const;
    bool isSidebarDocked() const;
    bool isSidebarOverlaid() const;
    QString sidebarQuery() const { return state_._sidebarQuery; }
    bool isGuest() const { return state_._isGuest; }
    QString versionText() const { return state_._versionText; }
    const std::optional<UpdateInfo>& updateInfo() const { return state_._updateInfo; }
    const std::optional<QString>& incognitoPath() const { return state_._incognitoPath; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What the workspaces and the sidebar read and build.
    QWidget* homeWindow() override { return this; }
    const MacOSHomeState& homeState() const override { return state_; }
    ui_kit::SidebarToggleButton* _buildSidebarToggleButton(bool visible) override;
    void setShownViewer(MacOSWorkspaceSection section, ChatViewerState* viewer) override;
    std::function<void(const QString&)> errorCallback() override;
    WelcomeHost& welcomeHost() override { return *this; }
    void setSidebarSearchField(QLineEdit* field) override;
    void setSidebarQuery(const QString& query) override;
    void toggleIncognitoSwapped() override;
    void toggleChatViewSwapped() override;
    void _calculateStorageSizes() override;

    // Frame.
    void rebuild();
    void _switchSection(MacOSWorkspaceSection section, bool closeOverlayOnNarrow = false) override;
    void _toggleSidebar(bool visible) override;
    void installShortcuts();
    void toggleSearchOfShownViewer();
    home::WorkspaceView* _buildWorkspaceContent(bool visible, bool docked);
    void _showErrorNotice(const QString& message);

    // Library.
    QCoro::Task<> _initChatsAndStorage(bool showToast = false) override;
    // Shows a saved chat in the chats workspace, in its normal view.
    void openChat(const QString& folderValue, bool closeOverlayOnNarrow = false) override;
    QCoro::Task<> _confirmAndDeleteChat(library::ChatEntry entry) override;

    // Sidebar.
    home::MacOSSidebar* _buildSidebar(bool visible);

    // Import.
    void _showImportDialog() override;
    QCoro::Task<> _pickAndImportZip() override;
    Observable<double>& _importProgress() override;
    Observable<QString>& _importStatus() override;

    // Incognito.
    QCoro::Task<> _pickIncognitoZip() override;
    QCoro::Task<> _cleanupIncognitoFolder() override;
    // The state's chat, once its folder is gone.
    void forgetIncognitoChat();
    void didChangeAppLifecycleState(AppLifecycleState state);

    // Help and about.
    QCoro::Task<> _loadVersionInfo();
    QCoro::Task<> _checkStartupUpdates();
    QCoro::Task<> _manualCheckForUpdates() override;

    // Account.
    QCoro::Task<> _checkAuthState();

    // The window's handle on the library; the state holds the same library read only.
    std::shared_ptr<library::ChatLibrary> library_ = library::ChatLibrary::create();
    MacOSHomeState state_;
    std::shared_ptr<library::IncognitoReader> incognito_ = library::IncognitoReader::create();

    home::MacOSSidebar* sidebar_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* scrim_ = nullptr;
    QPointer<home::WorkspaceView> workspace_;
    bool focusTaken_ = false;
    bool inRebuild_ = false;
};

} // namespace dovrin
