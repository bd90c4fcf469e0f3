#include "model/message_items.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrin::message_list {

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
    return view(store_, TextSpan{item.timestamp.offset + item.timestamp.length, item.shortTimeLength});
}

QStringView MessageList::sender(const MessageItem& item) const
{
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
    return folderPath_ + u'/' + extractedFiles_[qsizetype(item.file)];
}

QList<int> MessageList::findHits(const QString& query) const
{
    if (query.isEmpty())
        return {};
    return findHitsIn(query.toLower(), 0, searchIndex_.size());
}

std::string_view MessageList::searchBytes(const SearchEntry& entry) const
{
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
    const std::string_view bytes = searchBytes(entry);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

namespace {

// Looks for one query in many short texts. A text is taken 16 places at a time, each
// tested for the query's first and last byte at once; only where both stand is the rest
// compared. Most places of a chat's text fail both tests, so this runs several times
// faster than a search that skips ahead by a table.
class Needle {
public:
    explicit Needle(const QString& lowerQuery) : bytes_(lowerQuery.toUtf8()) {}
    bool isIn(std::string_view text) const
    {
        const std::size_t n = std::size_t(bytes_.size());
        const std::size_t length = text.size();
        if (length < n)
            return false;
        const char* needle = bytes_.constData();
        const char* p = text.data();
        if (n == 1)
            return std::memchr(p, needle[0], length) != nullptr;
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[n - 1]);
        for (; i + n - 1 + 16 <= length; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
            auto both = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (both) {
                const int at = __builtin_ctz(both);
                if (std::memcmp(p + i + std::size_t(at) + 1, needle + 1, n - 2) == 0)
                    return true;
                both &= both - 1;
            }
        }
#endif
        return text.substr(i).find(std::string_view(needle, n)) != std::string_view::npos;
    }

private:
    QByteArray bytes_;
};

// How many entries a scan looks at between two looks at its stop token.
constexpr std::size_t stopCheckEvery = 2048;

} // namespace

QList<int> MessageList::findHitsIn(const QString& lowerQuery, std::size_t first, std::size_t end,
                                   std::stop_token stop) const
{
    QList<int> hits;
    if (lowerQuery.isEmpty())
        return hits;
    const Needle needle(lowerQuery);
    PagedArena<char>::Reader texts(searchStore_);
    end = std::min(end, searchIndex_.size());
    for (std::size_t i = first; i < end; ++i) {
        if (i % stopCheckEvery == 0 && stop.stop_requested())
            return hits;
        const SearchEntry& entry = searchIndex_[i];
        if (needle.isIn(searchBytes(texts, entry)))
            hits.push_back(int(entry.index));
    }
    return hits;
}

std::size_t MessageList::firstSearchEntryFrom(std::uint32_t itemIndex) const
{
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
        if (entry.index == std::uint32_t(item) && needle.isIn(searchBytes(texts, entry)))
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
    item.timestamp = TextSpan{span.offset, span.length - shortTimeLength};
    item.shortTimeLength = shortTimeLength;
}

std::uint32_t MessageList::addSender(const QString& name)
{
    senders_.push_back(name);
    return std::uint32_t(senders_.size() - 1);
}

void MessageList::addSearchEntry(QStringView lowerText, int index)
{
    const QByteArray bytes = lowerText.toUtf8();
    const auto offset = searchStore_.append(std::span<const char>(bytes.constData(), std::size_t(bytes.size())));
    searchIndex_.push_back({TextSpan{offset, std::uint32_t(bytes.size())}, std::uint32_t(index)});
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
    const auto length = block.size();
    return TextSpan{store_.append(std::move(block)), length};
}

void MessageList::addSearchEntry(SearchBlock lowerText, int index)
{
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
}

std::size_t MessageList::memoryBytes() const
{
    auto stringBytes = [](const QString& s) { return std::size_t(s.capacity()) * sizeof(QChar); };
    std::size_t bytes = items_.capacityBytes() + searchIndex_.capacityBytes()
                        + dateIndex_.capacity() * sizeof(DateEntry)
                        + store_.capacityBytes() + searchStore_.capacityBytes()
                        + std::size_t(senders_.capacity()) * sizeof(QString)
                        + std::size_t(extractedFiles_.capacity()) * sizeof(QString);
    for (const auto& d : dateIndex_)
        bytes += stringBytes(d.date);
    for (const auto& s : senders_)
        bytes += stringBytes(s);
    for (const auto& f : extractedFiles_)
        bytes += stringBytes(f);
    return bytes;
}

} // namespace dovrin::message_list
