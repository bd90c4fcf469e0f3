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
// reloads. The first load starts right after the component's first frame.
//
// The component holds one part per concern (chat_viewer/): the loading (ChatLoader), the
// search (ViewerSearch), the shared audio player (ViewerAudio) and what a click on a link or
// an attachment does (ViewerMediaActions); it lays them out and routes the list's clicks.

#include "components/chat_viewer/chat_list_view.h"
#include "components/chat_viewer/chat_loader.h"
#include "components/chat_viewer/viewer_audio.h"
#include "components/chat_viewer/viewer_host.h"
#include "components/chat_viewer/viewer_media_actions.h"
#include "components/chat_viewer/viewer_search.h"
#include "model/message_items.h"
#include "model/message_list_builder.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace dovrin {

namespace chat_viewer {
class CrossFadeStack;
}

// The component's construction values; immutable, one per shown chat.
struct ChatViewer {
    QString folderPath;   // absolute path of the chat folder
    bool isTemporary = false;  // the incognito folder rather than a library chat
    std::function<void(const QString&)> onError;  // every error text, one call per failure
    std::function<void()> onViewSwitched;         // after each swap of the sides
};

class ChatViewerState : public QWidget, private chat_viewer::ViewerHost {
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

    // What the component shows, for hosts and tests to read.
    using MessageList = model::MessageList;
    const std::shared_ptr<const MessageList>& messages() const { return loader_.messages(); }
    int messageCount() const { return messages() ? int(messages()->size()) : 0; }
    const QString& localUser() const { return loader_.localUser(); }
    const QStringList& extractedFiles() const { return loader_.extractedFiles(); }
    bool isSwitched() const { return _isSwitched; }
    bool isLoading() const { return loader_.isLoading(); }
    bool isPlaying() const { return audio_.isPlaying(); }
    const std::optional<QString>& currentAudioPath() const { return audio_.currentAudioPath(); }
    const std::vector<model::DateEntry>& dateIndex() const;
    const MessageList::SearchIndex& searchIndex() const;
    bool isSearchBarVisible() const { return search_.isBarVisible(); }
    const QString& highlightQuery() const { return search_.highlightQuery(); }
    const QList<int>& searchResults() const { return search_.results(); }
    int currentResultIndex() const { return search_.currentResultIndex(); }
    // A search of the current query is still running; its hits are not shown yet.
    bool isSearching() const { return search_.isSearching(); }

    enum class Body { Loading, List, Empty };
    Body body() const;
    chat_viewer::ChatListView* listView() const { return list_; }
    QLineEdit* searchField() const { return search_.field(); }
    QWidget* searchBar() const { return searchBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The backdrop at the current size, drawn afresh when the size or the body changed.
    const QPixmap& backdrop();

private:
    QWidget* hostWidget() override { return this; }
    void showError(const QString& text) override;
    void refresh() override { rebuild(); }

    void startLoad();
    // What waited for the list to be complete: the hits of a query typed meanwhile and a
    // jump-to-date sheet asked for meanwhile.
    void afterLoad();
    void onActivate(const model::HitObject& hit);

    void buildUi();
    // Brings what is shown in line with the state.
    void rebuild();

    ChatViewer widget_;
    bool _isSwitched = false;
    chat_viewer::ItemScrollController _itemScrollController;
    bool datePickerPending_ = false;
    QPointer<QWidget> datePickerContext_;

    QWidget* searchBar_ = nullptr;
    QLabel* counter_ = nullptr;
    chat_viewer::CrossFadeStack* body_ = nullptr;
    chat_viewer::ChatListView* list_ = nullptr;
    QPixmap backdrop_;      // the backdrop at the current size
    QRect backdropBody_;    // where the body stood when it was drawn

    chat_viewer::ChatLoader loader_;
    chat_viewer::ViewerSearch search_;
    chat_viewer::ViewerAudio audio_;
    chat_viewer::ViewerMediaActions media_;
};

} // namespace dovrin
