/*
 * Builds the help and about workspace: a frosted header with the sidebar toggle and three toolbar
 * actions, over a scrolled, centred column holding the product card, two guides of four tiles and
 * a trademark note. The constructor builds every widget once and keeps pointers to those that
 * change. refresh() reads the host's state (update info, version text, guest flag) and sets labels
 * and visibility from it. resizeEvent places header and body and calls arrange(), which switches
 * the card between side by side and stacked and the guides between two columns and one. Click
 * handlers hold the home window in a QPointer and do nothing once it is gone.
 */
#include "screens/home/macos_about_workspace.h"

#include "framework/app_engine.h"
#include "framework/still_shown.h"
#include "screens/home/macos_account.h"
#include "screens/update/update_manager.h"
#include "ui_kit/buttons.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/layouts.h"
#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dovrin::home {

namespace {

constexpr int kHeaderHeight = 60;

const QString kCheckForUpdates = QStringLiteral("Check for Updates");

// For a latestVersion of "2.1.0" this gives "Update to v2.1.0"; the header action and the card
// button share this text.
QString updateToText(const UpdateInfo& info) { return QStringLiteral("Update to v") + info.latestVersion; }

QLabel* heading(const QString& text)
{
    QLabel* l = ui_kit::makeLabel(text, 18, QFont::Bold, ui_kit::style::accent);
    l->setObjectName(QStringLiteral("guideHeading"));
    return l;
}

// One tile of a guide: the icon on a light tile beside the title over the text.
QWidget* _buildGuideTile(ui_kit::Icon icon, const QString& title, const QString& text);

} // namespace

