#include "library/chat_library.h"

#include "app_engine.h"
#include "library/folder_tree.h"
#include "library/storage_sizes.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

#include <algorithm>
#include <utility>

namespace dovrin::library {

// Awaitables are bound to a name before co_await throughout: g++ 12 destroys some
// temporaries of a co_await expression twice (a capturing lambda handed to
// QtConcurrent::run among them).

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Until commit() renames it into place the old file stays whole; an uncommitted
    // temporary is discarded.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool removeChatFolderBlocking(const QString& path)
{
    // A link goes as a link, never the folder it points to; a file there is left alone.
    return !removeFolderTree(path);
}

namespace {

struct LoadOutcome {
    enum class Status { Loaded, Created, Failed };
    Status status = Status::Failed;
    ChatEntries entries;
    bool indexDamaged = false;  // the file is there but could not be read as an index
};

LoadOutcome loadIndexBlocking(const QString& chatsDir, const QString& indexFile)
{
    LoadOutcome out;
    if (!QDir().mkpath(chatsDir))
        return out;
    if (!QFileInfo::exists(indexFile)) {
        if (writeWhole(indexFile, encodeChatMap({})))
            out.status = LoadOutcome::Status::Created;
        return out;
    }
    out.indexDamaged = true;
    const auto bytes = readWhole(indexFile);
    if (!bytes)
        return out;
    auto entries = decodeChatMap(*bytes);
    if (!entries)
        return out;
    out.indexDamaged = false;
    out.status = LoadOutcome::Status::Loaded;
    out.entries = std::move(*entries);
    return out;
}

struct WriteOutcome {
    bool ok = false;
    bool keptAside = false;
};

WriteOutcome writeIndexBlocking(const QString& indexFile, const QByteArray& bytes, bool keepAside)
{
    WriteOutcome out;
    if (keepAside) {
        const QFileInfo info(indexFile);
        if (info.exists() || info.isSymLink()) {
            const QString aside = indexFile + QStringLiteral(".damaged-")
                                  + QString::number(QDateTime::currentMSecsSinceEpoch());
            // Without a safe copy the unreadable index is not replaced.
            if (!QDir().rename(indexFile, aside))
                return out;
        }
        out.keptAside = true;
    }
    out.ok = writeWhole(indexFile, bytes);
    return out;
}

} // namespace

std::shared_ptr<ChatLibrary> ChatLibrary::create() { return std::shared_ptr<ChatLibrary>(new ChatLibrary); }

QCoro::Task<bool> ChatLibrary::_initChatsAndStorage()
{
    const auto keepAlive = shared_from_this();
    _isLoadingChats = true;
    Q_EMIT changed();

    bool loaded = false;
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    if (!documents.isEmpty()) {
        const QString chatsDir = documents + QLatin1Char('/') + QLatin1String(kChatsFolderName);
        const QString indexFile = chatsDir + QLatin1Char('/') + QLatin1String(kChatIndexFileName);
        _chatsDir = chatsDir;
        _chatIndexFile = indexFile;
        auto future = QtConcurrent::run([chatsDir, indexFile] { return loadIndexBlocking(chatsDir, indexFile); });
        LoadOutcome outcome = co_await future;
        if (outcome.status != LoadOutcome::Status::Failed) {
            _chatEntries = std::move(outcome.entries);
            ++_listId;
            _listMutations = 0;
            _indexDamaged = false;
            _selectedChatFolder = selectionAfterLoad(_chatEntries, _selectedChatFolder);
            loaded = true;
        } else if (outcome.indexDamaged) {
            _indexDamaged = true;
        }
    }

    _isLoadingChats = false;
    Q_EMIT changed();
    _calculateStorageSizes();  // not awaited
    co_return loaded;
}

std::optional<ChatEntry> ChatLibrary::_selectedChat() const
{
    if (!_selectedChatFolder)
        return std::nullopt;
    for (const auto& e : _chatEntries)
        if (entryFolder(e) == *_selectedChatFolder)
            return e;
    return std::nullopt;
}

std::optional<QString> ChatLibrary::_selectedChatFullPath() const
{
    if (!_selectedChatFolder || !_chatsDir)
        return std::nullopt;
    return chatFolderPath(*_chatsDir, *_selectedChatFolder);
}

void ChatLibrary::openChat(const QString& folderValue)
{
    _selectedChatFolder = folderValue;
    _isChatViewSwapped = false;
    Q_EMIT changed();
}

void ChatLibrary::setChatViewSwapped(bool swapped)
{
    if (_isChatViewSwapped == swapped)
        return;
    _isChatViewSwapped = swapped;
    Q_EMIT changed();
}

QCoro::Task<> ChatLibrary::_deleteChatByFolder(QString folderValue)
{
    const auto keepAlive = shared_from_this();
    if (!_chatsDir || !_chatIndexFile)
        co_return;
    // A value whose last segment is empty, "." or ".." names no chat folder: its entries
    // leave the index and nothing on disk is touched.
    if (const auto path = chatFolderPath(*_chatsDir, folderValue)) {
        const QString target = *path;
        auto future = QtConcurrent::run([target] { return removeChatFolderBlocking(target); });
        const bool removed = co_await future;
        if (!removed)
            co_return;
    }

    const auto removedEntries =
        std::erase_if(_chatEntries, [&](const ChatEntry& e) { return entryFolder(e) == folderValue; });
    if (removedEntries > 0)
        noteListMutated();
    if (_selectedChatFolder == folderValue) {
        _selectedChatFolder =
            _chatEntries.empty() ? std::nullopt : entryText(_chatEntries.back(), "folder");
        _isChatViewSwapped = false;
    }
    Q_EMIT changed();

    auto write = _writeIndex();
    co_await std::move(write);
    auto sizes = _calculateStorageSizes();
    co_await std::move(sizes);
}

QCoro::Task<bool> ChatLibrary::_calculateStorageSizes()
{
    const auto keepAlive = shared_from_this();
    if (!_chatsDir)
        co_return false;
    _isCalculatingStorage = true;
    Q_EMIT changed();

    const QString chatsDir = *_chatsDir;
    const auto listId = _listId;
    const auto mutations = _listMutations;
    // The list as it stands now; a reload replaces the list and leaves this one as it was.
    QStringList folders;
    folders.reserve(qsizetype(_chatEntries.size()));
    for (const auto& e : _chatEntries)
        folders.push_back(entryFolder(e));
    const auto listChanged = [&] { return _listId == listId && _listMutations != mutations; };

    QHash<QString, std::int64_t> sizes;
    std::int64_t total = 0;
    for (const QString& folder : folders) {
        std::int64_t size = 0;
        if (const auto path = chatFolderPath(chatsDir, folder)) {
            auto count = _getDirSize(*path);
            size = co_await std::move(count);
        }
        if (listChanged())
            co_return false;  // the import or deletion that changed it counts anew
        sizes[folder] = size;
        total += size;
    }

    _chatSizes = std::move(sizes);
    _totalBytes = total;
    _isCalculatingStorage = false;
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<bool> ChatLibrary::_appendEntryAndWrite(ChatMapEntry entry)
{
    const auto keepAlive = shared_from_this();
    _chatEntries.push_back(entry.toJson());
    noteListMutated();
    auto write = _writeIndex();
    if (co_await std::move(write))
        co_return true;

    const auto it = std::find_if(_chatEntries.rbegin(), _chatEntries.rend(),
                                 [&](const ChatEntry& e) { return entryFolder(e) == entry.folder; });
    if (it != _chatEntries.rend()) {
        _chatEntries.erase(std::next(it).base());
        noteListMutated();
        Q_EMIT changed();
    }
    // The append stopped any count that was running; without a new one it never ends.
    if (_isCalculatingStorage)
        _calculateStorageSizes();
    co_return false;
}

QCoro::Task<bool> ChatLibrary::_writeIndex()
{
    const auto keepAlive = shared_from_this();
    if (!_chatIndexFile)
        co_return false;
    const QString indexFile = *_chatIndexFile;
    const QByteArray bytes = encodeChatMap(_chatEntries);
    const bool keepAside = std::exchange(_indexDamaged, false);
    auto future =
        QtConcurrent::run([indexFile, bytes, keepAside] { return writeIndexBlocking(indexFile, bytes, keepAside); });
    const WriteOutcome outcome = co_await future;
    if (keepAside && !outcome.keptAside)
        _indexDamaged = true;
    co_return outcome.ok;
}

} // namespace dovrin::library
