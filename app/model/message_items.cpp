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
    : m_folderPath(std::move(folderPath))
    , m_extractedFiles(std::move(extractedFiles))
    , m_localUser(std::move(localUser))
{
}

QStringView MessageList::shortTime(const MessageItem& item) const
{
    return view(m_store, TextSpan{item.timestamp.offset + item.timestamp.length, item.shortTimeLength});
}

QStringView MessageList::sender(const MessageItem& item) const
{
    if (item.sender == noIndex)
        return {};
    return m_senders[qsizetype(item.sender)];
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
    return m_extractedFiles[qsizetype(item.file)];
}

QString MessageList::filePath(const MessageItem& item) const
{
    if (item.file == noIndex)
        return {};
    return m_folderPath + u'/' + m_extractedFiles[qsizetype(item.file)];
}

QList<int> MessageList::findHits(const QString& query) const
{
    if (query.isEmpty())
        return {};
    return findHitsIn(query.toLower(), 0, m_searchIndex.size());
}

std::string_view MessageList::searchBytes(const SearchEntry& entry) const
{
    const auto run = m_searchStore.view(entry.text.offset, entry.text.length);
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
        : m_bytes(lowerQuery.toUtf8()), m_searcher(m_bytes.cbegin(), m_bytes.cend())
    {
    }
    bool isIn(std::string_view text) const
    {
        if (text.size() < std::size_t(m_bytes.size()))
            return false;
        return std::search(text.begin(), text.end(), m_searcher) != text.end();
    }

private:
    QByteArray m_bytes;
    std::boyer_moore_horspool_searcher<QByteArray::const_iterator> m_searcher;
};

} // namespace

QList<int> MessageList::findHitsIn(const QString& lowerQuery, std::size_t first, std::size_t end) const
{
    QList<int> hits;
    if (lowerQuery.isEmpty())
        return hits;
    const Needle needle(lowerQuery);
    end = std::min(end, m_searchIndex.size());
    for (std::size_t i = first; i < end; ++i) {
        const SearchEntry& entry = m_searchIndex[i];
        if (needle.isIn(searchBytes(entry)))
            hits.push_back(int(entry.index));
    }
    return hits;
}

std::size_t MessageList::searchEntryAt(std::uint32_t itemIndex, std::size_t from) const
{
    // Entries are in item order: walk on from the last one found.
    while (from < m_searchIndex.size() && m_searchIndex[from].index < itemIndex)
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
        if (at == m_searchIndex.size())
            break;
        const SearchEntry& entry = m_searchIndex[at];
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
    const TextSpan span = append(m_store, QStringView(both.constData(), both.size()));
    item.timestamp = TextSpan{span.offset, std::uint32_t(timestamp.size())};
    item.shortTimeLength = std::uint32_t(shortTime.size());
}

std::uint32_t MessageList::addSender(const QString& name)
{
    m_senders.push_back(name);
    return std::uint32_t(m_senders.size() - 1);
}

void MessageList::addSearchEntry(QStringView lowerText, int index)
{
    const QByteArray bytes = lowerText.toUtf8();
    const auto offset = m_searchStore.append(std::span<const char>(bytes.constData(), std::size_t(bytes.size())));
    m_searchIndex.push_back({TextSpan{offset, std::uint32_t(bytes.size())}, std::uint32_t(index)});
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
    return TextSpan{m_store.append(std::move(block)), length};
}

void MessageList::addSearchEntry(SearchBlock lowerText, int index)
{
    const auto length = lowerText.size();
    const auto offset = m_searchStore.append(std::move(lowerText));
    m_searchIndex.push_back({TextSpan{offset, length}, std::uint32_t(index)});
}

TextSpan MessageList::append(Store& store, QStringView s)
{
    const auto offset = store.append(std::span<const QChar>(s.data(), std::size_t(s.size())));
    return TextSpan{offset, std::uint32_t(s.size())};
}

void MessageList::squeeze()
{
    m_dateIndex.shrink_to_fit();
    m_senders.squeeze();
}

std::size_t MessageList::memoryBytes() const
{
    auto stringBytes = [](const QString& s) { return std::size_t(s.capacity()) * sizeof(QChar); };
    std::size_t bytes = m_items.capacityBytes() + m_searchIndex.capacityBytes()
                        + m_dateIndex.capacity() * sizeof(DateEntry)
                        + m_store.capacityBytes() + m_searchStore.capacityBytes()
                        + std::size_t(m_senders.capacity()) * sizeof(QString)
                        + std::size_t(m_extractedFiles.capacity()) * sizeof(QString);
    for (const auto& d : m_dateIndex)
        bytes += stringBytes(d.date);
    for (const auto& s : m_senders)
        bytes += stringBytes(s);
    for (const auto& f : m_extractedFiles)
        bytes += stringBytes(f);
    return bytes;
}

} // namespace dovrin::message_list
