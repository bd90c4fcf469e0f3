/*
 * Compact storage for a parsed chat. Each MessageItem holds offsets into one shared text store
 * instead of its own strings. Senders are kept once each and referred to by index. A separate
 * search index keeps lower-cased copies of the texts in a second store. Items are built with
 * storeTimestamp, addSender and addSearchEntry, and squeeze trims spare capacity once loading
 * ends; the accessors turn the stored spans back into views.
 */
#include "components/chat_viewer/message_items.h"

#include <limits>
#include <stdexcept>

namespace dovrin::message_list {

QString rewrittenText(TextRewrite rewrite)
{
    switch (rewrite) {
    case TextRewrite::MediaOmitted: return QStringLiteral("📷 Media omitted");
    case TextRewrite::Deleted: return QStringLiteral("🚫 This message was deleted");
    case TextRewrite::None: break;
    }
    // TextRewrite::None has no replacement text and yields an empty string.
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
    // storeTimestamp appends the short time straight after the full timestamp, so it starts where
    // the timestamp ends and only its length has to be kept.
    return QStringView(m_store).mid(item.timestamp.offset + item.timestamp.length, item.shortTimeLength);
}

QStringView MessageList::sender(const MessageItem& item) const
{
    // noIndex marks an item without a sender, which reads as an empty view.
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
    // Example: folder "/tmp/chat" and file "a.jpg" give "/tmp/chat/a.jpg".
    return m_folderPath + u'/' + m_extractedFiles[qsizetype(item.file)];
}

QList<int> MessageList::findHits(const QString& query) const
{
    QList<int> hits;
    if (query.isEmpty())
        return hits;
    // The search store holds lower-cased text, so lower-casing the query makes the match
    // case-insensitive; hits come back in the order of the index entries.
    const QString needle = query.toLower();
    for (const auto& entry : m_searchIndex) {
        if (searchText(entry).contains(needle))
            hits.push_back(int(entry.index));
    }
    return hits;
}

void MessageList::storeTimestamp(MessageItem& item, QStringView timestamp, QStringView shortTime)
{
    item.timestamp = append(m_store, timestamp);
    item.shortTimeLength = append(m_store, shortTime).length;
}

std::uint32_t MessageList::addSender(const QString& name)
{
    m_senders.push_back(name);
    return std::uint32_t(m_senders.size() - 1);
}

void MessageList::addSearchEntry(QStringView lowerText, int index)
{
    m_searchIndex.push_back({append(m_searchStore, lowerText), std::uint32_t(index)});
}

TextSpan MessageList::append(QString& store, QStringView s)
{
    // Spans are 32-bit; a store that outgrows them would silently alias texts.
    constexpr auto limit = qsizetype(std::numeric_limits<std::uint32_t>::max());
    // Written as a subtraction so the check itself cannot overflow: with a store of limit minus 5
    // characters, a 6-character text is refused.
    if (s.size() > limit - store.size())
        throw std::length_error("chat text exceeds 4 G characters");
    const TextSpan span{std::uint32_t(store.size()), std::uint32_t(s.size())};
    store.append(s);
    return span;
}

void MessageList::squeeze()
{
    m_items.shrink_to_fit();
    m_dateIndex.shrink_to_fit();
    m_searchIndex.shrink_to_fit();
    // Frees spare capacity in every table and store once loading is done.
    m_store.squeeze();
    m_searchStore.squeeze();
    m_senders.squeeze();
}

std::size_t MessageList::memoryBytes() const
{
    // An estimate built from capacities: the element arrays, each string's character buffer, and
    // the string objects held in the lists.
    auto stringBytes = [](const QString& s) { return std::size_t(s.capacity()) * sizeof(QChar); };
    std::size_t bytes = m_items.capacity() * sizeof(MessageItem)
                        + m_searchIndex.capacity() * sizeof(SearchEntry)
                        + m_dateIndex.capacity() * sizeof(DateEntry)
                        + stringBytes(m_store) + stringBytes(m_searchStore)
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
