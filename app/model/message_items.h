#pragma once
// The chat's list items as plain data. A chat can hold 100,000 messages, so an item is a
// small fixed record whose texts live in one shared text store; the list view paints from
// these records and never owns a widget per message.

#include "model/paged_storage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

namespace dovrin::model {

// What an item shows. Media kinds follow the order in which a file's extension is tried.
enum class MessageKind : std::uint8_t {
    DateHeader,
    SystemNotice,
    Call,
    Text,
    Link,
    Image,
    Video,
    Audio,
    Pdf,
    Archive,
    Count,  // not a kind: how many there are
};
// The size of a table with a row per kind.
inline constexpr std::size_t messageKindCount = std::size_t(MessageKind::Count);

// A placeholder the item shows in place of the message's own text.
enum class TextRewrite : std::uint8_t {
    None,
    MediaOmitted,  // "📷 Media omitted"
    Deleted,       // "🚫 This message was deleted"
};

QString rewrittenText(TextRewrite rewrite);

struct TextSpan {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

inline constexpr std::uint32_t noIndex = std::numeric_limits<std::uint32_t>::max();

// Texts from this many UTF-16 units on are kept where the chat's reader put them rather
// than copied, and are searched by lower-casing them as the scan goes instead of keeping a
// lower-cased copy: a message of megabytes is then held once.
inline constexpr qsizetype sharedTextFrom = 8192;

struct MessageItem {
    // Date header: the day label. Notice: its text. Text and link bubble: the message text
    // as written; empty when a placeholder stands in for it. Calls and media bubbles show
    // no text and keep none (the search index has every message's words).
    TextSpan text;
    TextSpan timestamp;                // bubbles only
    std::uint32_t shortTimeLength = 0; // the short time follows the timestamp in the store
    std::uint32_t sender = noIndex;    // into MessageList::senders()
    std::uint32_t file = noIndex;      // into MessageList::extractedFiles(), media bubbles only
    MessageKind kind = MessageKind::Text;
    TextRewrite rewrite = TextRewrite::None;
    bool rightSide = false;  // on the local user's side (after any swap)
    bool own = false;        // written by the local user, whatever the side
};

// A date header and its day label.
struct DateEntry {
    QString date;
    int index = 0;
};

// A searchable item: its raw text, lower-cased, in the search store (as UTF-8, where a
// substring is found exactly where it is in UTF-16, at half the bytes for most chats).
struct SearchEntry {
    TextSpan text;
    std::uint32_t index = 0;
};

class MessageList {
public:
    MessageList() = default;
    MessageList(QString folderPath, QStringList extractedFiles, QString localUser);

