#pragma once
// The library index as the import page holds it: the whole object it found when it
// opened, every top-level member kept in its place, written back whole after each
// import. Nothing is locked and the last writer wins; an index that could not be read
// is never written over.

#include "library/chat_map.h"
#include "library/positional_index.h"

#include <QFuture>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace dovrin::library {

inline constexpr const char16_t* kEmptyNameOrFolderMessage = u"Name and Folder cannot be empty.";
inline constexpr const char16_t* kCombinationExistsMessage = u"This combination already exists.";

class PageChatIndex : public std::enable_shared_from_this<PageChatIndex> {
public:
    // Shared, so a write that outlives its page still ends what it started.
    static std::shared_ptr<PageChatIndex> create();

    const std::optional<QString>& chatsDir() const { return _chatsDir; }
    const std::optional<QString>& chatIndexFile() const { return _chatIndexFile; }
    // The whole object as loaded and changed since; none until a load succeeded.
    const std::optional<IndexObject>& chatIndex() const { return _chatIndex; }

    // Locates the library and loads or creates its index on the pages' index worker. The page
    // starts it without waiting; an add step waits for it instead of finding no index.
    QCoro::Task<> _checkAndCreateChatsFolder();

    // Appends the entry last under "chatMap" and writes the whole object back. None
    // when it was written; else the text of the refusal (an empty name or folder, a
    // name and folder already listed) or, for an index that is not loaded, a "chatMap"
    // that is not a list or a failed write, the extraction failure's text. A refused or
    // failed entry leaves the object as it was.
    QCoro::Task<std::optional<QString>> _addNewChat(ChatMapEntry entry);

    // What the load has to tell the user (a damaged index it rebuilt), once.
    std::optional<QString> takeNotice() { return std::exchange(notice_, std::nullopt); }

private:
    PageChatIndex() = default;
    QCoro::Task<> waitForLoad();

    std::optional<QString> _chatsDir;
    std::optional<QString> _chatIndexFile;
    std::optional<IndexObject> _chatIndex;
    QFuture<IndexRead> loading_;
    bool loadApplied_ = true;
    std::optional<QString> notice_;
};

} // namespace dovrin::library
