#include "components/chat_viewer/viewer_search.h"

#include "components/chat_viewer/chat_loader.h"
#include "model/chat_reader.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <span>
#include <vector>

namespace dovrin::chat_viewer {
namespace {

// Chats with fewer searchable messages are scanned on the UI thread, at once.
constexpr std::size_t inlineScanEntries = 10000;

} // namespace

ViewerSearch::ViewerSearch(ViewerHost& host, const ChatLoader& loader, ItemScrollController& scroller)
    : host_(host)
    , loader_(loader)
    , scroller_(scroller)
{
}

void ViewerSearch::attach(QLineEdit* field)
{
    _searchController = field;
    QObject::connect(field, &QLineEdit::textChanged, host_.hostWidget(), [this](const QString& text) { _onSearchChanged(text); });
}

void ViewerSearch::_onSearchChanged(const QString& text)
{
    _highlightQuery.set(model::trimmed(text).toString());
    // Every change overtakes the scan of the previous text.
    const quint64 generation = nextSearch();
    if (text.isEmpty()) {
        searchRunning_ = false;
        _searchResults.clear();
        _currentResultIndex = 0;
        host_.refresh();
        return;
    }
    searchRunning_ = true;
    if (loader_.isLoading()) {
        // Hits of a part of the chat would be wrong once the rest arrives: the scan waits
        // for the whole list (afterLoad).
        _searchResults.clear();
        _currentResultIndex = 0;
        host_.refresh();
        return;
    }
    auto task = runSearch(text, generation);
    Q_UNUSED(task);
}

QCoro::Task<> ViewerSearch::runSearch(QString text, quint64 generation)
{
    QPointer<QWidget> self(host_.hostWidget());
    const std::shared_ptr<const model::MessageList> list = loader_.messages();
    // Hits follow the query as typed; the highlight follows it trimmed.
    const QString lower = text.toLower();
    QList<int> hits;
    const std::size_t entries = list ? list->searchIndex().size() : 0;
    if (entries > 0 && entries < inlineScanEntries) {
        // Less than a millisecond of work: not worth a trip to a worker.
        hits = list->findHitsIn(lower, 0, entries);
    } else if (entries > 0) {
        // The finished list does not change any more: it is scanned in parts side by side,
        // and a text that holds the earlier query is only looked for where that one was.
        const bool narrowing =
            lastScan_.list == list && !lastScan_.lowerQuery.isEmpty() && lower.contains(lastScan_.lowerQuery);
        const QList<int> earlier = narrowing ? lastScan_.hits : QList<int>();
        const std::size_t work = narrowing ? std::size_t(earlier.size()) : entries;
        const std::size_t parts = work < 50000 ? 1 : std::size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
        const std::stop_token stop = searchStop_.get_token();
        std::vector<QFuture<QList<int>>> scans;
        for (std::size_t k = 0; k < parts; ++k) {
            const std::size_t first = work * k / parts;
            const std::size_t end = work * (k + 1) / parts;
            if (narrowing)
                scans.push_back(QtConcurrent::run([list, lower, earlier, first, end, stop] {
                    return list->findHitsAmong(lower, std::span<const int>(earlier.constData() + first, end - first),
                                               stop);
                }));
            else
                scans.push_back(QtConcurrent::run([list, lower, first, end, stop] {
                    return list->findHitsIn(lower, first, end, stop);
                }));
        }
        for (auto& scan : scans) {
            const QList<int> part = co_await scan;
            hits += part;
        }
    }
    if (!self || generation != searchGeneration_)
        co_return;
    lastScan_ = LastScan{list, lower, hits};
    searchRunning_ = false;
    _searchResults = std::move(hits);
    _currentResultIndex = 0;
    host_.refresh();
    if (!_searchResults.isEmpty())
        _jumpToSearchResult();
}

quint64 ViewerSearch::nextSearch()
{
    // A scan that is overtaken stops, and leaves the workers to the one that follows.
    searchStop_.request_stop();
    searchStop_ = std::stop_source();
    return ++searchGeneration_;
}

void ViewerSearch::reset()
{
    nextSearch();
    searchRunning_ = false;
    _searchResults.clear();
    _currentResultIndex = 0;
    _isSearchBarVisible = false;
    _searchController->clear();
    _highlightQuery.set(QString());
    lastScan_ = {};
}

void ViewerSearch::afterLoad()
{
    if (!_searchController->text().isEmpty())
        _onSearchChanged(_searchController->text());
}

void ViewerSearch::_nextSearchResult()
{
    if (_searchResults.isEmpty())
        return;
    _currentResultIndex = (_currentResultIndex + 1) % int(_searchResults.size());
    host_.refresh();
    _jumpToSearchResult();
}

void ViewerSearch::_prevSearchResult()
{
    if (_searchResults.isEmpty())
        return;
    const int n = int(_searchResults.size());
    _currentResultIndex = (_currentResultIndex - 1 + n) % n;
    host_.refresh();
    _jumpToSearchResult();
}

void ViewerSearch::_jumpToSearchResult()
{
    if (_searchResults.isEmpty())
        return;
    scroller_.jumpTo(_searchResults[_currentResultIndex], 0.2);
}

void ViewerSearch::toggleBar()
{
    _isSearchBarVisible = !_isSearchBarVisible;
    if (!_isSearchBarVisible) {
        nextSearch();
        searchRunning_ = false;
        _searchController->clear();
        _searchResults.clear();
        _currentResultIndex = 0;
        _highlightQuery.set(QString());
    }
    host_.refresh();
    if (_isSearchBarVisible)
        _searchController->setFocus(Qt::ShortcutFocusReason);
}

} // namespace dovrin::chat_viewer
