#include "screens/home/macos_home.h"

#include "framework/notices.h"
#include "framework/still_shown.h"
#include "library/archive_import.h"
#include "screens/home/macos_sidebar.h"
#include "ui_kit/buttons.h"
#include "ui_kit/colors.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/surfaces.h"

#include <QEvent>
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

namespace macos {

WorkspaceView::WorkspaceView(MacOSHome* home, MacOSWorkspaceSection section)
    : QWidget(home), home_(home), section_(section)
{
    setObjectName(toString(section));
}

ViewerWorkspace::ViewerWorkspace(MacOSHome* home, MacOSWorkspaceSection section, ViewerKey viewerKey,
                                 int compactHeaderWidth)
    : WorkspaceView(home, section), viewerKey_(viewerKey), compactHeaderWidth_(compactHeaderWidth)
{
}

void ViewerWorkspace::buildHeader(QWidget* parent, QWidget* icon, const QString& title, const HeaderNames& names)
{
    header_ = new FrostedBar(parent);
    header_->setObjectName(names.header);
    header_->installEventFilter(this);
    QHBoxLayout* row = header_->row();

    toggle_ = home()->_buildSidebarToggleButton(true);
    toggle_->setParent(header_);
    row->addWidget(toggle_);
    icon->setParent(header_);
    row->addWidget(icon);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->setContentsMargins(0, 0, 0, 0);
    title_ = new ElidedLabel(title, 15, QFont::Bold, textColor, header_);
    title_->setObjectName(names.title);
    subtitle_ = new ElidedLabel(QString(), 11.5, QFont::Normal, kGreyText, header_);
    subtitle_->setObjectName(names.subtitle);
    titles->addStretch(1);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    titles->addStretch(1);
    row->addLayout(titles, 1);
}

void ViewerWorkspace::addViewerPills(const ViewerToolTips& toolTips, const std::array<const char*, 4>& names)
{
    QPointer<MacOSHome> h(home());
    const ViewerKey key = viewerKey_;
    // The viewer commands do nothing while no viewer exists.
    const auto withViewer = [h, key](auto command) {
        return [h, key, command] {
            if (h && h->_state.*key)
                command((h->_state.*key).data(), h.data());
        };
    };
    MacOSHome* w = home();
    addPill(w->_buildToolbarAction(Icon::search, QStringLiteral("Search"),
                                   withViewer([](ChatViewerState* v, MacOSHome*) { v->toggleSearchBar(); }),
                                   toolTips.search),
            names[0]);
    addPill(w->_buildToolbarAction(Icon::photoLibrary, QStringLiteral("Media & Docs"),
                                   withViewer([](ChatViewerState* v, MacOSHome* m) { v->openMediaLibrary(m); }),
                                   QStringLiteral("Open Media, Links, and Docs")),
            names[1]);
    addPill(w->_buildToolbarAction(Icon::calendar, QStringLiteral("Jump to Date"),
                                   withViewer([](ChatViewerState* v, MacOSHome* m) { v->showDatePicker(m); }),
                                   toolTips.date),
            names[2]);
    addPill(w->_buildToolbarAction(Icon::switchView, QStringLiteral("Switch View"),
                                   withViewer([](ChatViewerState* v, MacOSHome*) { v->switchSenderReceiver(); }),
                                   toolTips.switchView),
            names[3]);
}

void ViewerWorkspace::addPill(ToolbarAction* pill, const char* name)
{
    pill->setParent(header_);
    pill->setObjectName(QLatin1String(name));
    header_->row()->addWidget(pill);
    pills_.push_back(pill);
}

void ViewerWorkspace::dropViewer()
{
    if (viewer_) {
        viewer_->hide();
        viewer_->deleteLater();
        viewer_.clear();
    }
    (state().*viewerKey_).clear();
}

void ViewerWorkspace::updateCompact()
{
    const bool compact = header_->width() < compactHeaderWidth_;
    for (ToolbarAction* p : pills_)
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

EmptyWorkspace::EmptyWorkspace(MacOSHome* home, MacOSWorkspaceSection section) : WorkspaceView(home, section)
{
    auto* header = new FrostedBar(this);
    header_ = header;
    toggle_ = home->_buildSidebarToggleButton(true);
    toggle_->setParent(header);
    header->row()->addWidget(toggle_);
    header->row()->addStretch(1);
}

void EmptyWorkspace::refresh(bool sidebarVisible, bool docked)
{
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);
}

void EmptyWorkspace::resizeEvent(QResizeEvent* event)
{
    WorkspaceView::resizeEvent(event);
    header_->setGeometry(0, 0, width(), 60);
}

namespace {

// The dark veil under an overlaid sidebar; a click on it hides the sidebar.
class Scrim : public QWidget {
public:
    Scrim(QWidget* parent, std::function<void()> onTap) : QWidget(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("sidebarScrim"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 90));
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 22));
    }
};

} // namespace

} // namespace macos

