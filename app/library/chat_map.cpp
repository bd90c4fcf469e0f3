/*
 * Converts between the index file's text and its entries, and ties each entry's "folder" value to
 * a path under the library folder. Decoding checks the whole shape before any entry is handed out,
 * so a caller gets either every entry or none. Entries are read only through entryText, which
 * answers none for a missing or non-text member. The rest of the library builds on these helpers
 * to find a chat's folder and choose the open chat.
 */
#include "library/chat_map.h"

namespace dovrin::library {

std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    // The explicit length keeps any embedded zero characters that a C-string copy would cut off.
    return std::string(b.constData(), size_t(b.size()));
}

ChatEntry ChatMapEntry::toJson() const
{
    // With ordered_json the four members keep this insertion order in the written file.
    ChatEntry e = ChatEntry::object();
    e["name"] = utf8(name);
    e["folder"] = utf8(folder);
    e["date"] = utf8(date);
    e["time"] = utf8(time);
    return e;
}

ChatMapEntry ChatMapEntry::fromJson(const ChatEntry& entry)
{
    const std::optional<QString> name = entryText(entry, "name");
    // Only "name" records whether it was text; the other members simply read as "" when absent.
    return {name.value_or(QString()), entryText(entry, "folder").value_or(QString()),
            entryText(entry, "date").value_or(QString()), entryText(entry, "time").value_or(QString()),
            name.has_value()};
}

std::optional<QString> entryText(const ChatEntry& entry, const char* key)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString entryFolder(const ChatEntry& entry) { return entryText(entry, "folder").value_or(QString()); }

QByteArray encodeChatMap(const ChatEntries& entries)
{
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    // Only "chatMap" is written; other top-level members of a decoded index are not carried by
    // this function.
    auto& list = root["chatMap"] = nlohmann::ordered_json::array();
    for (const auto& e : entries)
        list.push_back(e);
    return encodeIndexObject(root);
}

QByteArray encodeIndexObject(const nlohmann::ordered_json& index)
{
    // nlohmann's compact form escapes exactly what JSON requires (\" \\ \b \t \n \f \r,
    // other controls as lower-case \u00xx) and writes everything else as UTF-8. Held
    // strings are always valid UTF-8; replace keeps a bad one from throwing anyway.
    const std::string text = index.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<nlohmann::ordered_json> decodeIndexObject(const QByteArray& bytes)
{
    // The parser would skip a byte-order mark; the index format has none, and text
    // decoded with one is not JSON.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value instead of throwing.
    auto root = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto it = root.find("chatMap");
    // A null "chatMap" counts as an empty list, like a missing one.
    if (it != root.end() && !it->is_null()) {
        if (!it->is_array())
            return std::nullopt;
        for (const auto& e : *it)
            if (!e.is_object())
                return std::nullopt;
    }
    return root;
}

ChatEntries chatMapOf(const nlohmann::ordered_json& index)
{
    ChatEntries entries;
    // A non-object index falls through to an empty list rather than calling find on it.
    const auto it = index.is_object() ? index.find("chatMap") : index.end();
    if (it == index.end() || !it->is_array())
        return entries;
    entries.reserve(it->size());
    for (const auto& e : *it)
        entries.push_back(e);
    return entries;
}

std::optional<ChatEntries> decodeChatMap(const QByteArray& bytes)
{
    const auto root = decodeIndexObject(bytes);
    if (!root)
        return std::nullopt;
    return chatMapOf(*root);
}

QString _folderTail(const QString& folderValue)
{
    const qsizetype slash = folderValue.lastIndexOf(QLatin1Char('/'));
    // For example, "a/b" gives "b", "abc" gives "abc", and "a/" gives "".
    return slash < 0 ? folderValue : folderValue.mid(slash + 1);
}

std::optional<QString> chatFolderPath(const QString& chatsDir, const QString& folderValue)
{
    const QString tail = _folderTail(folderValue);
    // For example, "x/.." has the tail "..", so it yields no path.
    if (tail.isEmpty() || tail == QLatin1String(".") || tail == QLatin1String(".."))
        return std::nullopt;
    return chatsDir + QLatin1Char('/') + tail;
}

std::optional<QString> selectionAfterLoad(const ChatEntries& entries, const std::optional<QString>& selected)
{
    if (entries.empty())
        return std::nullopt;
    if (selected) {
        for (const auto& e : entries)
            if (entryFolder(e) == *selected)
                return selected;
    }
    // The last entry is the newest; if its "folder" is not text, nothing is selected.
    return entryText(entries.back(), "folder");
}

// For example, "14:05:09" shows as "14:05", while "9:5" is shown unchanged.
QString shownTime(const QString& time) { return time.size() >= 5 ? time.left(5) : time; }

} // namespace dovrin::library
