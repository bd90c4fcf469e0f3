/*
 * Holds a chat as compact records over two paged stores: a UTF-16 store of shown texts and a UTF-8
 * store of lower-cased search texts. Search entries pair a span with an item index and are kept in
 * item order. Folded entries hold no search bytes; their item's own stored text is lower-cased as
 * it is scanned. A search runs one byte needle over whole runs of the search store and maps each
 * place found back to its entry. It then scans the folded entries one at a time and merges their
 * hits in order.
 */
#include "model/message_items.h"

#include "model/chat_grammar.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace dovrin::model {

// None, and any value outside the enum, gives an empty string.
QString rewrittenText(TextRewrite rewrite)
{
    switch (rewrite) {
    case TextRewrite::MediaOmitted: return QStringLiteral("📷 Media omitted");
    case TextRewrite::Deleted: return QStringLiteral("🚫 This message was deleted");
    case TextRewrite::None: break;
    }
    return {};
}

MessageList::MessageList(QString folderPath, QStringList extractedFiles, QString localUser)
    : folderPath_(std::move(folderPath))
    , extractedFiles_(std::move(extractedFiles))
    , localUser_(std::move(localUser))
{
}

QStringView MessageList::shortTime(const MessageItem& item) const
{
    // Relies on storeTimestamp's layout: the short time begins at the unit just after the
    // timestamp's last one.
    return view(store_, TextSpan{item.timestamp.offset + item.timestamp.length, item.shortTimeLength});
}

QStringView MessageList::sender(const MessageItem& item) const
{
    // No sender gives an empty view. Otherwise the view refers to the name held in senders_.
    if (item.sender == noIndex)
        return {};
    return senders_[qsizetype(item.sender)];
}

QString MessageList::displayText(const MessageItem& item) const
{
    if (item.rewrite != TextRewrite::None)
        return rewrittenText(item.rewrite);
    return text(item).toString();
}

QString MessageList::fileName(const MessageItem& item) const
{
    if (item.file == noIndex)
        return {};
    return extractedFiles_[qsizetype(item.file)];
}

QString MessageList::filePath(const MessageItem& item) const
{
    if (item.file == noIndex)
        return {};
    // Joined with a single "/", with no normalising.
    return folderPath_ + u'/' + extractedFiles_[qsizetype(item.file)];
}

QList<int> MessageList::findHits(const QString& query) const
{
    if (query.isEmpty())
        return {};
    // Covers every entry, with no stop token. The query is lower-cased but not trimmed.
    return findHitsIn(query.toLower(), 0, searchIndex_.size());
}

std::string_view MessageList::searchBytes(const SearchEntry& entry) const
{
    // Makes a reader for this one call. findHitsAmong keeps one reader across all its entries
    // instead.
    PagedArena<char>::Reader texts(searchStore_);
    return searchBytes(texts, entry);
}

std::string_view MessageList::searchBytes(PagedArena<char>::Reader& texts, const SearchEntry& entry)
{
    const auto run = texts.view(entry.text.offset, entry.text.length);
    return std::string_view(run.data(), run.size());
}

