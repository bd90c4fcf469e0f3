#pragma once
// The library index <documents>/chats/chat_map.json and the rules that tie an entry to
// its chat folder. Entries stay JSON objects so keys that no screen reads survive every
// rewrite in their place.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace dovrin::library {

using ChatEntry = nlohmann::ordered_json;
using ChatEntries = std::vector<ChatEntry>;

inline constexpr const char* kChatsFolderName = "chats";
inline constexpr const char* kChatIndexFileName = "chat_map.json";

// The four members the program itself writes, in this order.
struct ChatMapEntry {
    QString name;
    QString folder;
    QString date;  // yyyy-MM-dd, local
    QString time;  // HH:mm:ss, local
    // The entry read had a text "name" (an entry made here always has one); the screens
    // show a stand-in of their own for a chat without.
    bool hasName = true;

    QString nameOr(const QString& standIn) const { return hasName ? name : standIn; }

    ChatEntry toJson() const;
    // Members that are missing or not text read as "". The index keeps the entry itself,
    // with every member in its place: this is only what the screens read of it.
    static ChatMapEntry fromJson(const ChatEntry& entry);
};

// The text as UTF-8 bytes for a JSON value.
std::string utf8(const QString& s);

// A member of an entry as text; none when it is missing or not a string.
std::optional<QString> entryText(const ChatEntry& entry, const char* key);
// The raw "folder" value, "" when it has none: the identity for selection and sizes.
QString entryFolder(const ChatEntry& entry);

// {"chatMap":[...]}, compact, UTF-8, no line break at the end.
QByteArray encodeChatMap(const ChatEntries& entries);
// Any index object in the same compact form, every member in its order.
QByteArray encodeIndexObject(const nlohmann::ordered_json& index);

// The whole top-level object of an index file's text, every member kept in its order;
// none on the same grounds as decodeChatMap.
std::optional<nlohmann::ordered_json> decodeIndexObject(const QByteArray& bytes);
// The entries of a decoded index object's "chatMap" (none when it is missing or null).
ChatEntries chatMapOf(const nlohmann::ordered_json& index);

// The entries of an index file's text; none when the text is not strict UTF-8 JSON, the
// top level is not an object, "chatMap" is not an array (missing or null is empty), or
// an element is not an object.
std::optional<ChatEntries> decodeChatMap(const QByteArray& bytes);

// Text after the last "/" of a folder value (the whole value when it holds none).
QString _folderTail(const QString& folderValue);

// <chatsDir>/<tail>, or none when the tail is "", "." or "..": such a value names the
// library folder or the folder above it, never a chat folder of its own.
std::optional<QString> chatFolderPath(const QString& chatsDir, const QString& folderValue);

// Which chat stays open after a load: the open one while its entry remains, otherwise
// the newest; none for an empty library.
std::optional<QString> selectionAfterLoad(const ChatEntries& entries, const std::optional<QString>& selected);

// What the chat lists show of "time": its first five characters ("HH:mm") when it has
// at least five.
QString shownTime(const QString& time);

} // namespace dovrin::library
