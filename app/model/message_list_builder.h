#pragma once
// Turns the loader's message entries into the list items, the date index and the search
// index. The pure work of one chunk is MessageListBuilder::buildChunk; the viewer drives
// the chunks through _buildChatItemsInChunks, which yields to the event loop between them
// so the window keeps repainting while a long chat is built.

#include "model/attached_files.h"
#include "model/chat_reader.h"
#include "model/message_items.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace dovrin::model {

// True for the service's own notices (encryption, security code, disappearing messages,
// group creation, subject change), in any case.
bool _isMacOSSystemNotice(QStringView text);

// Whether the text holds a match of https?://[^\s]+ in any case.
bool _containsWebLink(QStringView text);

// The placeholder a message is shown as, judged on its lower-cased text.
TextRewrite _rewriteFor(QStringView lowerText);

struct BuildInput {
    QString folderPath;
    ChatLines entries;  // one message per entry, continuation lines joined
    QStringList extractedFiles;  // base names of the folder's media files
    bool isSwitched = false;     // the local user's messages go on the left
};

// An entry made ready for its chunk ahead of time, on a worker thread: the items it makes
// and where their texts stand in its range's buffers. Appending it gives the items, texts
// and search entries that building the entry in its chunk gives; the texts stay in the
// buffers the worker wrote, which the list's stores take over whole.
struct PreparedEntry {
    TextSpan timestamp;             // bubbles: the timestamp, its short time right behind it
    std::uint32_t shortTimeLength = 0;
    TextSpan text;                  // the text the item keeps
    TextSpan day;                   // the day label, where newDay
    // Sender lines: the search text, UTF-8, in the range's search; a folded one holds none
    // there and stands where the next one starts.
    TextSpan search;
    std::uint32_t sender = noIndex; // into PreparedRange::senders
    std::uint32_t file = noIndex;   // media bubbles
    std::int32_t bigText = -1;      // the text is PreparedRange::bigTexts[bigText] instead
    std::int32_t bigSearch = -1;    // the search text is PreparedRange::bigSearches[bigSearch]
    MessageKind kind = MessageKind::Text;
    TextRewrite rewrite = TextRewrite::None;
    bool prepared = false;  // false: left for its chunk to build (shorter than asked for)
    bool item = false;      // the entry makes an item
    bool system = false;    // a system line: a notice, without sender or search entry
    bool own = false;
    bool rightSide = false;
    bool keepsText = false;
    bool foldedSearch = false;  // searched through the text it keeps, lower-cased as scanned
    bool stamped = false;   // a bubble: it keeps its timestamp
    bool newDay = false;    // its day label may differ from the last header's
};

// The prepared entries [begin, end) and the texts they point into.
struct PreparedRange {
    int begin = 0;
    int end = 0;
    PreparedBuffer<PreparedEntry> entries;
    PreparedBuffer<QChar> text;
    PreparedBuffer<char> search;
    QStringList senders;
    // Texts longer than a page of the stores, and those kept where the reader put them,
    // handed over whole rather than copied.
    std::vector<MessageList::TextBlock> bigTexts;
    std::vector<MessageList::SearchBlock> bigSearches;
};

class MessageListBuilder {
public:
    static constexpr int chunkSize = 20;
    // Entries prepared together on a worker thread.
    static constexpr int rangeSize = 100 * chunkSize;

    // What building an entry takes from the entry alone (and the file tables): its parts,
    // the search form of its text and the bubble its text asks for. Nothing when the
    // entry makes no item.
    struct EntryAnalysis {
        std::optional<ParsedLine> parsed;  // its messageText stays empty: see `text`
        // The message text: a view into the entry analysed, or into `cleaned` when its
        // direction marks had to go first (inEntry false).
        QStringView text;
        QString cleaned;
        bool inEntry = false;
        // Sender lines: the raw text, lower-cased; left empty for a text of sharedTextFrom
        // units or more (folded), which is lower-cased a window at a time where needed.
        QString lower;
        bool folded = false;
        std::optional<int> attachment;  // the file the text refers to
        std::optional<MessageKind> media;  // its bubble, when already known to stand in
        // The bubble when no media bubble stands in: notice, call, link or text.
        MessageKind kind = MessageKind::Text;
        TextRewrite rewrite = TextRewrite::None;
    };
    // With a builder given, its files on disk are checked too, and a text that a media
    // bubble stands in for is not looked at further.
    static EntryAnalysis analyseEntry(QStringView entry, const ExtractedFiles& files,
                                      MessageListBuilder* builder = nullptr);

