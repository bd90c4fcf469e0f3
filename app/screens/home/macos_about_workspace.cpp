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

namespace dovrin::macos {

namespace {

constexpr int kHeaderHeight = 60;

const QString kCheckForUpdates = QStringLiteral("Check for Updates");

QString updateToText(const UpdateInfo& info) { return QStringLiteral("Update to v") + info.latestVersion; }

QLabel* heading(const QString& text)
{
    QLabel* l = makeLabel(text, 18, QFont::Bold, style::accent);
    l->setObjectName(QStringLiteral("guideHeading"));
    return l;
}

// One tile of a guide: the icon on a light tile beside the title over the text.
QWidget* _buildGuideTile(Icon icon, const QString& title, const QString& text);

} // namespace

MacOSAboutWorkspace::MacOSAboutWorkspace(AboutWorkspaceHost& host)
    : WorkspaceView(host.homeWindow(), MacOSWorkspaceSection::about), host_(host)
{
    QPointer<QWidget> h(host.homeWindow());
    AboutWorkspaceHost* hostPtr = &host;
    const auto manualCheck = [h, hostPtr] {
        if (h)
            hostPtr->_manualCheckForUpdates();
    };

    header_ = new FrostedBar(this);
    header_->setObjectName(QStringLiteral("aboutHeader"));
    toggle_ = host_._buildSidebarToggleButton(true);
    toggle_->setParent(header_);
    QHBoxLayout* row = header_->row();
    row->addWidget(toggle_);
    row->addWidget(new IconView(Icon::info, style::accent, 22, header_));
    auto* title = new ElidedLabel(QStringLiteral("Help, Export Guide & About"), 16, QFont::Bold, style::text, header_);
    title->setObjectName(QStringLiteral("aboutTitle"));
    row->addWidget(title, 1);
    updateAction_ = _buildToolbarAction(Icon::systemUpdate, kCheckForUpdates, manualCheck,
                                        QStringLiteral("Check if a newer version of Dovrin is available"));
    updateAction_->setObjectName(QStringLiteral("aboutUpdateAction"));
    // The header's account action leaves at once, without the confirmation.
    const auto leave = [h] {
        if (h)
            _openLandingScreen(h, false);
    };
    signInAction_ =
        _buildToolbarAction(Icon::personAdd, QStringLiteral("Sign In / Sign Up"), leave,
                            QStringLiteral("Return to the landing screen to create an account or sign in"));
    signInAction_->setObjectName(QStringLiteral("aboutSignInAction"));
    signOutAction_ = _buildToolbarAction(Icon::signOut, QStringLiteral("Sign Out"), leave,
                                         QStringLiteral("Sign out and return to landing screen"));
    signOutAction_->setObjectName(QStringLiteral("aboutSignOutAction"));
    for (ToolbarAction* action : {updateAction_, signInAction_, signOutAction_}) {
        action->setParent(header_);
        row->addWidget(action);
    }

    QScrollArea* scroll = makeWorkspaceScroll(this);
    scroll->setObjectName(QStringLiteral("aboutBody"));
    body_ = scroll;

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("aboutPage"));
    page->setStyleSheet(QStringLiteral("#aboutPage{background:transparent;}"));
    QVBoxLayout* col = addCentredColumn(page, kBodyMaxWidth);

