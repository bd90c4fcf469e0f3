#pragma once
// The library index as the import page holds it: the whole object it found when it
// opened, every top-level member kept in its place, written back whole after each
// import. Nothing is locked and the last writer wins; an index that could not be read
// is never written over.

#include "library/chat_map.h"

#include <QFuture>
#include <QString>

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace dovrin::library {

inline constexpr const char16_t* kEmptyNameOrFolderMessage = u"Name and Folder cannot be empty.";
inline constexpr const char16_t* kCombinationExistsMessage = u"This combination already exists.";

using ChatIndexObject = nlohmann::ordered_json;

// The index object in an index file's text; none unless it is strict UTF-8 JSON (no
// byte-order mark) whose top level is an object.
std::optional<ChatIndexObject> decodeChatIndexObject(const QByteArray& bytes);
// Compact UTF-8 JSON, no line break at the end: the index file's encoding.
QByteArray encodeChatIndexObject(const ChatIndexObject& index);

// Creates <documents>/chats when missing, then reads the index, or writes
// {"chatMap":[]} when there is none. None when a folder or the file cannot be made, or
// the file does not hold an index object. Blocking: run it off the UI thread.
std::optional<ChatIndexObject> loadChatIndexObjectBlocking(const QString& chatsDir, const QString& indexFile);

class PageChatIndex : public std::enable_shared_from_this<PageChatIndex> {
public:
    // Shared, so a write that outlives its page still ends what it started.
    static std::shared_ptr<PageChatIndex> create();

    const std::optional<QString>& chatsDir() const { return _chatsDir; }
    const std::optional<QString>& chatIndexFile() const { return _chatIndexFile; }
    // The whole object as loaded and changed since; none until a load succeeded.
    const std::optional<ChatIndexObject>& chatIndex() const { return _chatIndex; }

    // Locates the library and loads or creates its index on a worker thread. The page
    // starts it without waiting; an add step waits for it instead of finding no index.
    QCoro::Task<> _checkAndCreateChatsFolder();

    // Appends the entry last under "chatMap" and writes the whole object back. None
    // when it was written; else the text of the refusal (an empty name or folder, a
    // name and folder already listed) or, for an index that is not loaded, a "chatMap"
    // that is not a list or a failed write, the extraction failure's text. A refused or
    // failed entry leaves the object as it was.
    QCoro::Task<std::optional<QString>> _addNewChat(ChatMapEntry entry);

private:
    PageChatIndex() = default;
    QCoro::Task<> waitForLoad();

    std::optional<QString> _chatsDir;
    std::optional<QString> _chatIndexFile;
    std::optional<ChatIndexObject> _chatIndex;
    QFuture<std::optional<ChatIndexObject>> loading_;
    bool loadApplied_ = true;
};

} // namespace dovrin::library
