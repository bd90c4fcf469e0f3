#pragma once
// What the workspaces and the sidebar of the home window see of it: the window's one
// state, read only, and for each of them a small interface with the few actions it
// calls. The home window implements them all; nothing else reaches into it.

#include "components/chat_viewer.h"
#include "framework/observable.h"
#include "library/chat_library.h"
#include "library/chat_map.h"
#include "services/update_service.h"

#include <QMargins>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QWidget;

namespace dovrin {

namespace library {
class ImportProgress;
}

enum class MacOSWorkspaceSection { chats, incognito, storage, about };

// "MacOSWorkspaceSection.chats" and so on.
QString toString(MacOSWorkspaceSection section);

// Everything the sidebar and the workspaces show. The library's own fields
// (_chatsDir, _chatIndexFile, _chatEntries, _isLoadingChats, _selectedChatFolder,
// _isChatViewSwapped, _chatSizes, _totalBytes, _isCalculatingStorage) live in the
// shared ChatLibrary, so a deletion or an import that outlives the window still
// finishes on disk.
struct MacOSHomeState {
    MacOSWorkspaceSection _section = MacOSWorkspaceSection::chats;
    std::optional<bool> _sidebarOverride;
    bool _lastWideLayout = true;
    // Read only: the window changes the library through its own handle, and the
    // workspaces through the actions of their interfaces.
    std::shared_ptr<const library::ChatLibrary> library_;
    QString _sidebarQuery;
    QPointer<QLineEdit> _sidebarSearchController;
    QPointer<ChatViewerState> _chatViewerKey;
    std::optional<QString> _incognitoPath;
    QString _incognitoArchiveName = QStringLiteral("No file selected");
    bool _isIncognitoLoading = false;
    bool _isIncognitoSwapped = false;
    QPointer<ChatViewerState> _incognitoViewerKey;
    // _importProgress and _importStatus, watched by the progress views.
    QPointer<library::ImportProgress> import_;
    QString _versionText = QStringLiteral("Loading...");
    std::optional<UpdateInfo> _updateInfo;
    bool _isGuest = false;
};

namespace ui_kit {
enum class Icon;
class SidebarToggleButton;
class ToolbarAction;
} // namespace ui_kit

namespace home {

// Building blocks of every workspace: a toolbar pill that runs `action` when pressed,
// and a card around `child` with `padding` inside and `margin` outside.
ui_kit::ToolbarAction* _buildToolbarAction(ui_kit::Icon icon, const QString& label, std::function<void()> action,
                                           const QString& toolTip, bool compact = false, bool isActive = false);
QWidget* _buildDesktopCard(QWidget* child, int padding, std::optional<QMargins> margin = std::nullopt);

// What every workspace reads and builds through the window.
class WorkspaceHost {
public:
    virtual ~WorkspaceHost() = default;
    // The home window: the parent of the workspaces, the context of their dialogs.
    virtual QWidget* homeWindow() = 0;
    virtual const MacOSHomeState& homeState() const = 0;
    // The header button that toggles the sidebar.
    virtual ui_kit::SidebarToggleButton* _buildSidebarToggleButton(bool visible) = 0;
};

// A workspace that shows a chat viewer.
class ViewerWorkspaceHost : public WorkspaceHost {
public:
    // The viewer the workspace of `section` shows now, or null once it dropped it; the
    // search shortcut and the window's hosts reach the viewer through it.
    virtual void setShownViewer(MacOSWorkspaceSection section, ChatViewerState* viewer) = 0;
    // Where the viewer's failures go: a notice over the window while it is shown.
    virtual std::function<void(const QString&)> errorCallback() = 0;
};

// The welcome state of the chats workspace and its ways on.
class WelcomeHost : public WorkspaceHost {
public:
    virtual QCoro::Task<> _pickAndImportZip() = 0;
    virtual void _switchSection(MacOSWorkspaceSection section, bool closeOverlayOnNarrow) = 0;
    virtual void _showImportDialog() = 0;
};

class ChatsWorkspaceHost : public ViewerWorkspaceHost {
public:
    virtual QCoro::Task<> _confirmAndDeleteChat(library::ChatEntry entry) = 0;
    // The viewer's switch of sides, kept in the library.
    virtual void toggleChatViewSwapped() = 0;
    virtual WelcomeHost& welcomeHost() = 0;
};

class IncognitoWorkspaceHost : public ViewerWorkspaceHost {
public:
    virtual QCoro::Task<> _pickIncognitoZip() = 0;
    virtual QCoro::Task<> _cleanupIncognitoFolder() = 0;
    // The viewer's switch of sides, kept in the window's state.
    virtual void toggleIncognitoSwapped() = 0;
    virtual Observable<double>& _importProgress() = 0;
    virtual Observable<QString>& _importStatus() = 0;
};

class StorageWorkspaceHost : public WorkspaceHost {
public:
    virtual void openChat(const QString& folderValue, bool closeOverlayOnNarrow) = 0;
    virtual QCoro::Task<> _confirmAndDeleteChat(library::ChatEntry entry) = 0;
    // Measures the chats on disk again; not awaited.
    virtual void _calculateStorageSizes() = 0;
};

class AboutWorkspaceHost : public WorkspaceHost {
public:
    virtual QCoro::Task<> _manualCheckForUpdates() = 0;
};

class SidebarHost {
public:
    virtual ~SidebarHost() = default;
    virtual QWidget* homeWindow() = 0;
    virtual const MacOSHomeState& homeState() const = 0;
    virtual void openChat(const QString& folderValue, bool closeOverlayOnNarrow) = 0;
    virtual QCoro::Task<> _confirmAndDeleteChat(library::ChatEntry entry) = 0;
    virtual void _toggleSidebar(bool visible) = 0;
    virtual QCoro::Task<> _initChatsAndStorage(bool showToast) = 0;
    virtual void _switchSection(MacOSWorkspaceSection section, bool closeOverlayOnNarrow) = 0;
    virtual void _showImportDialog() = 0;
    virtual QCoro::Task<> _pickAndImportZip() = 0;
    // The search field: the field itself, for the window's end, and the text it holds.
    virtual void setSidebarSearchField(QLineEdit* field) = 0;
    virtual void setSidebarQuery(const QString& query) = 0;
};

} // namespace home

} // namespace dovrin
