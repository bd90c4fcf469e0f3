#include "screens/home/macos_chats_workspace.h"

#include "framework/navigator.h"
#include "framework/still_shown.h"
#include "screens/home/macos_welcome_state.h"
#include "ui_kit/buttons.h"
#include "ui_kit/colors.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace dovrin::macos {

namespace {
constexpr int kHeaderHeight = 60;
} // namespace

QString importedLine(const QString& date, const QString& time)
{
    if (date.isEmpty())
        return {};
    QString line = QStringLiteral("Imported ") + date + QLatin1Char(' ');
    if (!time.isEmpty())
        line += QStringLiteral("at ") + time;
    return line;
}

MacOSChatsWorkspace::MacOSChatsWorkspace(MacOSHome* home)
    : ViewerWorkspace(home, MacOSWorkspaceSection::chats, &MacOSHome::MacOSHomeState::_chatViewerKey,
                      kCompactHeaderWidth)
{
    chatPage_ = new QWidget(this);
    chatPage_->setObjectName(QStringLiteral("chatPage"));
    buildHeader(chatPage_, new IconTile(Icon::chatBubble, 34, 18, 17, IconTile::Fill::accentGradient, QColor(), Qt::white),
                QString(),
                {QStringLiteral("chatHeader"), QStringLiteral("chatTitle"), QStringLiteral("chatSubtitle")});
    addViewerPills({QStringLiteral("Search in Chat (%1)").arg(shortcutHint(HomeCommand::toggleSearch)), QStringLiteral("Jump to a specific date"),
                    QStringLiteral("Toggle Sender / Receiver side")},
                   {"searchPill", "mediaPill", "datePill", "switchViewPill"});

    QPointer<MacOSHome> h(home);
    delete_ = new IconButton(Icon::trash, kDangerRed, QStringLiteral("Delete Chat"), 34, 19, header_);
    delete_->setObjectName(QStringLiteral("deleteChatButton"));
    connect(delete_, &QAbstractButton::clicked, this, [this, h] {
        if (h && entry_)
            h->_confirmAndDeleteChat(*entry_);
    });
    header_->row()->addWidget(delete_);
}

void MacOSChatsWorkspace::refresh(bool sidebarVisible, bool docked)
{
    MacOSHome* h = home();
    const auto& lib = *state().library;
    const auto entry = lib._selectedChat();
    const auto path = lib._selectedChatFullPath();

    if (!entry || !path) {
        entry_.reset();
        dropViewer();
        chatPage_->hide();
        if (!welcome_) {
            welcome_ = h->_buildEmptyChatsState(sidebarVisible, docked);
            welcome_->setParent(this);
        }
        welcome_->setSidebarState(sidebarVisible, docked);
        welcome_->show();
        layoutChildren();
        return;
    }

    entry_ = *entry;
    if (welcome_) {
        welcome_->hide();
        welcome_->deleteLater();
        welcome_ = nullptr;
    }
    chatPage_->show();
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);

    const QString title = library::entryText(*entry, "name").value_or(QStringLiteral("Chat Preview"));
    const QString date = library::entryText(*entry, "date").value_or(QString());
    const QString time = library::shownTime(library::entryText(*entry, "time").value_or(QString()));
    title_->setText(title);
    const QString line = importedLine(date, time);
    subtitle_->setText(line);
    subtitle_->setVisible(!line.isEmpty());
    pills_[3]->setActive(lib.isChatViewSwapped());

    showViewer(*path);
    layoutChildren();
    updateCompact();
}

void MacOSChatsWorkspace::showViewer(const QString& folderPath)
{
    MacOSHome* h = home();
    QPointer<MacOSHome> guard(h);
    ChatViewer values{
        folderPath,
        false,
        h->errorCallback(),
        [guard] {
            if (guard)
                guard->_state.library->setChatViewSwapped(!guard->_state.library->isChatViewSwapped());
        },
    };
    if (!viewer_) {
        viewer_ = new ChatViewerState(std::move(values), chatPage_);
        viewer_->show();
    } else if (viewer_->widget().folderPath != folderPath) {
        viewer_->setWidget(std::move(values));
    }
    state()._chatViewerKey = viewer_;
}

void MacOSChatsWorkspace::layoutChildren()
{
    if (welcome_)
        welcome_->setGeometry(rect());
    chatPage_->setGeometry(rect());
    header_->setGeometry(0, 0, width(), kHeaderHeight);
    if (viewer_)
        viewer_->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight));
    header_->raise();
}

} // namespace dovrin::macos

namespace dovrin {

macos::WorkspaceView* MacOSHome::_buildChatsWorkspace(bool visible, bool docked)
{
    auto* workspace = new macos::MacOSChatsWorkspace(this);
    workspace->refresh(visible, docked);
    return workspace;
}

QCoro::Task<> MacOSHome::_confirmAndDeleteChat(library::ChatEntry entry)
{
    const QString name = library::entryText(entry, "name").value_or(QStringLiteral("this chat"));
    const QString folder = library::entryFolder(entry);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new IconView(Icon::trash, kDangerRed, 22));
    titleRow->addWidget(makeLabel(QStringLiteral("Delete Chat"), 18, QFont::Bold, textColor));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* text = wrappedLabel(QStringLiteral("Are you sure you want to delete \"") + name
                              + QStringLiteral("\"? This will permanently remove its messages and media from "
                                               "Dovrin."),
                          13.5, QFont::Normal, QColor::fromRgba(0xFF374151));
    text->setObjectName(QStringLiteral("deleteConfirmationText"));
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonLook::text, nullptr, std::nullopt,
                              QColor::fromRgba(0xFF374151));
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    auto* confirm = makeButton(QStringLiteral("Delete"), ButtonLook::filledRed);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    auto* card = new DesktopCard(content, 24);
    card->setObjectName(QStringLiteral("deleteChatDialog"));
    connect(cancel, &QAbstractButton::clicked, card, [card] { Navigator::of(card)->pop(false); });
    connect(confirm, &QAbstractButton::clicked, card, [card] { Navigator::of(card)->pop(true); });

    DialogOptions options;
    options.barrierLabel = QStringLiteral("Delete Chat");
    options.maxSize = QSize(440, 0);
    options.name = QStringLiteral("deleteChatDialog");
    StillShown shown(this);
    auto library = _state.library;
    auto dialog = showDialog(this, card, options);
    const QVariant answer = co_await std::move(dialog);
    if (!shown || !answer.toBool())
        co_return;
    auto deletion = library->_deleteChatByFolder(folder, entry);
    if (!co_await std::move(deletion) && shown)
        _showErrorDialog(QString::fromUtf16(library::kDeleteFailedMessage));
}

} // namespace dovrin
