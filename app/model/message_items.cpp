#include "model/message_items.h"

#include <QVarLengthArray>

#include <algorithm>
#include <functional>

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
    const auto run = searchStore_.view(entry.text.offset, entry.text.length);
    return std::string_view(run.data(), run.size());
}

QString MessageList::searchText(const SearchEntry& entry) const
{
    const std::string_view bytes = searchBytes(entry);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

namespace {

// Looks for one query in many short texts.
class Needle {
public:
    explicit Needle(const QString& lowerQuery)
        : bytes_(lowerQuery.toUtf8()), searcher_(bytes_.cbegin(), bytes_.cend())
    {
    }
    bool isIn(std::string_view text) const
    {
        if (text.size() < std::size_t(bytes_.size()))
            return false;
        return std::search(text.begin(), text.end(), searcher_) != text.end();
    }

private:
    QByteArray bytes_;
    std::boyer_moore_horspool_searcher<QByteArray::const_iterator> searcher_;
};

} // namespace

QList<int> MessageList::findHitsIn(const QString& lowerQuery, std::size_t first, std::size_t end) const
{
    QList<int> hits;
    if (lowerQuery.isEmpty())
        return hits;
    const Needle needle(lowerQuery);
    end = std::min(end, searchIndex_.size());
    for (std::size_t i = first; i < end; ++i) {
        const SearchEntry& entry = searchIndex_[i];
        if (needle.isIn(searchBytes(entry)))
            hits.push_back(int(entry.index));
    }
    return hits;
}

std::size_t MessageList::searchEntryAt(std::uint32_t itemIndex, std::size_t from) const
{
    // Entries are in item order: walk on from the last one found.
    while (from < searchIndex_.size() && searchIndex_[from].index < itemIndex)
        ++from;
    return from;
}

QList<int> MessageList::findHitsAmong(const QString& lowerQuery, const QList<int>& earlierHits) const
{
    QList<int> hits;
    if (lowerQuery.isEmpty())
        return hits;
    const Needle needle(lowerQuery);
    std::size_t at = 0;
    for (int item : earlierHits) {
        at = searchEntryAt(std::uint32_t(item), at);
        if (at == searchIndex_.size())
            break;
        const SearchEntry& entry = searchIndex_[at];
        if (entry.index == std::uint32_t(item) && needle.isIn(searchBytes(entry)))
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