MacOSAboutWorkspace::MacOSAboutWorkspace(AboutWorkspaceHost& host)
    : WorkspaceView(host.homeWindow(), MacOSWorkspaceSection::about), host_(host)
{
    // The lambdas below call through hostPtr only while h still points at the home window, so a
    // click that arrives after the window is destroyed does nothing.
    QPointer<QWidget> h(host.homeWindow());
    AboutWorkspaceHost* hostPtr = &host;
    // The task that _manualCheckForUpdates returns is not awaited here.
    const auto manualCheck = [h, hostPtr] {
        if (h)
            hostPtr->_manualCheckForUpdates();
    };

    header_ = new ui_kit::FrostedBar(this);
    header_->setObjectName(QStringLiteral("aboutHeader"));
    // Built as visible; refresh() later sets its real visibility and state from the sidebar.
    toggle_ = host_._buildSidebarToggleButton(true);
    toggle_->setParent(header_);
    QHBoxLayout* row = header_->row();
    row->addWidget(toggle_);
    row->addWidget(new ui_kit::IconView(ui_kit::Icon::info, ui_kit::style::accent, 22, header_));
    auto* title = new ui_kit::ElidedLabel(QStringLiteral("Help, Export Guide & About"), 16, QFont::Bold, ui_kit::style::text, header_);
    title->setObjectName(QStringLiteral("aboutTitle"));
    row->addWidget(title, 1);
    updateAction_ = _buildToolbarAction(ui_kit::Icon::systemUpdate, kCheckForUpdates, manualCheck,
                                        QStringLiteral("Check if a newer version of Dovrin is available"));
    updateAction_->setObjectName(QStringLiteral("aboutUpdateAction"));
    // The header's account action leaves at once, without the confirmation.
    const auto leave = [h] {
        if (h)
            _openLandingScreen(h, false);
    };
    // Sign-in and sign-out share the same leave handler; refresh() shows only one of them,
    // depending on whether the user is a guest.
    signInAction_ =
        _buildToolbarAction(ui_kit::Icon::personAdd, QStringLiteral("Sign In / Sign Up"), leave,
                            QStringLiteral("Return to the landing screen to create an account or sign in"));
    signInAction_->setObjectName(QStringLiteral("aboutSignInAction"));
    signOutAction_ = _buildToolbarAction(ui_kit::Icon::signOut, QStringLiteral("Sign Out"), leave,
                                         QStringLiteral("Sign out and return to landing screen"));
    signOutAction_->setObjectName(QStringLiteral("aboutSignOutAction"));
    // The three actions join the header row after the title in this order; resizeEvent switches
    // all of them to compact together.
    for (ui_kit::ToolbarAction* action : {updateAction_, signInAction_, signOutAction_}) {
        action->setParent(header_);
        row->addWidget(action);
    }

    QScrollArea* scroll = ui_kit::makeWorkspaceScroll(this);
    scroll->setObjectName(QStringLiteral("aboutBody"));
    body_ = scroll;

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("aboutPage"));
    // The page has a transparent background, so whatever is behind the scroll area shows around
    // the centred column.
    page->setStyleSheet(QStringLiteral("#aboutPage{background:transparent;}"));
    QVBoxLayout* col = ui_kit::addCentredColumn(page, kBodyMaxWidth);

    col->addWidget(buildProductCard());
    col->addSpacing(32);
    // The first call to buildGuide fills slot 0 of grids_ and tiles_, and the second fills slot 1,
    // so this guide's tiles always use slot 0.
    col->addWidget(buildGuide(
        QStringLiteral("How to Use Dovrin"), QStringLiteral("usageGuide"),
        {{
            {ui_kit::Icon::addCircle, QStringLiteral("1. Import Chat (%1)").arg(ui_kit::shortcutHint(ui_kit::HomeCommand::pickAndImportZip)),
             QStringLiteral("Click the \"+ Import\" button in the sidebar to import a WhatsApp exported chat .zip "
                            "archive.")},
            {ui_kit::Icon::chatBubble, QStringLiteral("2. Browse & Search (%1)").arg(ui_kit::shortcutHint(ui_kit::HomeCommand::toggleSearch)),
             QStringLiteral("Select any chat in the left sidebar to read messages, filter by date, or search "
                            "keywords.")},
            {ui_kit::Icon::switchView, QStringLiteral("3. Switch Sender / Receiver View"),
             QStringLiteral("Use the \"Switch View\" button in the top toolbar to flip which participant appears on "
                            "the right side.")},
            {ui_kit::Icon::privacy, QStringLiteral("4. Incognito Mode"),
             QStringLiteral("Open sensitive chat exports in Incognito Mode so all extracted files are automatically "
                            "deleted when you leave.")},
        }}));
    col->addSpacing(32);
    col->addWidget(buildGuide(
        QStringLiteral("How to Export a Chat from WhatsApp"), QStringLiteral("exportGuide"),
        {{
            {ui_kit::Icon::phone, QStringLiteral("Step 1 \u2014 Open the Chat in WhatsApp"),
             QStringLiteral("Open the individual or group conversation you want to export on your phone.")},
            {ui_kit::Icon::moreDots, QStringLiteral("Step 2 \u2014 Open Chat Menu"),
             QStringLiteral("Tap the three dots (\u22EE) on Android or tap the contact/group header at the top on "
                            "iOS.")},
            {ui_kit::Icon::share, QStringLiteral("Step 3 \u2014 Select \"Export Chat\""),
             QStringLiteral("Choose \"Include Media\" to include photos, videos, voice notes, and PDFs, or \"Without "
                            "Media\" for text only.")},
            {ui_kit::Icon::laptop, QStringLiteral("Step 4 \u2014 Send the .zip File to Your Mac"),
             QStringLiteral("AirDrop or save the exported .zip archive to your Mac and open it in Dovrin.")},
        }}));
    col->addSpacing(32);
    auto* trademark = ui_kit::wrappedLabel(QStringLiteral("WhatsApp is a trademark of WhatsApp LLC. This app is not affiliated "
                                                          "with, endorsed, or sponsored by WhatsApp LLC."),
                                           11.5, QFont::Normal, ui_kit::style::faint);
    trademark->setObjectName(QStringLiteral("trademarkNote"));
    trademark->setAlignment(Qt::AlignCenter);
    col->addWidget(trademark);
    col->addStretch(1);
    scroll->setWidget(page);
    // Must come after buildProductCard and both buildGuide calls: it needs productRow_, and it is
    // what first puts the tiles into the grids.
    arrange(false, false);
}

