#include "components/chat_viewer.h"

namespace dovrin {

// Placeholder until the message list lands: the interface is final, the body is not.
ChatViewerState::ChatViewerState(ChatViewer widget, QWidget* parent) : QWidget(parent), widget_(std::move(widget))
{
    setObjectName(QStringLiteral("ChatViewer"));
}

ChatViewerState::~ChatViewerState() = default;

void ChatViewerState::setWidget(ChatViewer widget) { widget_ = std::move(widget); }
void ChatViewerState::toggleSearchBar() {}
void ChatViewerState::showDatePicker(QWidget*) {}
void ChatViewerState::openMediaLibrary(QWidget*) {}
void ChatViewerState::switchSenderReceiver()
{
    if (widget_.onViewSwitched)
        widget_.onViewSwitched();
}

} // namespace dovrin
