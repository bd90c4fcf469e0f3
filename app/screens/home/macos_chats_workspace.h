#pragma once
// The chats workspace: the open chat of the library in a chat viewer under a header with
// its title, import date and the toolbar that drives the viewer; the welcome state when
// no chat is open.

#include "library/chat_map.h"
#include "screens/home/workspace_view.h"

#include <QPointer>

#include <array>
#include <memory>
#include <optional>

namespace dovrin::ui_kit {
class ElidedLabel;
class FrostedBar;
class IconButton;
class SidebarToggleButton;
class ToolbarAction;
}

namespace dovrin::home {

class WelcomeState;

// "Imported 2024-06-03 at 15:15"; "" without a date; a date with an empty time keeps
// its trailing blank.
QString importedLine(const QString& date, const QString& time);

// Asks over `window` whether to delete the chat of `entry`, and deletes it when told to.
QCoro::Task<> _confirmAndDeleteChat(QWidget* window, std::shared_ptr<library::ChatLibrary> library,
                                    library::ChatEntry entry);

class MacOSChatsWorkspace : public ViewerWorkspace {
    Q_OBJECT
public:
    // Below this header width the toolbar pills show their icons only.
    static constexpr int kCompactHeaderWidth = 700;

    explicit MacOSChatsWorkspace(ChatsWorkspaceHost& host);
    void refresh(bool sidebarVisible, bool docked) override;

private:
    void layoutChildren() override;
    void showViewer(const QString& folderPath);

    ChatsWorkspaceHost& host_;
    QWidget* chatPage_;
    ui_kit::IconButton* delete_;
    WelcomeState* welcome_ = nullptr;
    std::optional<library::ChatEntry> entry_;
};

} // namespace dovrin::home
