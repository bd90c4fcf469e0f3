/*
 * Holds the helpers and base classes the workspaces share. _buildToolbarAction wraps a callback in
 * a toolbar pill, and _buildDesktopCard wraps a widget in a card with an optional outer margin.
 * WorkspaceView names itself after its section. ViewerWorkspace builds a header with the toggle,
 * an icon, the title pair and four viewer pills, and reports the viewer it holds to the host. It
 * switches every pill to compact when the header grows narrower than either a fixed threshold or
 * the width the labelled pills need; an event filter on the header's resize events drives that
 * check. EmptyWorkspace has only a header with the toggle.
 */
#include "screens/home/workspace_view.h"

#include "ui_kit/buttons.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace dovrin {

namespace home {

ui_kit::ToolbarAction* _buildToolbarAction(ui_kit::Icon icon, const QString& label, std::function<void()> action,
                                           const QString& toolTip, bool compact, bool isActive)
{
    auto* pill = new ui_kit::ToolbarAction(icon, label, toolTip);
    pill->setCompact(compact);
    pill->setActive(isActive);
    // The callback is moved into the lambda, and an empty function makes the click do nothing. The
    // pill is the connection's context, so the connection ends with the pill.
    QObject::connect(pill, &QAbstractButton::clicked, pill, [action = std::move(action)] {
        if (action)
            action();
    });
    return pill;
}

QWidget* _buildDesktopCard(QWidget* child, int padding, std::optional<QMargins> margin)
{
    auto* card = new ui_kit::DesktopCard(child, padding);
    // With no margin the card is returned as it is; otherwise it is wrapped in a plain widget
    // whose layout margins supply the outer spacing.
    if (!margin)
        return card;
    auto* outer = new QWidget;
    auto* layout = new QVBoxLayout(outer);
    layout->setContentsMargins(*margin);
    layout->addWidget(card);
    return outer;
}

WorkspaceView::WorkspaceView(QWidget* home, MacOSWorkspaceSection section) : QWidget(home), section_(section)
{
    setObjectName(toString(section));
}

ViewerWorkspace::ViewerWorkspace(ViewerWorkspaceHost& host, MacOSWorkspaceSection section, int compactHeaderWidth)
    : WorkspaceView(host.homeWindow(), section), host_(host), compactHeaderWidth_(compactHeaderWidth)
{
}

void ViewerWorkspace::buildHeader(QWidget* parent, QWidget* icon, const QString& title, const HeaderNames& names)
{
    header_ = new ui_kit::FrostedBar(parent);
    header_->setObjectName(names.header);
    // The filter lets a header resize recompute the compact state of the pills.
    header_->installEventFilter(this);
    QHBoxLayout* row = header_->row();

    toggle_ = host_._buildSidebarToggleButton(true);
    toggle_->setParent(header_);
    row->addWidget(toggle_);
    icon->setParent(header_);
    row->addWidget(icon);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->setContentsMargins(0, 0, 0, 0);
    title_ = new ui_kit::ElidedLabel(title, 15, QFont::Bold, ui_kit::style::text, header_);
    title_->setObjectName(names.title);
    subtitle_ = new ui_kit::ElidedLabel(QString(), 11.5, QFont::Normal, ui_kit::style::muted, header_);
    subtitle_->setObjectName(names.subtitle);
    // The stretches above and below centre the title and subtitle vertically within the header
    // row.
    titles->addStretch(1);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    titles->addStretch(1);
    row->addLayout(titles, 1);
}

void ViewerWorkspace::addViewerPills(const ViewerToolTips& toolTips, const std::array<const char*, 4>& names)
{
    // Each command checks at click time, not at build time, that the workspace still exists and
    // that a viewer is set. The viewer and the home window are then passed into the command.
    QPointer<ViewerWorkspace> self(this);
    // The viewer commands do nothing while no viewer exists.
    const auto withViewer = [self](auto command) {
        return [self, command] {
            if (self && self->viewer_)
                command(self->viewer_.data(), self->host_.homeWindow());
        };
    };
    addPill(_buildToolbarAction(ui_kit::Icon::search, QStringLiteral("Search"),
                                withViewer([](ChatViewerState* v, QWidget*) { v->toggleSearchBar(); }), toolTips.search),
            names[0]);
    addPill(_buildToolbarAction(ui_kit::Icon::photoLibrary, QStringLiteral("Media & Docs"),
                                withViewer([](ChatViewerState* v, QWidget* m) { v->openMediaLibrary(m); }),
                                QStringLiteral("Open Media, Links, and Docs")),
            names[1]);
    addPill(_buildToolbarAction(ui_kit::Icon::calendar, QStringLiteral("Jump to Date"),
                                withViewer([](ChatViewerState* v, QWidget* m) { v->showDatePicker(m); }), toolTips.date),
            names[2]);
    addPill(_buildToolbarAction(ui_kit::Icon::switchView, QStringLiteral("Switch View"),
                                withViewer([](ChatViewerState* v, QWidget*) { v->switchSenderReceiver(); }),
                                toolTips.switchView),
            names[3]);
}

void ViewerWorkspace::addPill(ui_kit::ToolbarAction* pill, const char* name)
{
    pill->setParent(header_);
    pill->setObjectName(QLatin1String(name));
    header_->row()->addWidget(pill);
    // pills_ holds each pill so updateCompact can reach all of them.
    pills_.push_back(pill);
}

void ViewerWorkspace::setViewer(ChatViewerState* viewer)
{
    viewer_ = viewer;
    host_.setShownViewer(section(), viewer);
}

void ViewerWorkspace::dropViewer()
{
    // An existing viewer is hidden at once and deleted later. The host is told about nullptr even
    // when there was no viewer.
    if (viewer_) {
        viewer_->hide();
        viewer_->deleteLater();
        viewer_.clear();
    }
    host_.setShownViewer(section(), nullptr);
}

// Adds the row margins, each visible widget's width (pills at their labelled width), the wider of
// the two titles capped at kReadableTitleWidth, and one spacing between each pair of shown items.
// For example, margins 12 + 12, items 30, 200 and 90, and spacing 8 give 24 + 320 + 16 = 360.
int ViewerWorkspace::widthWithLabels() const
{
    const QHBoxLayout* row = header_->row();
    const QMargins margins = row->contentsMargins();
    int need = margins.left() + margins.right();
    int shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (QWidget* w = item->widget()) {
            // Hidden widgets add neither their width nor a spacing.
            if (w->isHidden())
                continue;
            auto* pill = qobject_cast<ui_kit::ToolbarAction*>(w);
            need += pill ? pill->labelledWidth() : w->sizeHint().width();
        } else if (item->layout()) {
            int titles = title_->sizeHint().width();
            // The subtitle counts only while it is shown.
            if (!subtitle_->isHidden())
                titles = std::max(titles, subtitle_->sizeHint().width());
            need += std::min(titles, kReadableTitleWidth);
        } else {
            // Items that are neither a widget nor a layout, such as spacers, are skipped and not
            // counted as shown.
            continue;
        }
        ++shown;
    }
    return need + row->spacing() * std::max(0, shown - 1);
}

