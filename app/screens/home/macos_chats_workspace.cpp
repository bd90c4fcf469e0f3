/*
 * Shows the library's selected chat: a header with its name, import line, toolbar pills and delete
 * button over a chat viewer, or a welcome state when nothing is selected. `refresh` reads the
 * selection from the host's library each time. With no selection it drops the viewer and shows the
 * welcome state; with one it removes the welcome state, fills the header and points the viewer at
 * the chat's folder, then lets `layoutChildren` place the pieces. The delete button goes through
 * the host to `_confirmAndDeleteChat`, which asks in a dialog, deletes by folder and reports a
 * failure in an error dialog.
 */
#include "screens/home/macos_chats_workspace.h"

#include "framework/navigator.h"
#include "framework/still_shown.h"
#include "screens/home/macos_import_dialog.h"
#include "screens/home/macos_welcome_state.h"
#include "ui_kit/buttons.h"
#include "ui_kit/dialog_options.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/labels.h"
#include "ui_kit/macos_shortcuts.h"
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace dovrin::home {

namespace {
// Height of the header strip; the viewer starts this far down and takes the rest of the height.
constexpr int kHeaderHeight = 60;
} // namespace

QString importedLine(const QString& date, const QString& time)
{
    // The date alone decides whether there is a line; a time without a date gives an empty result.
    if (date.isEmpty())
        return {};
    QString line = QStringLiteral("Imported ") + date + QLatin1Char(' ');
    if (!time.isEmpty())
        line += QStringLiteral("at ") + time;
    return line;
}

MacOSChatsWorkspace::MacOSChatsWorkspace(ChatsWorkspaceHost& host)
    : ViewerWorkspace(host, MacOSWorkspaceSection::chats, kCompactHeaderWidth), host_(host)
{
    chatPage_ = new QWidget(this);
    chatPage_->setObjectName(QStringLiteral("chatPage"));
    buildHeader(chatPage_, new ui_kit::IconTile(ui_kit::Icon::chatBubble, 34, 18, 17, ui_kit::IconTile::Fill::accentGradient, QColor(), Qt::white),
                QString(),
                {QStringLiteral("chatHeader"), QStringLiteral("chatTitle"), QStringLiteral("chatSubtitle")});
    // The search hint embeds the key binding of the toggle-search command, so the text follows
    // `shortcutHint`.
    addViewerPills({QStringLiteral("Search in Chat (%1)").arg(ui_kit::shortcutHint(ui_kit::HomeCommand::toggleSearch)), QStringLiteral("Jump to a specific date"),
                    QStringLiteral("Toggle Sender / Receiver side")},
                   {"searchPill", "mediaPill", "datePill", "switchViewPill"});

    // The button keeps only a QPointer to the home window. A click deletes only while that window
    // exists and a chat entry is held; with no chat open, it does nothing.
    QPointer<QWidget> h(host.homeWindow());
    delete_ = new ui_kit::IconButton(ui_kit::Icon::trash, ui_kit::style::danger, QStringLiteral("Delete Chat"), 34, 19, header_);
    delete_->setObjectName(QStringLiteral("deleteChatButton"));
    connect(delete_, &QAbstractButton::clicked, this, [this, h] {
        if (h && entry_)
            host_._confirmAndDeleteChat(*entry_);
    });
    header_->row()->addWidget(delete_);
}

void MacOSChatsWorkspace::refresh(bool sidebarVisible, bool docked)
{
    // The selection is read fresh on every refresh. A chat is shown only when both its entry and
    // its full path exist.
    const auto& lib = *host_.homeState().library_;
    const auto entry = lib._selectedChat();
    const auto path = lib._selectedChatFullPath();

    if (!entry || !path) {
        // With no chat, the viewer is dropped. The welcome state is built only the first time and
        // then reused across refreshes, with only its sidebar state updated.
        entry_.reset();
        dropViewer();
        chatPage_->hide();
        if (!welcome_) {
            welcome_ = _buildEmptyChatsState(host_.welcomeHost(), sidebarVisible, docked);
            // Parenting it to this workspace makes Qt delete it together with the workspace.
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
        // deleteLater rather than delete lets any handler of the welcome state that led to this
        // refresh return before the widget goes.
        welcome_->deleteLater();
        welcome_ = nullptr;
    }
    chatPage_->show();
    // The header's own sidebar toggle shows only when the sidebar is not docked beside the
    // workspace.
    toggle_->setVisible(!docked);
    toggle_->setSidebarVisible(sidebarVisible);

    const auto chat = library::ChatMapEntry::fromJson(*entry);
    title_->setText(chat.nameOr(QStringLiteral("Chat Preview")));
    const QString line = importedLine(chat.date, library::shownTime(chat.time));
    subtitle_->setText(line);
    subtitle_->setVisible(!line.isEmpty());
    // pills_[3] lights up while the library's chat view is swapped.
    pills_[3]->setActive(lib.isChatViewSwapped());

    // The viewer must exist before `layoutChildren` can size it, so it is set up first.
    showViewer(*path);
    layoutChildren();
    updateCompact();
}

void MacOSChatsWorkspace::showViewer(const QString& folderPath)
{
    // The swap callback holds only a QPointer to the home window and does nothing once that window
    // is gone.
    QPointer<QWidget> guard(host_.homeWindow());
    ChatViewer values{
        folderPath,
        false,
        host_.errorCallback(),
        [guard, host = &host_] {
            if (guard)
                host->toggleChatViewSwapped();
        },
    };
    // The viewer is created once and afterwards only retargeted. For the same folder it is left
    // untouched and the freshly built values are discarded.
    if (!viewer_) {
        viewer_ = new ChatViewerState(std::move(values), chatPage_);
        viewer_->show();
    } else if (viewer_->widget().folderPath != folderPath) {
        viewer_->setWidget(std::move(values));
    }
    // Runs on every refresh, so the base class always holds the current viewer.
    setViewer(viewer_);
}

void MacOSChatsWorkspace::layoutChildren()
{
    if (welcome_)
        welcome_->setGeometry(rect());
    chatPage_->setGeometry(rect());
    // The header is laid out across the top and the viewer fills the space below it. std::max
    // keeps a window shorter than 60 from giving the viewer a negative height: a height of 40
    // gives 0.
    header_->setGeometry(0, 0, width(), kHeaderHeight);
    if (viewer_)
        viewer_->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight));
    // The header stands beside the chat, not over it: stacked below it, its frost never
    // takes in the messages that scroll up to its edge.
    header_->lower();
}