QString MessageList::searchText(const SearchEntry& entry) const
{
    // An item has one search entry at most, so its index tells where the entry stands.
    if (entry.text.length == 0)
        if (const TextSpan* text = foldedText(firstSearchEntryFrom(entry.index)))
            return lowerCased(view(store_, *text).toString());
    const std::string_view bytes = searchBytes(entry);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

namespace {

// Looks for one query in text. The text is taken 16 places at a time, each tested for the
// query's first and last byte at once; only where both stand is the rest compared. Most
// places of a chat's text fail both tests, so this runs several times faster than a
// search that skips ahead by a table.
class Needle {
public:
    // The query is encoded as UTF-8 so it compares byte for byte with the search store.
    explicit Needle(const QString& lowerQuery) : bytes_(lowerQuery.toUtf8()) {}
    std::size_t size() const { return std::size_t(bytes_.size()); }
    bool isIn(std::string_view text) const { return find(text.data(), text.size(), 0) != npos; }

    static constexpr std::size_t npos = std::string_view::npos;
    // The first place at or after `from` where the query stands whole within p[0, length).
    std::size_t find(const char* p, std::size_t length, std::size_t from) const
    {
        const std::size_t n = std::size_t(bytes_.size());
        // Also rejects a start past the end and a text too short for the query. Callers never
        // build a Needle from an empty query.
        if (from >= length || length - from < n)
            return npos;
        const char* needle = bytes_.constData();
        // A one-byte query uses memchr. The vector paths below need at least two bytes, since they
        // compare the n - 2 bytes between the first and last.
        if (n == 1) {
            const void* at = std::memchr(p + from, needle[0], length - from);
            return at ? std::size_t(static_cast<const char*>(at) - p) : npos;
        }
        std::size_t i = from;
#if defined(__x86_64__) && defined(__GNUC__)
        if (hasAvx2()) {
            // findWide returns either the first match or the place where its loop stopped. The
            // memcmp tells the two apart. Every place before that point has already failed, so a
            // match there is still the first one. Otherwise the 16-wide loop goes on from that
            // place.
            i = findWide(p, length, i, needle, n);
            if (i + n <= length && std::memcmp(p + i, needle, n) == 0)
                return i;
        }
#endif
#if defined(__SSE2__)
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[n - 1]);
        // Both loads must stay in bounds: the second reads bytes i + n - 1 through i + n + 14.
        // With length 40 and n 5, the last step starts at i = 20.
        for (; i + n - 1 + 16 <= length; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
            // Bit k is set when byte i + k equals the query's first byte and byte i + k + n - 1
            // equals its last.
            auto both = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (both) {
                // Taking the lowest set bit first returns the earliest place.
                const std::size_t at = i + std::size_t(__builtin_ctz(both));
                if (std::memcmp(p + at + 1, needle + 1, n - 2) == 0)
                    return at;
                // Clears the lowest set bit to try the next candidate.
                both &= both - 1;
            }
        }
#endif
        // Handles the tail the vector loops leave, and the whole text where they are not compiled
        // in.
        const std::size_t at = std::string_view(p + i, length - i).find(std::string_view(needle, n));
        return at == npos ? npos : i + at;
    }

private:
#if defined(__x86_64__) && defined(__GNUC__)
    static bool hasAvx2()
    {
        // Asks the processor once; later calls read the stored answer.
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }
    // The same test 32 places at a time, where the processor has it: returns the first
    // place where the query stands, or the place after its last whole step when none does.
    __attribute__((target("avx2"))) static std::size_t findWide(const char* p, std::size_t length, std::size_t i,
                                                                 const char* needle, std::size_t n)
    {
        const __m256i first = _mm256_set1_epi8(needle[0]);
        const __m256i last = _mm256_set1_epi8(needle[n - 1]);
        for (; i + n - 1 + 32 <= length; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + n - 1));
            auto both = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
            while (both) {
                const std::size_t at = i + std::size_t(__builtin_ctz(both));
                if (std::memcmp(p + at + 1, needle + 1, n - 2) == 0)
                    return at;
                both &= both - 1;
            }
        }
        // No match was found: this is the first place the loop did not test.
        return i;
    }
#endif

    QByteArray bytes_;
};

// How many entries a scan looks at between two looks at its stop token.
constexpr std::size_t stopCheckEvery = 2048;

} // namespace

