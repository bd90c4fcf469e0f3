#pragma once
// The help and about workspace: the product card with the running version and the
// update state, the account action, and the guides to using the app and to exporting a
// chat. Everything it shows comes from the window's state.

#include "screens/home/workspace_view.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/surfaces.h"

#include <QString>

#include <array>
#include <optional>
#include <tuple>
#include <utility>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;

namespace dovrin::ui_kit {
class FrostedBar;
class SidebarToggleButton;
class ToolbarAction;
}

namespace dovrin::home {


class MacOSAboutWorkspace : public WorkspaceView {
    Q_OBJECT
public:
    static constexpr int kBodyMaxWidth = 880;
    // Below these content widths the card stacks its parts and the guides use one column.
    static constexpr int kStackedCardWidth = 760;
    static constexpr int kOneColumnGuideWidth = 560;
    // Below this header width the header actions show their icons only.
    static constexpr int kCompactHeaderWidth = 640;

    explicit MacOSAboutWorkspace(AboutWorkspaceHost& host);
    void refresh(bool sidebarVisible, bool docked) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool stackCard, bool oneColumn);

    QWidget* buildProductCard();
    QWidget* buildUpdateMessage();
    QWidget* buildGuide(const QString& heading, const QString& name,
                        const std::array<std::tuple<ui_kit::Icon, QString, QString>, 4>& tiles);

    AboutWorkspaceHost& host_;
    ui_kit::FrostedBar* header_;
    ui_kit::SidebarToggleButton* toggle_;
    ui_kit::ToolbarAction* updateAction_;
    ui_kit::ToolbarAction* signInAction_;
    ui_kit::ToolbarAction* signOutAction_;
    QWidget* body_;
    QBoxLayout* productRow_ = nullptr;
    std::array<QGridLayout*, 2> grids_{};
    std::array<std::array<QWidget*, 4>, 2> tiles_{};
    std::optional<std::pair<bool, bool>> arranged_;
    QLabel* pill_;
    QLabel* version_;
    QPushButton* cardSignOut_;
    QPushButton* cardUpdate_;
    QWidget* messageBox_;
    QLabel* message_;
};

} // namespace dovrin::home