    qsizetype size() const { return qsizetype(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    const MessageItem& at(qsizetype index) const { return items_[std::size_t(index)]; }

    // The item's texts; the views stay valid until the next item is appended.
    QStringView text(const MessageItem& item) const { return view(store_, item.text); }
    QStringView timestamp(const MessageItem& item) const { return view(store_, item.timestamp); }
    QStringView shortTime(const MessageItem& item) const;
    QStringView sender(const MessageItem& item) const;
    // What a bubble shows as its text: the placeholder of a rewrite, else the text.
    QString displayText(const MessageItem& item) const;
    // Media bubbles: the file name as the folder spells it, and its full path.
    QString fileName(const MessageItem& item) const;
    QString filePath(const MessageItem& item) const;

    const QString& folderPath() const { return folderPath_; }
    const QStringList& extractedFiles() const { return extractedFiles_; }
    const QString& localUser() const { return localUser_; }
    const QStringList& senders() const { return senders_; }

    const std::vector<DateEntry>& dateIndex() const { return dateIndex_; }
    using SearchIndex = PagedVector<SearchEntry>;
    const SearchIndex& searchIndex() const { return searchIndex_; }
    QString searchText(const SearchEntry& entry) const;

    // Item indexes of the searchable items whose raw text holds the query, lower-cased as
    // typed (not trimmed), in list order. An empty query has no hits.
    QList<int> findHits(const QString& query) const;
    // The same over the search entries [first, end) only, or over the given earlier hits
    // (item indexes, ascending) only. Safe on any thread once the list is complete. Once
    // `stop` is requested they soon give up, with a part of the hits.
    QList<int> findHitsIn(const QString& lowerQuery, std::size_t first, std::size_t end,
                          std::stop_token stop = {}) const;
    QList<int> findHitsAmong(const QString& lowerQuery, std::span<const int> earlierHits,
                             std::stop_token stop = {}) const;

    // Heap bytes held by the list (records, stores, indexes, tables), capacity included.
    std::size_t memoryBytes() const;

    // --- building ---------------------------------------------------------------------
    TextSpan storeText(QStringView s) { return append(store_, s); }
    // A text or a search text made ready for the stores ahead, on any thread; appending it
    // then gives what storeText and addSearchEntry give, and costs no copy when it is long.
    using TextBlock = PagedArena<QChar>::Block;
    using SearchBlock = PagedArena<char>::Block;
    static TextBlock textBlock(QStringView s);
    static SearchBlock searchBlock(QStringView lowerText);
    TextSpan storeText(TextBlock block);
    // Takes over a block of texts written one behind the other, as it is: the store offset
    // of its first unit, to which their places in it are added.
    std::uint32_t adoptTexts(TextBlock block) { return store_.adopt(std::move(block)); }
    std::uint32_t adoptSearchTexts(SearchBlock block) { return searchStore_.adopt(std::move(block)); }
    QStringView storedText(TextSpan span) const { return view(store_, span); }
    // Stores the timestamp with its short time right behind it.
    void storeTimestamp(MessageItem& item, QStringView timestamp, QStringView shortTime);
    // The same from the two already written one behind the other.
    void storeTimestamp(MessageItem& item, QStringView timestampAndShortTime, std::uint32_t shortTimeLength);
    static void setTimestamp(MessageItem& item, TextSpan storedTimestampAndShortTime, std::uint32_t shortTimeLength)
    {
        item.timestamp = TextSpan{storedTimestampAndShortTime.offset, storedTimestampAndShortTime.length - shortTimeLength};
        item.shortTimeLength = shortTimeLength;
    }
    std::uint32_t addSender(const QString& name);
    void append(const MessageItem& item) { items_.push_back(item); }
    void addDateEntry(QString date, int index) { dateIndex_.push_back({std::move(date), index}); }
    void addSearchEntry(QStringView lowerText, int index);
    void addSearchEntry(SearchBlock lowerText, int index);
    // A search text already in its stored form (UTF-8).
    void addSearchEntry(std::span<const char> lowerUtf8, int index);
    // A search entry for an item's own stored text, lower-cased as the scans read it.
    void addFoldedSearchEntry(TextSpan storedText, int index);
    // The same two for texts the search store already holds, the entries in the order of
    // their texts there: `at` is where the next entry's text starts.
    void addStoredSearchEntry(TextSpan storedLowerUtf8, int index)
    {
        searchIndex_.push_back({storedLowerUtf8, std::uint32_t(index)});
    }
    void addFoldedSearchEntry(TextSpan storedText, std::uint32_t at, int index);
    // Drops spare capacity of the small tables once the list is complete; the large ones
    // grow in pages and never hold more than a page spare.
    void squeeze();

private:
    using Store = PagedArena<QChar>;
    static QStringView view(const Store& store, TextSpan span)
    {
        const auto run = store.view(span.offset, span.length);
        return QStringView(run.data(), qsizetype(run.size()));
    }
    static TextSpan append(Store& store, QStringView s);
    // The first search entry of an item at or after the given one.
    std::size_t firstSearchEntryFrom(std::uint32_t itemIndex) const;
    std::string_view searchBytes(const SearchEntry& entry) const;
    static std::string_view searchBytes(PagedArena<char>::Reader& texts, const SearchEntry& entry);
    // The stored text of the search entry at `position`, when that entry is folded as it is
    // scanned; null otherwise.
    const TextSpan* foldedText(std::size_t position) const;
    bool foldedHolds(const TextSpan& text, const QString& lowerQuery, const std::stop_token& stop) const;

    QString folderPath_;
    QStringList extractedFiles_;
    QString localUser_;
    QStringList senders_;
    PagedVector<MessageItem> items_;
    Store store_;
    PagedArena<char> searchStore_;
    std::vector<DateEntry> dateIndex_;
    SearchIndex searchIndex_;
    // The search entries that hold no bytes of the search store, by position, ascending.
    struct FoldedEntry {
        std::size_t position = 0;
        TextSpan text;  // in the text store
    };
    std::vector<FoldedEntry> folded_;
};

} // namespace dovrin::model
