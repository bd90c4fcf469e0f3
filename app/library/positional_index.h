#pragma once
// The library index as the pages reached by route name handle it: the whole decoded
// object rather than its entries alone, and deletion by list position.
//
// Every read and rewrite of the index that these pages make runs on one worker of its
// own (indexWorker), one after the other in the order they were started, so a reload
// that starts after a deletion reads what the deletion wrote, and results reach the UI
// thread in that same order.

#include "library/chat_deletion.h"
#include "library/chat_map.h"

#include <QString>

#include <QCoroTask>

#include <cstddef>
#include <optional>

class QThreadPool;

namespace dovrin::library {

using IndexObject = nlohmann::ordered_json;

// The single thread on which the pages' index jobs run, in the order they are started.
QThreadPool* indexWorker();

struct IndexRead {
    enum class Status {
        Read,        // the file held an index object
        Created,     // there was none; an empty library was written
        Missing,     // there is none, and none was made
        Unreadable,  // not strict UTF-8 JSON, not an object, or "chatMap" no list of objects
    };
    Status status = Status::Unreadable;
    IndexObject index = IndexObject::object();  // the decoded object (Read, Created)
    // What the user is told about this load: an index that was rebuilt, or could not be
    // for a full disk.
    std::optional<QString> notice;
};

// Reads the index object; creates nothing.
IndexRead readIndexObjectBlocking(const QString& indexFile);
// Reads the index object, first making the library folder (its parent must exist) and,
// when there is no index and no chat on disk, writing the empty library. A file that
// cannot be read is kept aside and the index rebuilt from the chats on disk, as is a
// missing one while chats lie there (`notice` says so); when that fails too, it is left
// as it is (`notice` says why when the disk is full). Then tidies what interrupted
// steps left.
IndexRead loadOrCreateIndexObjectBlocking(const QString& chatsDir, const QString& indexFile);
// Tidies what interrupted steps left, by the index on disk (nothing without a readable
// one). Blocking, and the same on indexWorker.
void cleanUpLibraryForIndexBlocking(const QString& chatsDir, const QString& indexFile);
QCoro::Task<> cleanUpLibrary(QString chatsDir, QString indexFile);

// On indexWorker.
QCoro::Task<IndexRead> readIndexObject(QString indexFile);
QCoro::Task<IndexRead> loadOrCreateIndexObject(QString chatsDir, QString indexFile);

enum class IndexRewrite {
    WholeObject,  // every top-level member of the object is written back
    ChatMapOnly,  // {"chatMap":[...]} alone
};

struct PositionDeletion {
    using Status = ChatDeletion::Status;
    Status status = Status::NoSuchEntry;
    IndexObject index = IndexObject::object();  // the object as written (Deleted)
};

// Deletes the chat at `position` of `index`'s "chatMap", provided that position still
// holds `expected`: its chat folder (only ever a direct child of chatsDir: a value whose
// last segment is "", "." or ".." names none and removes nothing) is moved out of
// sight, the index file is rewritten without the entry, then the folder is removed
// (ChatDeletion). Other entries that share the folder stay in the index. Blocking.
PositionDeletion deleteChatAtPositionBlocking(const QString& chatsDir, const QString& indexFile, IndexObject index,
                                              std::size_t position, const ChatEntry& expected, IndexRewrite rewrite);

// The same on the object the index file holds now, so `expected` is checked against
// what is on disk.
PositionDeletion deleteChatAtPositionInFileBlocking(const QString& chatsDir, const QString& indexFile,
                                                    std::size_t position, const ChatEntry& expected,
                                                    IndexRewrite rewrite = IndexRewrite::WholeObject);

// On indexWorker.
QCoro::Task<PositionDeletion> deleteChatAtPosition(QString chatsDir, QString indexFile, IndexObject index,
                                                   std::size_t position, ChatEntry expected, IndexRewrite rewrite);
QCoro::Task<PositionDeletion> deleteChatAtPositionInFile(QString chatsDir, QString indexFile, std::size_t position,
                                                         ChatEntry expected,
                                                         IndexRewrite rewrite = IndexRewrite::WholeObject);

// {"chatMap":[...entries]}.
IndexObject indexOf(const ChatEntries& entries);

} // namespace dovrin::library