    // What preparing entries reads, shared with the workers and never changed: the
    // entries, the file tables and whether each file is on disk.
    struct Preparation {
        QString folderPath;
        ChatLines entries;
        ExtractedFiles files;
        std::vector<std::uint8_t> presence;  // per file: 0 unknown, 1 on disk, 2 missing
        QString localUser;
        bool isSwitched = false;
    };
    std::shared_ptr<const Preparation> preparation() const;
    // Prepares the entries [begin, end) of at least minLength units (any thread); stops
    // early, with a range that is not to be used, once `cancel` is set.
    static PreparedRange prepareRange(const Preparation& from, int begin, int end, qsizetype minLength = 0,
                                      const std::atomic<bool>* cancel = nullptr);
    // The chunks within the range then append its prepared entries.
    void setPreparedRange(std::shared_ptr<PreparedRange> range);

    // Starts an empty list: the local user is worked out from the entries. Without
    // `indexFiles` the media file names are looked up only once setFiles() gave them.
    explicit MessageListBuilder(BuildInput input, bool indexFiles = true);

    int entryCount() const { return int(entries_.size()); }
    // Whether the builder holds its entries alone, and so may give back what holds the
    // entries [first, end) once their chunks are built (ChatLines::dropEntries).
    bool ownsEntries() const { return entries_.isOnlyCopy(); }
    void dropEntries(int first, int end) const { entries_.dropEntries(first, end); }
    int chunkCount() const { return (entryCount() + chunkSize - 1) / chunkSize; }

    struct ItemRange {
        int first = 0;
        int count = 0;
    };
    // Builds the items of entries [20 * chunk, 20 * chunk + 20) at the end of the list.
    // Chunks are built in order: the day of the last header carries over between them.
    ItemRange buildChunk(int chunk);

    // Builds the items of entries [begin, end) of the log, the first of them getting that
    // item index, and appends them with their date and search entries; returns how many
    // were built.
    int _processMessageChunk(int begin, int end, int firstItemIndex);

    // The bubble or notice for one sender line, or nothing when its text is blank.
    std::optional<MessageItem> _createMessageItem(const QString& timestamp, bool own,
                                                  const QString& text, const QString& sender);

    // The media bubble kind for a file of the folder, or nothing when the file is gone or
    // of no bubble kind.
    std::optional<MessageKind> _buildMediaBubbleForFile(int fileIndex);

    const ExtractedFiles& extractedFiles() const { return files_; }
    const std::shared_ptr<MessageList>& list() const { return list_; }

    // Whether each media file is on disk, by index; probeFiles does the checks (blocking,
    // for a worker thread). Without it each file is checked on first use.
    static std::vector<bool> probeFiles(const QString& folderPath, const QStringList& files);
    void setFilePresence(const std::vector<bool>& present);

    // The folder's media files indexed for lookups and checked on disk, for a worker
    // thread: thousands of names cost the UI loop tens of milliseconds.
    struct FolderFiles {
        ExtractedFiles files;
        std::vector<bool> present;
    };
    static FolderFiles prepareFiles(const QString& folderPath, const QStringList& names);
    void setFiles(FolderFiles prepared);