QCoro::Task<> _confirmAndDeleteChat(QWidget* window, std::shared_ptr<library::ChatLibrary> library,
                                    library::ChatEntry entry)
{
    // The name and folder come from the entry passed by value before the dialog opens, so they
    // stay fixed while the user decides. The shared_ptr parameter keeps the library alive across
    // both awaits.
    const auto chat = library::ChatMapEntry::fromJson(entry);
    const QString name = chat.nameOr(QStringLiteral("this chat"));
    const QString folder = chat.folder;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new ui_kit::IconView(ui_kit::Icon::trash, ui_kit::style::danger, 22));
    titleRow->addWidget(ui_kit::makeLabel(QStringLiteral("Delete Chat"), ui_kit::style::titleStyle));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* text = ui_kit::wrappedLabel(QStringLiteral("Are you sure you want to delete \"") + name
                                      + QStringLiteral("\"? This will permanently remove its messages and media from "
                                                       "Dovrin."), ui_kit::style::bodyStyle);
    text->setObjectName(QStringLiteral("deleteConfirmationText"));
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = ui_kit::makeButton(QStringLiteral("Cancel"), ui_kit::ButtonLook::text, nullptr, {},
                                      ui_kit::style::body);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    auto* confirm = ui_kit::makeButton(QStringLiteral("Delete"), ui_kit::ButtonLook::filledRed);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    auto* card = new ui_kit::DesktopCard(content, 24);
    card->setObjectName(QStringLiteral("deleteChatDialog"));
    QObject::connect(cancel, &QAbstractButton::clicked, card, [card] { Navigator::closeDialogOf(card, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, card, [card] { Navigator::closeDialogOf(card, true); });

    const DialogOptions options =
        ui_kit::dialogOptions(QStringLiteral("deleteChatDialog"), QStringLiteral("Delete Chat"), QSize(440, 0));
    // Taken before the dialog opens, so the check after the await covers the whole time the dialog
    // was up.
    StillShown shown(window);
    auto dialog = showDialog(window, card, options);
    const QVariant answer = co_await std::move(dialog);
    if (!shown || !answer.toBool())
        co_return;
    // Deletion goes by folder. A false result brings up the error dialog, but only while the
    // window is still shown.
    auto deletion = library->_deleteChatByFolder(folder, entry);
    if (!co_await std::move(deletion) && shown)
        _showErrorDialog(window, QString::fromUtf16(library::kDeleteFailedMessage));
}

} // namespace dovrin::home