    col->addWidget(buildProductCard());
    col->addSpacing(32);
    col->addWidget(buildGuide(
        QStringLiteral("How to Use Dovrin"), QStringLiteral("usageGuide"),
        {{
            {Icon::addCircle, QStringLiteral("1. Import Chat (%1)").arg(shortcutHint(HomeCommand::pickAndImportZip)),
             QStringLiteral("Click the \"+ Import\" button in the sidebar to import a WhatsApp exported chat .zip "
                            "archive.")},
            {Icon::chatBubble, QStringLiteral("2. Browse & Search (%1)").arg(shortcutHint(HomeCommand::toggleSearch)),
             QStringLiteral("Select any chat in the left sidebar to read messages, filter by date, or search "
                            "keywords.")},
            {Icon::switchView, QStringLiteral("3. Switch Sender / Receiver View"),
             QStringLiteral("Use the \"Switch View\" button in the top toolbar to flip which participant appears on "
                            "the right side.")},
            {Icon::privacy, QStringLiteral("4. Incognito Mode"),
             QStringLiteral("Open sensitive chat exports in Incognito Mode so all extracted files are automatically "
                            "deleted when you leave.")},
        }}));
    col->addSpacing(32);
    col->addWidget(buildGuide(
        QStringLiteral("How to Export a Chat from WhatsApp"), QStringLiteral("exportGuide"),
        {{
            {Icon::phone, QStringLiteral("Step 1 \u2014 Open the Chat in WhatsApp"),
             QStringLiteral("Open the individual or group conversation you want to export on your phone.")},
            {Icon::moreDots, QStringLiteral("Step 2 \u2014 Open Chat Menu"),
             QStringLiteral("Tap the three dots (\u22EE) on Android or tap the contact/group header at the top on "
                            "iOS.")},
            {Icon::share, QStringLiteral("Step 3 \u2014 Select \"Export Chat\""),
             QStringLiteral("Choose \"Include Media\" to include photos, videos, voice notes, and PDFs, or \"Without "
                            "Media\" for text only.")},
            {Icon::laptop, QStringLiteral("Step 4 \u2014 Send the .zip File to Your Mac"),
             QStringLiteral("AirDrop or save the exported .zip archive to your Mac and open it in Dovrin.")},
        }}));
    col->addSpacing(32);
    auto* trademark = wrappedLabel(QStringLiteral("WhatsApp is a trademark of WhatsApp LLC. This app is not affiliated "
                                                  "with, endorsed, or sponsored by WhatsApp LLC."),
                                   11.5, QFont::Normal, style::faint);
    trademark->setObjectName(QStringLiteral("trademarkNote"));
    trademark->setAlignment(Qt::AlignCenter);
    col->addWidget(trademark);
    col->addStretch(1);
    scroll->setWidget(page);
    arrange(false, false);
}