MacOSHome::MacOSHome(QWidget* parent) : GradientBackground(parent)
{
    setObjectName(QStringLiteral("MacOSHome"));
    setFocusPolicy(Qt::StrongFocus);
    _state.import = new library::ImportProgress(this);

    _divider = new macos::Divider(this);
    _scrim = new macos::Scrim(this, [this] { _toggleSidebar(true); });
    _sidebar = _buildSidebar(true);
    connect(_state.library.get(), &library::ChatLibrary::changed, this, [this] { rebuild(); });

    // Start: lifecycle events, then the loads, none of them awaited.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycleState s) { _didChangeAppLifecycleState(s); });
    _installShortcuts();
    rebuild();
    _initChatsAndStorage();
    _loadVersionInfo();
    _checkAuthState();
    QPointer<MacOSHome> self(this);
    runAfterFirstFrame(this, [self] {
        if (self)
            self->_checkStartupUpdates();
    });
}

MacOSHome::~MacOSHome()
{
    // End: the lifecycle connection and the search field go with this object; the
    // incognito folder is wiped by a run that no longer touches the window.
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
    disconnect(_state.library.get(), nullptr, this, nullptr);
    _inRebuild = true;  // nothing rebuilds a window that is going away
    _state._sidebarSearchController.clear();
    _cleanupIncognitoFolder();
}

bool MacOSHome::isSidebarVisible() const { return _state._sidebarOverride.value_or(_state._lastWideLayout); }
bool MacOSHome::isSidebarDocked() const { return _state._lastWideLayout && isSidebarVisible(); }
bool MacOSHome::isSidebarOverlaid() const { return !_state._lastWideLayout && isSidebarVisible(); }

void MacOSHome::resizeEvent(QResizeEvent* event)
{
    GradientBackground::resizeEvent(event);
    rebuild();
}

