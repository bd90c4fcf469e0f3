#pragma once
// The storage workspace: the disk space of the library in total and per chat, with a
// share bar, and the way to open or delete each chat.

#include "screens/home/workspace_view.h"

#include <QString>

#include <cstdint>

class QLabel;
class QVBoxLayout;

namespace dovrin::ui_kit {
class FrostedBar;
class SidebarToggleButton;
}

namespace dovrin::home {


// "3 Saved Chats", "1 Saved Chat".
QString savedChatsText(qsizetype count);
// The part of the total a chat takes, 0..1; 0 while the total is 0.
double storageShare(std::int64_t size, std::int64_t total);

class MacOSStorageWorkspace : public WorkspaceView {
    Q_OBJECT
public:
    static constexpr int kBodyMaxWidth = 820;

    explicit MacOSStorageWorkspace(StorageWorkspaceHost& host);
    void refresh(bool sidebarVisible, bool docked) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildRows();

    StorageWorkspaceHost& host_;
    ui_kit::FrostedBar* header_;
    ui_kit::SidebarToggleButton* toggle_;
    QWidget* body_;
    QLabel* total_;
    QLabel* countPill_;
    QVBoxLayout* rows_;
    QWidget* rowsHost_;
    QString rowsSignature_;
    bool rowsBuilt_ = false;
};

} // namespace dovrin::home