QList<int> MessageList::findHitsIn(const QString& lowerQuery, std::size_t first, std::size_t end,
                                   std::stop_token stop) const
{
    QList<int> hits;
    // An end past the index is clamped, so callers can pass any bound.
    end = std::min(end, searchIndex_.size());
    if (lowerQuery.isEmpty() || first >= end)
        return hits;
    const Needle needle(lowerQuery);
    // The entries' texts lie one behind the other in the store, in entry order: the query is
    // looked for in whole pages of it, and only a place where it stands is matched to its
    // entry. A chat's texts are short, so this saves the set-up of a search per text.
    auto entryEnd = [](const SearchEntry& e) { return e.text.offset + e.text.length; };
    std::size_t at = first;
    std::size_t looked = 0;
    // Relies on the entries' texts lying in entry order in the search store. The scan covers the
    // bytes from the first entry's start to the last entry's end.
    const std::uint32_t from = searchIndex_[first].text.offset;
    const std::uint32_t to = entryEnd(searchIndex_[end - 1]);
    // Returning false from the callback ends the walk over the runs.
    searchStore_.forEachRun(from, to, [&](const char* data, std::uint32_t base, std::uint32_t count) {
        if (stop.stop_requested())
            return false;
        std::size_t i = 0;
        while ((i = needle.find(data, count, i)) != Needle::npos) {
            const std::uint32_t place = base + std::uint32_t(i);
            // Moves past entries that end at or before the place. A folded entry's empty span ends
            // where it starts, so it never holds a place and is passed here.
            while (at < end && entryEnd(searchIndex_[at]) <= place) {
                ++at;
                if (++looked % stopCheckEvery == 0 && stop.stop_requested())
                    return false;
            }
            // The place lies beyond the last entry's text, so no later place can hit.
            if (at == end)
                return false;
            const SearchEntry& entry = searchIndex_[at];
            // The match must lie wholly inside one entry. With texts "ab" at 0–2 and "cd" at 2–4,
            // the query "bc" is found at 1, but 1 + 2 > 2, so there is no hit.
            if (place >= entry.text.offset && place + needle.size() <= entryEnd(entry)) {
                hits.push_back(int(entry.index));
                // One hit per entry: on from the next one.
                i = entryEnd(entry) - base;
                ++at;
            } else {
                // The place runs from one text into the next.
                ++i;
            }
        }
        return true;
    });
    // The folded entries hold no bytes there: each is scanned on its own, its hit put in
    // its place among the others.
    auto fold = std::partition_point(folded_.begin(), folded_.end(),
                                     [first](const FoldedEntry& f) { return f.position < first; });
    for (; fold != folded_.end() && fold->position < end && !stop.stop_requested(); ++fold) {
        if (!foldedHolds(fold->text, lowerQuery, stop))
            continue;
        const int item = int(searchIndex_[fold->position].index);
        // Entries are in item order, so a sorted insert keeps the hits in list order.
        hits.insert(std::lower_bound(hits.begin(), hits.end(), item), item);
    }
    return hits;
}

const TextSpan* MessageList::foldedText(std::size_t position) const
{
    auto it = std::partition_point(folded_.begin(), folded_.end(),
                                   [position](const FoldedEntry& f) { return f.position < position; });
    // Null when the position holds no folded entry.
    return it != folded_.end() && it->position == position ? &it->text : nullptr;
}

bool MessageList::foldedHolds(const TextSpan& text, const QString& lowerQuery, const std::stop_token& stop) const
{
    // Lower-cases the stored text in pieces as it goes, so a long text is never copied whole. The
    // stop token is checked between pieces.
    LowerCasedWindows windows(view(store_, text), lowerQuery.size() - 1);
    while (windows.next()) {
        if (stop.stop_requested())
            return false;
        if (windows.window().contains(lowerQuery))
            return true;
    }
    return false;
}