    // Releases spare capacity once the last chunk is built.
    void finish() { list_->squeeze(); }
    // Hands over the entries and the file tables once the list is built: freeing those of
    // a large chat takes a while.
    struct Leftovers {
        ChatLines entries;
        ExtractedFiles files;
    };
    Leftovers takeLeftovers()
    {
        return {std::exchange(entries_, ChatLines()), std::exchange(files_, ExtractedFiles())};
    }

private:
    void processEntry(QStringView entry, int& running);
    void appendEntry(EntryAnalysis entry, int& running);
    // Stores a text of the entry analysed, kept where it is when it is long.
    TextSpan keepText(QStringView text, const EntryAnalysis& entry);
    void appendPrepared(PreparedEntry& entry, int& running);
    std::optional<MessageItem> createItem(const QString& timestamp, bool own, EntryAnalysis& entry,
                                          const QString& sender);
    void dateStep(const QString& dayLabel, int& runningIndex);
    void dateStep(QStringView dayLabel, int& runningIndex);
    // The same for a day label already in the list's store.
    void dateStep(TextSpan storedDayLabel, int& runningIndex);
    std::uint32_t senderId(const QString& name);
    MessageItem bubble(MessageKind kind, const QString& timestamp, bool own, bool right,
                       const QString& sender);

    enum class Presence : std::uint8_t { Unknown, Present, Missing };

    QString folderPath_;
    ChatLines entries_;
    ExtractedFiles files_;
    bool isSwitched_ = false;
    std::shared_ptr<MessageList> list_;
    std::optional<QString> lastDateLabel_;
    QHash<QString, std::uint32_t> senderIds_;
    std::vector<Presence> presence_;
    std::shared_ptr<PreparedRange> range_;
    std::vector<std::uint32_t> rangeSenders_;  // the range's senders' ids, noIndex until used
    // Where the range's texts start in the list's stores, when these took them over whole.
    std::optional<std::uint32_t> rangeText_;
    std::optional<std::uint32_t> rangeSearch_;
};

// One load of a chat at a time: starting a load overtakes every earlier one, whose
// remaining steps then stop without touching the viewer. UI thread only.
class LoadTicket {
public:
    LoadTicket() = default;  // not tied to any generation: always current
    bool isCurrent() const { return !counter_ || *counter_ == generation_; }

private:
    friend class LoadGeneration;
    LoadTicket(std::shared_ptr<const quint64> counter, quint64 generation)
        : counter_(std::move(counter)), generation_(generation)
    {
    }
    std::shared_ptr<const quint64> counter_;
    quint64 generation_ = 0;
};

class LoadGeneration {
public:
    LoadTicket begin() { return LoadTicket(counter_, ++*counter_); }
    // Overtakes every load without starting one (the viewer is going away).
    void cancelAll() { ++*counter_; }

private:
    std::shared_ptr<quint64> counter_ = std::make_shared<quint64>(0);
};

// Where a build publishes. Each callback runs on the UI thread, only while the ticket is
// current and the context (when given) still exists.
struct BuildSink {
    // When set, the build stops as soon as this object is gone.
    std::optional<QPointer<const QObject>> context;
    // The reset before the first chunk: the new, empty list.
    std::function<void(const std::shared_ptr<const MessageList>&)> onStart;
    // After each chunk: the list so far and the items that chunk added.
    std::function<void(const std::shared_ptr<const MessageList>&, int first, int count)> onChunk;
};

// How the build hands the UI loop back: by default a zero-delay continuation, so input,
// repaints and timers that came due run before the next slice; tests may pass their own.
using SliceYield = std::function<QCoro::Task<>()>;
// How long one slice may build before it yields. Chunks run back to back until it is used
// up, so a slice costs the UI loop a few milliseconds, never a frame.
inline constexpr std::chrono::microseconds sliceBudget{4000};

// Builds the whole list in chunks of 20 entries, publishing after each, and yields to the
// event loop whenever the current slice has used its budget (a budget of 0 yields after
// every chunk) and once at the end. Completes with true once the list is built, with false when
// it was overtaken (or its context vanished) and stopped early. File checks run on a
// worker thread, all in one go before the first chunk. The entries of at least
// `aheadFrom` units are prepared on worker threads, a range of them at a time ahead of
// the chunks that append them; the others are built in their chunk.
inline constexpr qsizetype prepareAll = 0;
inline constexpr qsizetype prepareNone = std::numeric_limits<qsizetype>::max();
QCoro::Task<bool> _buildChatItemsInChunks(BuildInput input, BuildSink sink, LoadTicket ticket,
                                          SliceYield yield = {},
                                          std::chrono::nanoseconds budget = sliceBudget,
                                          qsizetype aheadFrom = prepareAll);

} // namespace dovrin::model