void ViewerWorkspace::updateCompact()
{
    const int width = header_->width();
    // Pills go compact below the fixed threshold, or below the width that labelled pills would
    // need, whichever is greater.
    const bool compact = width < compactHeaderWidth_ || width < widthWithLabels();
    for (ui_kit::ToolbarAction* p : pills_)
        p->setCompact(compact);
}

bool ViewerWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_ && event->type() == QEvent::Resize)
        updateCompact();
    return WorkspaceView::eventFilter(watched, event);
}

void ViewerWorkspace::resizeEvent(QResizeEvent* event)
{
    WorkspaceView::resizeEvent(event);
    layoutChildren();
}

EmptyWorkspace::EmptyWorkspace(WorkspaceHost& host, MacOSWorkspaceSection section)
    : WorkspaceView(host.homeWindow(), section)
{
    auto* header = new ui_kit::FrostedBar(this);
    header_ = header;
    toggle_ = host._buildSidebarToggleButton(true);
    toggle_->setParent(header);
    header->row()->addWidget(toggle_);
    header->row()->addStretch(1);
}

void EmptyWorkspace::refresh(bool sidebarVisible, bool docked)
{
    // The toggle is hidden while the sidebar is docked.
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);
}

void EmptyWorkspace::resizeEvent(QResizeEvent* event)
{
    WorkspaceView::resizeEvent(event);
    // The header spans the full width at a height of 60 px; the rest of the area is left as it is.
    header_->setGeometry(0, 0, width(), 60);
}

} // namespace home

} // namespace dovrin
