#pragma once
// The chat screen: shows one chat folder as message bubbles, with search, jump to a
// date, the media library and a swap of the two parties' sides.
//
// A host creates the live component from its construction values and keeps a
// QPointer to it as its handle:
//   auto* viewer = new ChatViewerState(ChatViewer{path, false, onError, onSwitched}, parent);
//   QPointer<ChatViewerState> key = viewer;     // null once the component is gone
//   key->toggleSearchBar();
// New values for a shown component go through setWidget(); only a new folder path
// reloads.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace dovrin {

// The component's construction values; immutable, one per shown chat.
struct ChatViewer {
    QString folderPath;   // absolute path of the chat folder
    bool isTemporary = false;  // the incognito folder rather than a library chat
    std::function<void(const QString&)> onError;  // every error text, one call per failure
    std::function<void()> onViewSwitched;         // after each swap of the sides
};

class ChatViewerState : public QWidget {
    Q_OBJECT
public:
    explicit ChatViewerState(ChatViewer widget, QWidget* parent = nullptr);
    ~ChatViewerState() override;

    const ChatViewer& widget() const { return widget_; }
    // The host gives the component new construction values.
    void setWidget(ChatViewer widget);

    // The four commands hosts drive from their toolbars and shortcuts.
    void toggleSearchBar();
    void showDatePicker(QWidget* context);
    void openMediaLibrary(QWidget* context);
    void switchSenderReceiver();

private:
    ChatViewer widget_;
};

} // namespace dovrin
