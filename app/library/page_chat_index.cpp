#include "library/page_chat_index.h"

#include "framework/app_engine.h"
#include "library/archive_checks.h"
#include "library/chat_library.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

std::shared_ptr<PageChatIndex> PageChatIndex::create() { return std::shared_ptr<PageChatIndex>(new PageChatIndex); }

QCoro::Task<> PageChatIndex::_checkAndCreateChatsFolder()
{
    const auto keepAlive = shared_from_this();
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    if (documents.isEmpty())
        co_return;
    const QString chatsDir = documents + QLatin1Char('/') + QLatin1String(kChatsFolderName);
    const QString indexFile = chatsDir + QLatin1Char('/') + QLatin1String(kChatIndexFileName);
    _chatsDir = chatsDir;
    _chatIndexFile = indexFile;
    loadApplied_ = false;
    loading_ = QtConcurrent::run(indexWorker(),
                                 [chatsDir, indexFile] { return loadOrCreateIndexObjectBlocking(chatsDir, indexFile); });
    auto wait = waitForLoad();
    co_await std::move(wait);
}

QCoro::Task<> PageChatIndex::waitForLoad()
{
    const auto keepAlive = shared_from_this();
    if (loadApplied_)
        co_return;
    auto future = loading_;
    IndexRead loaded = co_await future;
    // Whoever resumes first applies it; the start's load and an add step may both wait.
    if (std::exchange(loadApplied_, true))
        co_return;
    notice_ = loaded.notice;
    if (loaded.status == IndexRead::Status::Read || loaded.status == IndexRead::Status::Created)
        _chatIndex = std::move(loaded.index);
}

QCoro::Task<std::optional<QString>> PageChatIndex::_addNewChat(ChatMapEntry entry)
{
    const auto keepAlive = shared_from_this();
    const QString failed = QString::fromUtf16(kExtractionFailedMessage);
    if (entry.name.isEmpty() || entry.folder.isEmpty())
        co_return QString::fromUtf16(kEmptyNameOrFolderMessage);
    auto wait = waitForLoad();
    co_await std::move(wait);
    if (!_chatIndex || !_chatIndexFile)
        co_return failed;

    IndexObject& root = *_chatIndex;
    auto list = root.find("chatMap");
    // A missing or null list is the empty library, as every reader of the index takes it.
    if (list == root.end() || list->is_null()) {
        root["chatMap"] = IndexObject::array();
        list = root.find("chatMap");
    }
    if (!list->is_array())
        co_return failed;
    const std::string name = utf8(entry.name);
    const std::string folder = utf8(entry.folder);
    for (const auto& e : *list) {
        if (!e.is_object())
            continue;
        const auto n = e.find("name");
        const auto f = e.find("folder");
        if (n != e.end() && f != e.end() && *n == name && *f == folder)
            co_return QString::fromUtf16(kCombinationExistsMessage);
    }

    list->push_back(entry.toJson());
    const QString indexFile = *_chatIndexFile;
    const QByteArray bytes = encodeIndexObject(root);
    auto write = QtConcurrent::run(indexWorker(), [indexFile, bytes] { return writeWhole(indexFile, bytes); });
    if (co_await write)
        co_return std::nullopt;

    // Not written: take the entry out again, or the next import would write it too
    // while its chat folder is gone.
    if (_chatIndex) {
        auto again = _chatIndex->find("chatMap");
        if (again != _chatIndex->end() && again->is_array() && !again->empty())
            again->erase(again->size() - 1);
    }
    co_return failed;
}

} // namespace dovrin::library
