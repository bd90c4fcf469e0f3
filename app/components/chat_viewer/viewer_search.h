#pragma once
// The chat viewer's search: the field's query, its hits in the finished list (scanned off
// the UI thread in parts for a long chat, the newest query overtaking the scan before),
// the highlight that follows the query, and stepping through the hits.

#include "components/chat_viewer/chat_list_view.h"
#include "components/chat_viewer/viewer_host.h"
#include "framework/observable.h"
#include "model/message_items.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <stop_token>

class QLineEdit;

namespace dovrin::chat_viewer {

class ChatLoader;

class ViewerSearch {
public:
    using MessageList = model::MessageList;

    ViewerSearch(ViewerHost& host, const ChatLoader& loader, ItemScrollController& scroller);

    // The field whose text is the query; its changes search.
    void attach(QLineEdit* field);
    QLineEdit* field() const { return _searchController; }
    Observable<QString>& highlight() { return _highlightQuery; }

    bool isBarVisible() const { return _isSearchBarVisible; }
    const QString& highlightQuery() const { return _highlightQuery.value(); }
    const QList<int>& results() const { return _searchResults; }
    int currentResultIndex() const { return _currentResultIndex; }
    // A search of the current query is still running; its hits are not shown yet.
    bool isSearching() const { return searchRunning_; }

    void toggleBar();
    // Empties the field, the hits and the highlight, and hides the bar.
    void reset();
    // The hits of a query typed while the list was loading.
    void afterLoad();
    void _nextSearchResult();
    void _prevSearchResult();

private:
    void _onSearchChanged(const QString& text);
    // Scans the finished list off the UI thread; publishes only while still the latest.
    QCoro::Task<> runSearch(QString text, quint64 generation);
    // Overtakes the running scan; the new scan's generation.
    quint64 nextSearch();
    void _jumpToSearchResult();

    ViewerHost& host_;
    const ChatLoader& loader_;
    ItemScrollController& scroller_;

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
        std::shared_ptr<const model::MessageList> list;
        QString lowerQuery;
        QList<int> hits;
    } lastScan_;
};

} // namespace dovrin::chat_viewer
