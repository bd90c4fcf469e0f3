#pragma once
// The home window's left column: the product header, the four workspace entries, the
// searchable list of saved chats (newest first), the import buttons, the account row
// and the library's status line.

#include "framework/backdrop_blur.h"
#include "library/chat_map.h"
#include "ui_kit/hover_button.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVariantAnimation;

namespace dovrin {
namespace ui_kit { class ProgressSpinner; }
enum class MacOSWorkspaceSection;
} // namespace dovrin

namespace dovrin::home {

class SidebarHost;

// Whether an entry passes the sidebar's search text: blank text lets everything pass;
// otherwise the lower-cased text, blanks kept, must occur in the lower-cased name or
// import date.
bool sidebarFilterAccepts(const library::ChatMapEntry& chat, const QString& query);

// "3 chats • 12.34 MB".
QString sidebarStatusText(qsizetype chatCount, std::int64_t totalBytes);

// A menu opened with its top-left corner at `globalPos`; `done` gets the value of the
// chosen entry, or none when the menu closed without a choice.
struct MenuEntry {
    QString label;
    QString value;
    std::optional<ui_kit::Icon> icon;
};
void showContextMenu(QWidget* parent, const QPoint& globalPos, const std::vector<MenuEntry>& entries,
                     std::function<void(std::optional<QString>)> done);

// The chats the list shows, newest first, after the search filter.
class SidebarChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FolderRole = Qt::UserRole + 1, DateRole, TimeRole, SelectedRole, HasNameRole };
    struct Row {
        library::ChatEntry entry;  // the index's own, for the deletion to find it by
        library::ChatMapEntry chat;  // what the row shows of it
        bool selected = false;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

    // Resets only when the rows themselves changed; a new selection repaints in place.
    void setRows(std::vector<Row> rows);
    const Row& row(int i) const { return rows_[size_t(i)]; }

private:
    std::vector<Row> rows_;
};

// Paints one chat entry of the list.
class SidebarChatTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kTileHeight = 54;
    // Where the delete icon sits within an entry's rectangle.
    static QRect deleteIconRect(const QRect& tile);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How far the selected look has faded in (0..1), for the 140 ms change.
    std::function<double(const QModelIndex&)> selectionProgress;

private:
    void _buildSidebarChatTile(QPainter& p, const QRect& tile, const QModelIndex& index, double selected,
                               bool hovered) const;
};

// The list of saved chats: only the rows in view are painted.
class SidebarChatList : public QListView {
    Q_OBJECT
public:
    explicit SidebarChatList(SidebarHost& host, QWidget* parent = nullptr);
    SidebarChatModel* chatModel() const { return model_; }
    void setRows(std::vector<SidebarChatModel::Row> rows);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void choose(const library::ChatMapEntry& chat);
    double selectionProgress(const QModelIndex& index) const;

    SidebarHost& host_;
    SidebarChatModel* model_;
    SidebarChatTileDelegate* delegate_;
    QString selectedFolder_;
    bool hadSelection_ = false;
    QElapsedTimer selectionClock_;
    QVariantAnimation* fade_;
    QPersistentModelIndex pressed_;
};

// One workspace entry: icon, label and badge; the selected look fades in over 140 ms.
class NavTile : public ui_kit::HoverButton {
    Q_OBJECT
public:
    NavTile(ui_kit::Icon icon, const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setBadge(const std::optional<QString>& badge);
    bool isSelected() const { return selected_; }
    std::optional<QString> badge() const { return badge_; }
    QSize sizeHint() const override { return QSize(200, 36); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ui_kit::Icon icon_;
    bool selected_ = false;
    double look_ = 0;  // 0 unselected .. 1 selected
    std::optional<QString> badge_;
    QVariantAnimation* animation_;
};

class AccountRow;

class MacOSSidebar : public QWidget {
    Q_OBJECT
public:
    MacOSSidebar(SidebarHost& host, QWidget* parent);
    // Shows the window's state; `visible` is the sidebar's visibility as the layout decided.
    void refresh(bool visible);
    // Overlaid, the panel casts a shadow over the workspace.
    void setOverlayLook(bool overlay);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    NavTile* _buildNavTile(ui_kit::Icon icon, MacOSWorkspaceSection section, const QString& label,
                           const std::optional<QString>& badge);

    SidebarHost& host_;
    bool visible_ = true;
    bool overlay_ = false;
    BackdropSampler backdrop_;
    std::array<NavTile*, 4> tiles_{};
    QLineEdit* search_ = nullptr;
    ui_kit::IconButton* clear_ = nullptr;
    QStackedWidget* chatArea_ = nullptr;
    ui_kit::ProgressSpinner* spinner_ = nullptr;
    SidebarChatList* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyText_ = nullptr;
    AccountRow* account_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace dovrin::home