void MacOSAboutWorkspace::arrange(bool stackCard, bool oneColumn)
{
    // arranged_ starts empty, so the first call always lays out; later calls with the same pair
    // return early, and a resize that crosses no threshold does not rebuild the grids.
    if (arranged_ == std::pair(stackCard, oneColumn))
        return;
    arranged_ = std::pair(stackCard, oneColumn);
    productRow_->setDirection(stackCard ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const int columns = oneColumn ? 1 : 2;
    // Tile i goes to row i / columns and column i % columns: with two columns, tiles 0..3 land at
    // (0,0), (0,1), (1,0), (1,1); with one, at (0,0) through (3,0). Each tile is removed before it
    // is re-added, so it moves to its new cell rather than staying in its old one.
    for (size_t g = 0; g < grids_.size(); ++g) {
        for (size_t i = 0; i < tiles_[g].size(); ++i) {
            grids_[g]->removeWidget(tiles_[g][i]);
            grids_[g]->addWidget(tiles_[g][i], int(i) / columns, int(i) % columns);
        }
        grids_[g]->setColumnStretch(0, 1);
        // In one column, column 1 holds no tiles and its stretch is set to 0, so column 0 takes
        // the whole width.
        grids_[g]->setColumnStretch(1, oneColumn ? 0 : 1);
    }
}

QWidget* MacOSAboutWorkspace::buildProductCard()
{
    QPointer<QWidget> guard(host_.homeWindow());
    AboutWorkspaceHost* host = &host_;

    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(18);

    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(20);
    productRow_ = row;
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("aboutLogo"));
    // The logo is scaled to 72 × dpr device pixels and tagged with dpr, so it draws at 72 logical
    // pixels without blurring; at a dpr of 2 the pixmap is 144×144. KeepAspectRatio fits a
    // non-square image inside that box.
    const qreal dpr = devicePixelRatioF();
    QPixmap pm = QPixmap(QStringLiteral(":/images/dovrin.png"))
                     .scaled(int(72 * dpr), int(72 * dpr), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    logo->setPixmap(pm);
    logo->setFixedSize(72, 72);
    row->addWidget(logo, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(ui_kit::makeLabel(QStringLiteral("Dovrin for macOS"), 20, QFont::Bold, ui_kit::style::text));
    // Empty until refresh() gives it the available version and shows it.
    pill_ = ui_kit::makeLabel(QString(), 11.5, QFont::DemiBold, Qt::white);
    pill_->setObjectName(QStringLiteral("updatePill"));
    pill_->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:3px 10px;")
                             .arg(ui_kit::style::accent.name(QColor::HexRgb)));
    titleRow->addWidget(pill_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    version_ = ui_kit::makeLabel(QString(), 13, QFont::Normal, ui_kit::style::muted);
    version_->setObjectName(QStringLiteral("versionText"));
    texts->addWidget(version_);
    auto* description = ui_kit::wrappedLabel(
        QStringLiteral("Offline WhatsApp chat export reader. Import and manage multiple chat archives, search "
                       "messages, and browse photos, videos, audio notes, and PDFs."), ui_kit::style::bodyStyle);
    description->setObjectName(QStringLiteral("productDescription"));
    texts->addWidget(description);
    // Unlike the header actions, this button goes through _confirmSignOut, which receives the home
    // window.
    cardSignOut_ = ui_kit::makeButton(QStringLiteral("Sign Out"), ui_kit::ButtonLook::textRed, nullptr, ui_kit::Icon::signOut);
    cardSignOut_->setObjectName(QStringLiteral("cardSignOutButton"));
    connect(cardSignOut_, &QAbstractButton::clicked, this, [guard] {
        if (guard)
            _confirmSignOut(guard);
    });
    texts->addWidget(cardSignOut_, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);

    cardUpdate_ = ui_kit::makeButton(kCheckForUpdates, ui_kit::ButtonLook::filled);
    cardUpdate_->setObjectName(QStringLiteral("cardUpdateButton"));
    // What it does follows the state at the moment of the click.
    connect(cardUpdate_, &QAbstractButton::clicked, this, [guard, host] {
        if (!guard)
            return;
        // When update info is already known, the click opens its dialog instead of checking again;
        // refresh() relabels the button to match.
        if (const auto& info = host->homeState()._updateInfo)
            UpdateManager::showUpdateDialog(guard, *info);
        else
            host->_manualCheckForUpdates();
    });
    row->addWidget(cardUpdate_, 0, Qt::AlignVCenter | Qt::AlignLeft);
    outer->addLayout(row);
    // Sits below the product row and is hidden by refresh() whenever no update info is known.
    outer->addWidget(buildUpdateMessage());
    return _buildDesktopCard(content, 24);
}

QWidget* MacOSAboutWorkspace::buildUpdateMessage()
{
    QPointer<QWidget> guard(host_.homeWindow());
    AboutWorkspaceHost* host = &host_;
    auto* box = new ui_kit::RoundedBox(ui_kit::style::accentPanel, ui_kit::style::accentPanelBorder, 12);
    box->setObjectName(QStringLiteral("updateMessageBox"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new ui_kit::IconView(ui_kit::Icon::newRelease, ui_kit::style::accent, 20), 0, Qt::AlignVCenter);
    message_ = ui_kit::wrappedLabel(QString(), 13, QFont::Medium, ui_kit::style::text);
    message_->setObjectName(QStringLiteral("updateMessage"));
    row->addWidget(message_, 1);
    auto* refresh = ui_kit::makeButton(QStringLiteral("Refresh"), ui_kit::ButtonLook::text);
    refresh->setObjectName(QStringLiteral("refreshUpdateButton"));
    // Starts a new check. The label shown here is updated only when refresh() runs again.
    connect(refresh, &QAbstractButton::clicked, this, [guard, host] {
        if (guard)
            host->_manualCheckForUpdates();
    });
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    // Kept so that refresh() can hide the whole box, not just clear its text.
    messageBox_ = box;
    return box;
}

QWidget* MacOSAboutWorkspace::buildGuide(const QString& title, const QString& name,
                                         const std::array<std::tuple<ui_kit::Icon, QString, QString>, 4>& tiles)
{
    auto* guide = new QWidget;
    guide->setObjectName(name);
    auto* column = new QVBoxLayout(guide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(heading(title));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    // Chooses slot 0 while it is empty and slot 1 after that.
    const size_t which = grids_[0] ? 1 : 0;
    grids_[which] = grid;
    // Tiles are only built and stored here; arrange() places them in the grid, and they stay
    // without a parent until it does.
    for (size_t i = 0; i < tiles.size(); ++i) {
        const auto& [icon, tileTitle, text] = tiles[i];
        tiles_[which][i] = _buildGuideTile(icon, tileTitle, text);
    }
    column->addLayout(grid);
    return guide;
}

// Nothing here watches the state. Shown values change only when the window calls refresh again,
// and a docked sidebar hides the toggle.
void MacOSAboutWorkspace::refresh(bool sidebarVisible, bool docked)
{
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);

    const auto& s = host_.homeState();
    const auto& info = s._updateInfo;
    // For latestVersion "2.1.0" the header reads "Update to v2.1.0" and the pill reads "Update
    // v2.1.0 Available"; with no info, both go back to "Check for Updates", and the pill is
    // hidden.
    updateAction_->setLabel(info ? updateToText(*info) : kCheckForUpdates);
    signInAction_->setVisible(s._isGuest);
    signOutAction_->setVisible(!s._isGuest);

    pill_->setText(info ? QStringLiteral("Update v") + info->latestVersion + QStringLiteral(" Available") : QString());
    pill_->setVisible(info.has_value());
    version_->setText(s._versionText);
    cardSignOut_->setVisible(!s._isGuest);
    cardUpdate_->setText(info ? updateToText(*info) : kCheckForUpdates);
    // The icon is rebuilt on each refresh: a download icon once an update is known, and the update
    // icon otherwise.
    cardUpdate_->setIcon(ui_kit::icons::icon(info ? ui_kit::Icon::download : ui_kit::Icon::systemUpdate, Qt::white, 16));
    cardUpdate_->setIconSize(QSize(16, 16));
    message_->setText(info ? info->message : QString());
    messageBox_->setVisible(info.has_value());
}

void MacOSAboutWorkspace::resizeEvent(QResizeEvent* event)
{
    WorkspaceView::resizeEvent(event);
    ui_kit::placeHeaderAndBody(header_, body_, size(), kHeaderHeight, kHeaderHeight);
    // At widths under 640 the three header actions show their icons only.
    const bool compact = width() < kCompactHeaderWidth;
    for (ui_kit::ToolbarAction* action : {updateAction_, signInAction_, signOutAction_})
        action->setCompact(compact);
    // 28 pixels of margin are taken off each side and the result is capped at 880. At a width of
    // 1000 this gives 880, so nothing changes. At 700 it gives 644, so the card stacks and the
    // guides keep two columns. At 600 it gives 544, so the card stacks and the guides use one
    // column.
    const int bodyWidth = std::min(width() - 2 * 28, kBodyMaxWidth);
    arrange(bodyWidth < kStackedCardWidth, bodyWidth < kOneColumnGuideWidth);
}

namespace {

QWidget* _buildGuideTile(ui_kit::Icon icon, const QString& title, const QString& text)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new ui_kit::IconTile(icon, 40, 22, 10, ui_kit::IconTile::Fill::solid, ui_kit::style::accentSoft, ui_kit::style::accent), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* titleLabel = ui_kit::wrappedLabel(title, 14, QFont::Bold, ui_kit::style::text);
    titleLabel->setObjectName(QStringLiteral("guideTileTitle"));
    QLabel* textLabel = ui_kit::wrappedLabel(text, 13, QFont::Normal, ui_kit::style::muted);
    textLabel->setObjectName(QStringLiteral("guideTileText"));
    texts->addWidget(titleLabel);
    texts->addWidget(textLabel);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // Each tile is its own card with 18 pixels of padding inside, so the tiles stand apart in the
    // grid.
    QWidget* tile = _buildDesktopCard(content, 18);
    tile->setObjectName(QStringLiteral("guideTile"));
    return tile;
}

} // namespace

} // namespace dovrin::home