std::size_t MessageList::firstSearchEntryFrom(std::uint32_t itemIndex) const
{
    // A lower bound on item index. It gives the index's size when every entry's item is smaller.
    std::size_t lo = 0, hi = searchIndex_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (searchIndex_[mid].index < itemIndex)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

QList<int> MessageList::findHitsAmong(const QString& lowerQuery, std::span<const int> earlierHits,
                                      std::stop_token stop) const
{
    QList<int> hits;
    if (lowerQuery.isEmpty() || earlierHits.empty())
        return hits;
    const Needle needle(lowerQuery);
    // Entries are in item order: find the first once, then walk on from each one found.
    PagedArena<char>::Reader texts(searchStore_);
    // Both the hits and the entries are ascending, so at is found once and then only moves
    // forward.
    std::size_t at = firstSearchEntryFrom(std::uint32_t(earlierHits.front()));
    std::size_t looked = 0;
    for (int item : earlierHits) {
        if (++looked % stopCheckEvery == 0 && stop.stop_requested())
            return hits;
        while (at < searchIndex_.size() && searchIndex_[at].index < std::uint32_t(item))
            ++at;
        if (at == searchIndex_.size())
            break;
        const SearchEntry& entry = searchIndex_[at];
        // An earlier hit with no search entry is skipped.
        if (entry.index != std::uint32_t(item))
            continue;
        const TextSpan* folded = entry.text.length == 0 ? foldedText(at) : nullptr;
        if (folded ? foldedHolds(*folded, lowerQuery, stop) : needle.isIn(searchBytes(texts, entry)))
            hits.push_back(item);
    }
    return hits;
}

void MessageList::storeTimestamp(MessageItem& item, QStringView timestamp, QStringView shortTime)
{
    // One run, so the short time stays right behind the timestamp.
    QVarLengthArray<QChar, 64> both;
    both.append(timestamp.data(), timestamp.size());
    both.append(shortTime.data(), shortTime.size());
    const TextSpan span = append(store_, QStringView(both.constData(), both.size()));
    item.timestamp = TextSpan{span.offset, std::uint32_t(timestamp.size())};
    item.shortTimeLength = std::uint32_t(shortTime.size());
}

void MessageList::storeTimestamp(MessageItem& item, QStringView timestampAndShortTime, std::uint32_t shortTimeLength)
{
    const TextSpan span = append(store_, timestampAndShortTime);
    // A 17-unit run with a short time of 5 gives a timestamp of length 12.
    item.timestamp = TextSpan{span.offset, span.length - shortTimeLength};
    item.shortTimeLength = shortTimeLength;
}

std::uint32_t MessageList::addSender(const QString& name)
{
    // Each call appends, so a name added twice gets two indexes.
    senders_.push_back(name);
    return std::uint32_t(senders_.size() - 1);
}

void MessageList::addSearchEntry(QStringView lowerText, int index)
{
    const QByteArray bytes = lowerText.toUtf8();
    const auto offset = searchStore_.append(std::span<const char>(bytes.constData(), std::size_t(bytes.size())));
    searchIndex_.push_back({TextSpan{offset, std::uint32_t(bytes.size())}, std::uint32_t(index)});
}

void MessageList::addFoldedSearchEntry(TextSpan storedText, int index)
{
    // The folded entry is placed at the search store's current end, between the texts of its
    // neighbours.
    addFoldedSearchEntry(storedText, searchStore_.size(), index);
}

void MessageList::addFoldedSearchEntry(TextSpan storedText, std::uint32_t at, int index)
{
    // Its empty run stands where the scans pass from the entry before to the one after.
    folded_.push_back({searchIndex_.size(), storedText});
    searchIndex_.push_back({TextSpan{at, 0}, std::uint32_t(index)});
}

void MessageList::addSearchEntry(std::span<const char> lowerUtf8, int index)
{
    const auto offset = searchStore_.append(lowerUtf8);
    searchIndex_.push_back({TextSpan{offset, std::uint32_t(lowerUtf8.size())}, std::uint32_t(index)});
}

MessageList::TextBlock MessageList::textBlock(QStringView s)
{
    return TextBlock(std::span<const QChar>(s.data(), std::size_t(s.size())));
}

MessageList::SearchBlock MessageList::searchBlock(QStringView lowerText)
{
    const QByteArray bytes = lowerText.toUtf8();
    return SearchBlock(std::span<const char>(bytes.constData(), std::size_t(bytes.size())));
}

TextSpan MessageList::storeText(TextBlock block)
{
    // The length is taken before the block is moved into the store.
    const auto length = block.size();
    return TextSpan{store_.append(std::move(block)), length};
}

void MessageList::addSearchEntry(SearchBlock lowerText, int index)
{
    // The length is read before the move, as in storeText.
    const auto length = lowerText.size();
    const auto offset = searchStore_.append(std::move(lowerText));
    searchIndex_.push_back({TextSpan{offset, length}, std::uint32_t(index)});
}

TextSpan MessageList::append(Store& store, QStringView s)
{
    const auto offset = store.append(std::span<const QChar>(s.data(), std::size_t(s.size())));
    return TextSpan{offset, std::uint32_t(s.size())};
}

void MessageList::squeeze()
{
    dateIndex_.shrink_to_fit();
    senders_.squeeze();
    folded_.shrink_to_fit();
}

std::size_t MessageList::memoryBytes() const
{
    // Counts each QString's buffer by capacity, plus the list slots that hold the strings.
    auto stringBytes = [](const QString& s) { return std::size_t(s.capacity()) * sizeof(QChar); };
    std::size_t bytes = items_.capacityBytes() + searchIndex_.capacityBytes()
                        + dateIndex_.capacity() * sizeof(DateEntry)
                        + store_.capacityBytes() + searchStore_.capacityBytes()
                        + std::size_t(senders_.capacity()) * sizeof(QString)
                        + std::size_t(extractedFiles_.capacity()) * sizeof(QString)
                        + folded_.capacity() * sizeof(FoldedEntry);
    for (const auto& d : dateIndex_)
        bytes += stringBytes(d.date);
    for (const auto& s : senders_)
        bytes += stringBytes(s);
    for (const auto& f : extractedFiles_)
        bytes += stringBytes(f);
    return bytes;
}

} // namespace dovrin::model