void MacOSHome::showEvent(QShowEvent* event)
{
    GradientBackground::showEvent(event);
    if (!_focusTaken) {
        _focusTaken = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void MacOSHome::rebuild()
{
    if (_inRebuild)
        return;
    _inRebuild = true;

    // The layout class of this width; crossing the breakpoint forgets the user's choice.
    const bool wide = width() >= kWideBreakpoint;
    if (wide != _state._lastWideLayout) {
        _state._lastWideLayout = wide;
        _state._sidebarOverride.reset();
    }
    const bool visible = _state._sidebarOverride.value_or(wide);
    const bool docked = wide && visible;
    const bool overlay = !wide && visible;

    macos::WorkspaceView* workspace = _buildWorkspaceContent(visible, docked);
    _buildSidebar(visible);

    const int h = height();
    if (docked) {
        _sidebar->setOverlayLook(false);
        _sidebar->setGeometry(0, 0, kSidebarWidth, h);
        _divider->setGeometry(kSidebarWidth, 0, 1, h);
        workspace->setGeometry(kSidebarWidth + 1, 0, std::max(0, width() - kSidebarWidth - 1), h);
    } else {
        workspace->setGeometry(rect());
    }
    _divider->setVisible(docked);
    _scrim->setVisible(overlay);
    _sidebar->setVisible(visible);
    workspace->show();
    if (overlay) {
        _scrim->setGeometry(rect());
        _scrim->raise();
        _sidebar->setOverlayLook(true);
        _sidebar->setGeometry(0, 0, std::min(kSidebarWidth, width()), h);
        _sidebar->raise();
    }
    _inRebuild = false;
}

macos::WorkspaceView* MacOSHome::_buildWorkspaceContent(bool visible, bool docked)
{
    if (!_workspace || _workspace->section() != _state._section) {
        if (_workspace) {
            // Its viewer goes with it, even before the deferred deletion.
            if (_workspace->section() == MacOSWorkspaceSection::chats)
                _state._chatViewerKey.clear();
            if (_workspace->section() == MacOSWorkspaceSection::incognito)
                _state._incognitoViewerKey.clear();
            // A control of the old workspace may be the one that switched: let it return first.
            _workspace->hide();
            _workspace->deleteLater();
            _workspace.clear();
        }
        switch (_state._section) {
        case MacOSWorkspaceSection::chats:
            _workspace = _buildChatsWorkspace(visible, docked);
            break;
        case MacOSWorkspaceSection::incognito:
            _workspace = _buildIncognitoWorkspace(visible, docked);
            break;
        case MacOSWorkspaceSection::storage:
            _workspace = _buildStorageWorkspace(visible, docked);
            break;
        case MacOSWorkspaceSection::about:
            _workspace = _buildAboutWorkspace(visible, docked);
            break;
        }
        _workspace->lower();
    }
    _workspace->refresh(visible, docked);
    return _workspace;
}

void MacOSHome::_switchSection(MacOSWorkspaceSection section, bool closeOverlayOnNarrow)
{
    if (_state._section == MacOSWorkspaceSection::incognito && section != MacOSWorkspaceSection::incognito)
        _cleanupIncognitoFolder();
    _state._section = section;
    if (closeOverlayOnNarrow && !_state._lastWideLayout)
        _state._sidebarOverride = false;
    rebuild();
    if (section == MacOSWorkspaceSection::storage)
        _state.library->_calculateStorageSizes();
}

void MacOSHome::_toggleSidebar(bool visible)
{
    _state._sidebarOverride = !visible;
    rebuild();
}

void MacOSHome::_openChat(const QString& folderValue, bool closeOverlayOnNarrow)
{
    // Leaving the incognito workspace wipes its chat, whichever control leaves it.
    if (_state._section == MacOSWorkspaceSection::incognito)
        _cleanupIncognitoFolder();
    _state._section = MacOSWorkspaceSection::chats;
    if (closeOverlayOnNarrow && !_state._lastWideLayout)
        _state._sidebarOverride = false;
    // The library's change signal rebuilds.
    _state.library->openChat(folderValue);
}

void MacOSHome::_installShortcuts()
{
    // A binding matches only its exact modifiers, so Shift, Option or the other of Command
    // and Control cancels it.
    using macos::HomeCommand;
    for (const macos::HomeShortcut& binding : macos::homeShortcuts()) {
        auto* shortcut = new QShortcut(macos::shortcutKeys(binding.command), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this, command = binding.command] {
            switch (command) {
            case HomeCommand::toggleSidebar: _toggleSidebar(isSidebarVisible()); break;
            case HomeCommand::pickAndImportZip: _pickAndImportZip(); break;
            case HomeCommand::showImportDialog: _showImportDialog(); break;
            case HomeCommand::refreshChats: _initChatsAndStorage(true); break;
            case HomeCommand::toggleSearch: _toggleSearchOfShownViewer(); break;
            case HomeCommand::showChats: _switchSection(MacOSWorkspaceSection::chats); break;
            case HomeCommand::showIncognito: _switchSection(MacOSWorkspaceSection::incognito); break;
            case HomeCommand::showStorage: _switchSection(MacOSWorkspaceSection::storage); break;
            case HomeCommand::showAbout: _switchSection(MacOSWorkspaceSection::about); break;
            }
        });
    }
}

void MacOSHome::_toggleSearchOfShownViewer()
{
    ChatViewerState* viewer = nullptr;
    if (_state._section == MacOSWorkspaceSection::chats)
        viewer = _state._chatViewerKey.data();
    else if (_state._section == MacOSWorkspaceSection::incognito)
        viewer = _state._incognitoViewerKey.data();
    if (viewer)
        viewer->toggleSearchBar();
}

SidebarToggleButton* MacOSHome::_buildSidebarToggleButton(bool visible)
{
    auto* button = new SidebarToggleButton;
    button->setSidebarVisible(visible);
    QPointer<SidebarToggleButton> guard(button);
    connect(button, &QAbstractButton::clicked, this, [this, guard] {
        if (guard)
            _toggleSidebar(guard->sidebarVisible());
    });
    return button;
}

ToolbarAction* MacOSHome::_buildToolbarAction(Icon icon, const QString& label,
                                              std::function<void()> action, const QString& toolTip,
                                              bool compact, bool isActive)
{
    auto* pill = new ToolbarAction(icon, label, toolTip);
    pill->setCompact(compact);
    pill->setActive(isActive);
    connect(pill, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    return pill;
}

QWidget* MacOSHome::_buildDesktopCard(QWidget* child, int padding, std::optional<QMargins> margin)
{
    auto* card = new DesktopCard(child, padding);
    if (!margin)
        return card;
    auto* outer = new QWidget;
    auto* layout = new QVBoxLayout(outer);
    layout->setContentsMargins(*margin);
    layout->addWidget(card);
    return outer;
}

void MacOSHome::_showErrorNotice(const QString& message)
{
    if (!isStillShown(this))
        return;
    NoticeOptions n;
    n.text = message;
    n.background = QColor::fromRgba(0xFFD32F2F);
    n.foreground = Qt::white;
    n.width = 360;
    n.durationMs = 4000;
    Notices::show(this, n);
}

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
    auto library = _state.library;
    auto load = library->_initChatsAndStorage();
    co_await std::move(load);
    if (const auto notice = library->takeIndexNotice(); notice && shown)
        _showErrorDialog(*notice);
    if (showToast && shown) {
        NoticeOptions n;
        n.text = QString::fromUtf16(library::kChatsRefreshedNotice);
        n.width = 220;
        n.durationMs = 1000;
        Notices::show(this, n);
    }
}

Observable<double>& MacOSHome::_importProgress() { return _state.import->progress; }
Observable<QString>& MacOSHome::_importStatus() { return _state.import->status; }

} // namespace dovrin
