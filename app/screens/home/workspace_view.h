#pragma once
// The frame every workspace of the home window builds on: a view rebuilt from the
// window's state, and the header with the toolbar that drives a chat viewer.

#include "screens/home/home_context.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

namespace dovrin {

namespace ui_kit {
class ElidedLabel;
class FrostedBar;
} // namespace ui_kit

namespace home {

// One workspace of the home window; rebuilt from the window's state on every change.
class WorkspaceView : public QWidget {
    Q_OBJECT
public:
    WorkspaceView(QWidget* home, MacOSWorkspaceSection section);
    MacOSWorkspaceSection section() const { return section_; }
    virtual void refresh(bool sidebarVisible, bool docked) = 0;

private:
    MacOSWorkspaceSection section_;
};

// A workspace that shows a chat viewer under a header: the sidebar toggle, an icon, a
// title over a subtitle, and toolbar pills that drive the viewer. Below the compact
// width, and wherever their labels would leave the title less than a readable width,
// the pills show their icons only.
class ViewerWorkspace : public WorkspaceView {
    Q_OBJECT
public:
    // The title keeps at least this much (or its whole text, when shorter) beside labelled pills.
    static constexpr int kReadableTitleWidth = 160;

protected:
    ViewerWorkspace(ViewerWorkspaceHost& host, MacOSWorkspaceSection section, int compactHeaderWidth);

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
    void addPill(ui_kit::ToolbarAction* pill, const char* name);

    // The viewer shown now, reported to the window; dropViewer() also drops it.
    void setViewer(ChatViewerState* viewer);
    void dropViewer();
    virtual void layoutChildren() = 0;
    void updateCompact();
    // The header's width with every shown pill labelled and the title readable.
    int widthWithLabels() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    ui_kit::FrostedBar* header_ = nullptr;
    ui_kit::SidebarToggleButton* toggle_ = nullptr;
    ui_kit::ElidedLabel* title_ = nullptr;
    ui_kit::ElidedLabel* subtitle_ = nullptr;
    std::vector<ui_kit::ToolbarAction*> pills_;
    QPointer<ChatViewerState> viewer_;

private:
    ViewerWorkspaceHost& host_;
    int compactHeaderWidth_;
};

// A workspace that shows only its header with the sidebar toggle.
class EmptyWorkspace : public WorkspaceView {
    Q_OBJECT
public:
    EmptyWorkspace(WorkspaceHost& host, MacOSWorkspaceSection section);
    void refresh(bool sidebarVisible, bool docked) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* header_;
    ui_kit::SidebarToggleButton* toggle_;
};

} // namespace home

} // namespace dovrin
