/*
 * Builds the preview page for one chat folder: four app-bar buttons over a ChatViewerState body
 * that owns the viewer's own commands. Three of the buttons go through a guard that runs their
 * command only while both the page and the viewer still exist. The viewer reports back through two
 * callbacks: media errors become a red notice, and the second callback flips _isChatViewSwapped
 * and recolours the switch button. _switchView only asks the viewer to switch, so the page's flag
 * changes through that second callback alone.
 */
#include "screens/pages/chat_preview_page.h"

#include "components/chat_viewer.h"
#include "ui_kit/icon_button.h"
#include "ui_kit/icons.h"
#include "ui_kit/style.h"

#include <utility>

namespace dovrin {

ChatPreview::ChatPreview(QString path, QWidget* parent)
    : PageFrame(QStringLiteral("Chat Preview"), Back::shown, parent), folderPath(std::move(path))
{
    setObjectName(QStringLiteral("ChatPreview"));

    // The lambdas below can outlive the page, so each one holds this guard rather than a raw this.
    QPointer<ChatPreview> self(this);
    // The first three act only while the viewer's state is there.
    const auto withViewer = [self](auto command) {
        return [self, command] {
            if (self && self->_chatViewerKey)
                command(self->_chatViewerKey.data(), self.data());
        };
    };
    auto* search = pages::appBarButton(ui_kit::Icon::search, QStringLiteral("Search Chat"));
    search->setObjectName(QStringLiteral("searchChatButton"));
    connect(search, &QAbstractButton::clicked, this,
            withViewer([](ChatViewerState* v, ChatPreview*) { v->toggleSearchBar(); }));
    auto* media = pages::appBarButton(ui_kit::Icon::photoLibrary, QStringLiteral("Media Library"));
    media->setObjectName(QStringLiteral("mediaLibraryButton"));
    connect(media, &QAbstractButton::clicked, this,
            withViewer([](ChatViewerState* v, ChatPreview* page) { v->openMediaLibrary(page); }));
    auto* date = pages::appBarButton(ui_kit::Icon::calendar, QStringLiteral("Jump to Date"));
    date->setObjectName(QStringLiteral("jumpToDateButton"));
    connect(date, &QAbstractButton::clicked, this,
            withViewer([](ChatViewerState* v, ChatPreview* page) { v->showDatePicker(page); }));
    switchButton_ = pages::appBarButton(ui_kit::Icon::switchView, QStringLiteral("Switch Sender/Receiver View"));
    switchButton_->setObjectName(QStringLiteral("switchViewButton"));
    connect(switchButton_, &QAbstractButton::clicked, this, &ChatPreview::_switchView);
    for (QWidget* b : {static_cast<QWidget*>(search), static_cast<QWidget*>(media), static_cast<QWidget*>(date),
                       static_cast<QWidget*>(switchButton_)})
        addAction(b);

    // Both callbacks test self before they touch the page, because the viewer may call them after
    // the page has started to go away.
    auto* viewer = new ChatViewerState(ChatViewer{
        folderPath,
        false,
        [self](const QString& message) {
            if (self)
                self->_showMediaError(message);
        },
        [self] {
            if (!self)
                return;
            self->_isChatViewSwapped = !self->_isChatViewSwapped;
            self->rebuild();
        },
    });
    viewer->setObjectName(QStringLiteral("chatViewer"));
    _chatViewerKey = viewer;
    // The viewer keeps its own search bar at its top edge, so it starts below the bar.
    setBody(viewer, BodyTop::belowAppBar);
    // Sets the first colour from the flag, which starts false, so the switch button begins in the
    // plain text colour.
    rebuild();
}

void ChatPreview::_switchView()
{
    if (_chatViewerKey)
        _chatViewerKey->switchSenderReceiver();
}

// The red notice stays up for 3000 ms.
void ChatPreview::_showMediaError(const QString& message) { pages::showRedNotice(this, message, 3000); }

// The switch button shows switchedColor while the view is swapped and the text colour otherwise.
void ChatPreview::rebuild() { switchButton_->setColor(_isChatViewSwapped ? switchedColor : ui_kit::style::text); }

} // namespace dovrin
