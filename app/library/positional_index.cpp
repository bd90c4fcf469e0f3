/*
 * Runs every step on the library index through one single-thread pool: reads, load-or-create,
 * tidying and deletions by position. Two of them therefore never work on the library folder at
 * once. Each coroutine only queues its blocking twin there and awaits the result. A load reads
 * chat_map.json and writes an empty index only when the file is missing and no chats lie on disk.
 * In any other failing case it rebuilds the index from the chats on disk. Once an index stands,
 * the load tidies staging leftovers. A deletion first checks that the entry at the position is
 * still the one expected, then hands the index rewrite and the folder removal to ChatDeletion.
 */
#include "library/positional_index.h"

#include "library/chat_deletion.h"
#include "library/chat_library.h"
#include "library/library_staging.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

QThreadPool* indexWorker()
{
    // Initialised once, even from several threads, because it is a function-local static. With a
    // maximum of one thread, tasks queued here run one after another in the order they were
    // queued.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("library index"));
        return p;
    }();
    return pool;
}

namespace {

// Sets the status to Read only when the file was read whole and decoded into an object. Any other
// outcome leaves the result as it was default-constructed.
IndexRead readExisting(const QString& indexFile)
{
    IndexRead out;
    const auto bytes = readWhole(indexFile);
    if (!bytes)
        return out;
    auto index = decodeIndexObject(*bytes);
    if (!index)
        return out;
    out.status = IndexRead::Status::Read;
    out.index = std::move(*index);
    return out;
}

} // namespace

IndexRead readIndexObjectBlocking(const QString& indexFile)
{
    const QFileInfo info(indexFile);
    // A link that points at nothing has exists() false but isSymLink() true. It is therefore read
    // like a file rather than reported as Missing, so recovery keeps it aside instead of writing
    // through it.
    if (!info.exists() && !info.isSymLink()) {
        IndexRead out;
        out.status = IndexRead::Status::Missing;
        return out;
    }
    return readExisting(indexFile);
}

IndexRead loadOrCreateIndexObjectBlocking(const QString& chatsDir, const QString& indexFile)
{
    // Makes only the last level of the folder, and only when its parent folder already exists.
    if (!QFileInfo(chatsDir).isDir() && QFileInfo(QFileInfo(chatsDir).absolutePath()).isDir())
        makeOwnerOnlyFolderBlocking(chatsDir);
    IndexRead out = readIndexObjectBlocking(indexFile);
    if (out.status == IndexRead::Status::Missing && !hasChatsOnDiskBlocking(chatsDir)) {
        out.index = indexOf({});
        // A failed write reports the index as Unreadable, so the tidying step below is skipped.
        out.status = writeWhole(indexFile, encodeIndexObject(out.index)) ? IndexRead::Status::Created
                                                                          : IndexRead::Status::Unreadable;
    } else if (out.status != IndexRead::Status::Read) {
        // Unreadable, or gone while chats lie on disk: rebuilt from them, never left empty.
        IndexRecovery recovered = recoverIndexBlocking(chatsDir, indexFile);
        // The notice is passed on even when recovery fails, so a full disk is still reported to
        // the user.
        out.notice = std::move(recovered.notice);
        if (recovered.status != IndexRecovery::Status::Rebuilt) {
            out.status = IndexRead::Status::Unreadable;
            return out;
        }
        out.status = IndexRead::Status::Read;
        out.index = indexOf(recovered.entries);
    }
    // Tidying needs an index that stands on disk, because it decides which staged folders to keep
    // by that index's entries.
    if (out.status != IndexRead::Status::Unreadable)
        cleanUpLibraryBlocking(chatsDir, chatMapOf(out.index));
    return out;
}

void cleanUpLibraryForIndexBlocking(const QString& chatsDir, const QString& indexFile)
{
    const IndexRead read = readIndexObjectBlocking(indexFile);
    // Without a readable index nothing tells which folders are the library's.
    if (read.status == IndexRead::Status::Read || read.status == IndexRead::Status::Missing)
        cleanUpLibraryBlocking(chatsDir, chatMapOf(read.index));
}

