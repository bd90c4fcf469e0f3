#pragma once
// ChatPreview: a full page that shows one chat of the library in the chat viewer and
// drives the viewer's four commands from its title bar. It only reads: neither the
// index nor the chat folder changes.

#include "components/chat_viewer.h"
#include "screens/pages/page_frame.h"

#include <QPointer>
#include <QString>

namespace dovrin {

class ChatPreview : public pages::PageFrame {
    Q_OBJECT
public:
    explicit ChatPreview(QString folderPath, QWidget* parent = nullptr);

    const QString folderPath;

    // The viewer's state, null once it is gone.
    ChatViewerState* chatViewer() const { return _chatViewerKey.data(); }
    bool isChatViewSwapped() const { return _isChatViewSwapped; }
    ui_kit::IconButton* switchViewButton() const { return switchButton_; }

    void _switchView();
    void _showMediaError(const QString& message);

private:
    void rebuild();

    QPointer<ChatViewerState> _chatViewerKey;
    bool _isChatViewSwapped = false;
    ui_kit::IconButton* switchButton_ = nullptr;
};

} // namespace dovrin