void MacOSAboutWorkspace::arrange(bool stackCard, bool oneColumn)
{
    if (arranged_ == std::pair(stackCard, oneColumn))
        return;
    arranged_ = std::pair(stackCard, oneColumn);
    productRow_->setDirection(stackCard ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const int columns = oneColumn ? 1 : 2;
    for (size_t g = 0; g < grids_.size(); ++g) {
        for (size_t i = 0; i < tiles_[g].size(); ++i) {
            grids_[g]->removeWidget(tiles_[g][i]);
            grids_[g]->addWidget(tiles_[g][i], int(i) / columns, int(i) % columns);
        }
        grids_[g]->setColumnStretch(0, 1);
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
    titleRow->addWidget(makeLabel(QStringLiteral("Dovrin for macOS"), 20, QFont::Bold, style::text));
    pill_ = makeLabel(QString(), 11.5, QFont::DemiBold, Qt::white);
    pill_->setObjectName(QStringLiteral("updatePill"));
    pill_->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:3px 10px;")
                             .arg(style::accent.name(QColor::HexRgb)));
    titleRow->addWidget(pill_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    version_ = makeLabel(QString(), 13, QFont::Normal, style::muted);
    version_->setObjectName(QStringLiteral("versionText"));
    texts->addWidget(version_);
    auto* description = wrappedLabel(
        QStringLiteral("Offline WhatsApp chat export reader. Import and manage multiple chat archives, search "
                       "messages, and browse photos, videos, audio notes, and PDFs."), style::bodyStyle);
    description->setObjectName(QStringLiteral("productDescription"));
    texts->addWidget(description);
    cardSignOut_ = makeButton(QStringLiteral("Sign Out"), ButtonLook::textRed, nullptr, Icon::signOut);
    cardSignOut_->setObjectName(QStringLiteral("cardSignOutButton"));
    connect(cardSignOut_, &QAbstractButton::clicked, this, [guard] {
        if (guard)
            _confirmSignOut(guard);
    });
    texts->addWidget(cardSignOut_, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);

    cardUpdate_ = makeButton(kCheckForUpdates, ButtonLook::filled);
    cardUpdate_->setObjectName(QStringLiteral("cardUpdateButton"));
    // What it does follows the state at the moment of the click.
    connect(cardUpdate_, &QAbstractButton::clicked, this, [guard, host] {
        if (!guard)
            return;
        if (const auto& info = host->homeState()._updateInfo)
            UpdateManager::showUpdateDialog(guard, *info);
        else
            host->_manualCheckForUpdates();
    });
    row->addWidget(cardUpdate_, 0, Qt::AlignVCenter | Qt::AlignLeft);
    outer->addLayout(row);
    outer->addWidget(buildUpdateMessage());
    return _buildDesktopCard(content, 24);
}

QWidget* MacOSAboutWorkspace::buildUpdateMessage()
{
    QPointer<QWidget> guard(host_.homeWindow());
    AboutWorkspaceHost* host = &host_;
    auto* box = new RoundedBox(style::accentPanel, style::accentPanelBorder, 12);
    box->setObjectName(QStringLiteral("updateMessageBox"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new IconView(Icon::newRelease, style::accent, 20), 0, Qt::AlignVCenter);
    message_ = wrappedLabel(QString(), 13, QFont::Medium, style::text);
    message_->setObjectName(QStringLiteral("updateMessage"));
    row->addWidget(message_, 1);
    auto* refresh = makeButton(QStringLiteral("Refresh"), ButtonLook::text);
    refresh->setObjectName(QStringLiteral("refreshUpdateButton"));
    connect(refresh, &QAbstractButton::clicked, this, [guard, host] {
        if (guard)
            host->_manualCheckForUpdates();
    });
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    messageBox_ = box;
    return box;
}

QWidget* MacOSAboutWorkspace::buildGuide(const QString& title, const QString& name,
                                         const std::array<std::tuple<Icon, QString, QString>, 4>& tiles)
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
    const size_t which = grids_[0] ? 1 : 0;
    grids_[which] = grid;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const auto& [icon, tileTitle, text] = tiles[i];
        tiles_[which][i] = _buildGuideTile(icon, tileTitle, text);
    }
    column->addLayout(grid);
    return guide;
}

void MacOSAboutWorkspace::refresh(bool sidebarVisible, bool docked)
{
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);

    const auto& s = host_.homeState();
    const auto& info = s._updateInfo;
    updateAction_->setLabel(info ? updateToText(*info) : kCheckForUpdates);
    signInAction_->setVisible(s._isGuest);
    signOutAction_->setVisible(!s._isGuest);

    pill_->setText(info ? QStringLiteral("Update v") + info->latestVersion + QStringLiteral(" Available") : QString());
    pill_->setVisible(info.has_value());
    version_->setText(s._versionText);
    cardSignOut_->setVisible(!s._isGuest);
    cardUpdate_->setText(info ? updateToText(*info) : kCheckForUpdates);
    cardUpdate_->setIcon(icons::icon(info ? Icon::download : Icon::systemUpdate, Qt::white, 16));
    cardUpdate_->setIconSize(QSize(16, 16));
    message_->setText(info ? info->message : QString());
    messageBox_->setVisible(info.has_value());
}

void MacOSAboutWorkspace::resizeEvent(QResizeEvent* event)
{
    WorkspaceView::resizeEvent(event);
    placeHeaderAndBody(header_, body_, size(), kHeaderHeight, kHeaderHeight);
    const bool compact = width() < kCompactHeaderWidth;
    for (ToolbarAction* action : {updateAction_, signInAction_, signOutAction_})
        action->setCompact(compact);
    const int bodyWidth = std::min(width() - 2 * 28, kBodyMaxWidth);
    arrange(bodyWidth < kStackedCardWidth, bodyWidth < kOneColumnGuideWidth);
}

namespace {

QWidget* _buildGuideTile(Icon icon, const QString& title, const QString& text)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconTile(icon, 40, 22, 10, IconTile::Fill::solid, style::accentSoft, style::accent), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* titleLabel = wrappedLabel(title, 14, QFont::Bold, style::text);
    titleLabel->setObjectName(QStringLiteral("guideTileTitle"));
    QLabel* textLabel = wrappedLabel(text, 13, QFont::Normal, style::muted);
    textLabel->setObjectName(QStringLiteral("guideTileText"));
    texts->addWidget(titleLabel);
    texts->addWidget(textLabel);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    QWidget* tile = _buildDesktopCard(content, 18);
    tile->setObjectName(QStringLiteral("guideTile"));
    return tile;
}

} // namespace

} // namespace dovrin::macos