QCoro::Task<> cleanUpLibrary(QString chatsDir, QString indexFile)
{
    // Queued on the index worker, so it never runs alongside a load or a deletion.
    auto future = QtConcurrent::run(indexWorker(),
                                    [chatsDir, indexFile] { cleanUpLibraryForIndexBlocking(chatsDir, indexFile); });
    co_await future;
}

QCoro::Task<IndexRead> readIndexObject(QString indexFile)
{
    auto future = QtConcurrent::run(indexWorker(), [indexFile] { return readIndexObjectBlocking(indexFile); });
    co_return co_await future;
}

QCoro::Task<IndexRead> loadOrCreateIndexObject(QString chatsDir, QString indexFile)
{
    auto future = QtConcurrent::run(indexWorker(),
                                    [chatsDir, indexFile] { return loadOrCreateIndexObjectBlocking(chatsDir, indexFile); });
    co_return co_await future;
}

PositionDeletion deleteChatAtPositionBlocking(const QString& chatsDir, const QString& indexFile, IndexObject index,
                                              std::size_t position, const ChatEntry& expected, IndexRewrite rewrite)
{
    PositionDeletion out;
    auto list = index.is_object() ? index.find("chatMap") : index.end();
    // Nothing changes when the position is out of range or holds a different entry. A position
    // gone stale under another writer therefore removes nothing, and the result keeps its default
    // status.
    if (list == index.end() || !list->is_array() || position >= list->size() || (*list)[position] != expected)
        return out;
    // For example, position 2 in a list of 5 removes the third entry, and the last two entries
    // shift down by one.
    list->erase(list->begin() + std::ptrdiff_t(position));
    if (rewrite == IndexRewrite::ChatMapOnly)
        index = indexOf(chatMapOf(index));
    ChatDeletion deletion(chatsDir, indexFile, entryFolder(expected));
    const bool deleted = deletion.run(encodeIndexObject(index));
    out.status = deletion.status();
    // The shortened index is returned only when ChatDeletion succeeded; the status is reported
    // either way.
    if (deleted)
        out.index = std::move(index);
    return out;
}

PositionDeletion deleteChatAtPositionInFileBlocking(const QString& chatsDir, const QString& indexFile,
                                                    std::size_t position, const ChatEntry& expected,
                                                    IndexRewrite rewrite)
{
    // Works on the index as it is on disk now, not on an object held in memory.
    IndexRead current = readIndexObjectBlocking(indexFile);
    if (current.status != IndexRead::Status::Read) {
        PositionDeletion out;
        if (current.status == IndexRead::Status::Unreadable)
            out.status = PositionDeletion::Status::IndexUnreadable;
        return out;
    }
    return deleteChatAtPositionBlocking(chatsDir, indexFile, std::move(current.index), position, expected, rewrite);
}

QCoro::Task<PositionDeletion> deleteChatAtPosition(QString chatsDir, QString indexFile, IndexObject index,
                                                   std::size_t position, ChatEntry expected, IndexRewrite rewrite)
{
    // The lambda captures the index by copy, so the worker thread changes its own copy and never
    // the caller's.
    auto future = QtConcurrent::run(indexWorker(), [=] {
        return deleteChatAtPositionBlocking(chatsDir, indexFile, index, position, expected, rewrite);
    });
    co_return co_await future;
}

QCoro::Task<PositionDeletion> deleteChatAtPositionInFile(QString chatsDir, QString indexFile, std::size_t position,
                                                         ChatEntry expected, IndexRewrite rewrite)
{
    auto future = QtConcurrent::run(indexWorker(), [=] {
        return deleteChatAtPositionInFileBlocking(chatsDir, indexFile, position, expected, rewrite);
    });
    co_return co_await future;
}

IndexObject indexOf(const ChatEntries& entries)
{
    // Builds an object whose only member is "chatMap", holding the entries in their order. No
    // entries give an empty list.
    IndexObject root = IndexObject::object();
    auto& list = root["chatMap"] = IndexObject::array();
    for (const auto& e : entries)
        list.push_back(e);
    return root;
}

} // namespace dovrin::library
