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

#include "components/chat_viewer/chat_list_view.h"
#include "framework/observable.h"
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
#include <stop_token>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace dovrin {

namespace platform {
class AudioPlayer;
}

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

    // What the component shows, for hosts and tests to read.
    using MessageList = message_list::MessageList;
    const std::shared_ptr<const MessageList>& messages() const { return _messages; }
    int messageCount() const { return _messages ? int(_messages->size()) : 0; }
    const QString& localUser() const { return _localUser; }
    const QStringList& extractedFiles() const { return _extractedFiles; }
    bool isSwitched() const { return _isSwitched; }
    bool isLoading() const { return _isLoading; }
    bool isPlaying() const { return _isPlaying; }
    const std::optional<QString>& currentAudioPath() const { return _currentAudioPath; }
    const std::optional<QString>& lastDateLabel() const { return _lastDateLabel; }
    const std::vector<message_list::DateEntry>& dateIndex() const;
    const MessageList::SearchIndex& searchIndex() const;
    bool isSearchBarVisible() const { return _isSearchBarVisible; }
    const QString& highlightQuery() const { return _highlightQuery.value(); }
    const QList<int>& searchResults() const { return _searchResults; }
    int currentResultIndex() const { return _currentResultIndex; }
    // A search of the current query is still running; its hits are not shown yet.
    bool isSearching() const { return searchRunning_; }

    enum class Body { Loading, List, Empty };
    Body body() const;
    chat_viewer::ChatListView* listView() const { return list_; }
    QLineEdit* searchField() const { return _searchController; }
    QWidget* searchBar() const { return searchBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> _loadChatFromFolder();
    void startLoad();
    void _showError(const QString& text);
    void _showSuccess(const QString& text);

    void _onSearchChanged(const QString& text);
    // Scans the finished list off the UI thread; publishes only while still the latest.
    QCoro::Task<> runSearch(QString text, quint64 generation);
    // Empties the field, the hits and the highlight, and hides the bar.
    void resetSearch();
    // Overtakes the running scan; the new scan's generation.
    quint64 nextSearch();
    // What waited for the list to be complete: the hits of a query typed meanwhile and a
    // jump-to-date sheet asked for meanwhile.
    void afterLoad();
    void _nextSearchResult();
    void _prevSearchResult();
    void _jumpToSearchResult();

    void onActivate(const chat_viewer::HitObject& hit);
    void _launchUrl(const QString& url);
    void openImage(const QString& path);
    // Checks off the UI thread that the file is on disk, telling the user when it is
    // not; false also when this viewer went away meanwhile.
    QCoro::Task<bool> fileIsThere(QString path, QString missingText);
    QCoro::Task<> _playAudio(QString path);
    QCoro::Task<> _stopAudio();
    QCoro::Task<> _playVideo(QString path);
    QCoro::Task<> _openPdfViewer(QString path);
    QCoro::Task<> _downloadArchive(QString path, QString fileName);

    // The one audio player is shared by every viewer; the last one to play owns it.
    bool ownsAudio() const;
    void claimAudio();
    void setAudioIdle();
    void onAudioCompleted();
    void onAudioFailed(const QString& error);
    void hideAudioNotice();
    void showPlayingNotice();

    void buildUi();
    // Brings what is shown in line with the state.
    void rebuild();

    ChatViewer widget_;

    std::shared_ptr<const MessageList> _messages;
    QString _localUser;
    QStringList _extractedFiles;
    bool _isSwitched = false;
    bool _isLoading = true;
    platform::AudioPlayer* _audioPlayer = nullptr;
    bool _isPlaying = false;
    std::optional<QString> _currentAudioPath;
    std::optional<QString> _lastDateLabel;
    chat_viewer::ItemScrollController _itemScrollController;
    bool _isSearchBarVisible = false;
    QLineEdit* _searchController = nullptr;
    Observable<QString> _highlightQuery{QString()};
    QList<int> _searchResults;
    int _currentResultIndex = 0;

    quint64 searchGeneration_ = 0;
    std::stop_source searchStop_;
    bool searchRunning_ = false;
    // The last published scan; a longer query that holds it is looked for among its hits.
    struct LastScan {
        std::shared_ptr<const MessageList> list;
        QString lowerQuery;
        QList<int> hits;
    } lastScan_;
    bool datePickerPending_ = false;
    QPointer<QWidget> datePickerContext_;

    message_list::LoadGeneration loads_;
    bool loadStarted_ = false;

    QWidget* searchBar_ = nullptr;
    QLabel* counter_ = nullptr;
    chat_viewer::CrossFadeStack* body_ = nullptr;
    chat_viewer::ChatListView* list_ = nullptr;
    QPointer<QWidget> audioNotice_;
    QPixmap backdrop_;      // the backdrop at the current size
    QRect backdropBody_;    // where the body stood when it was drawn
};

} // namespace dovrin
