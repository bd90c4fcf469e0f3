#include "library/chat_library.h"

#include "framework/app_engine.h"
#include "framework/log.h"
#include "library/chat_deletion.h"
#include "library/folder_tree.h"
#include "library/library_staging.h"
#include "library/positional_index.h"
#include "library/storage_sizes.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

bool writeWhole(const QString& path, const QByteArray& bytes, int* error)
{
    // Written whole beside the target first, then renamed over it: a full disk, a kill
    // or any failed step leaves the old file as it was. Every step is checked; a write
    // that only filled a buffer proves nothing, so the file is unbuffered, synced and
    // its size compared before the rename.
    QFile file;
    std::optional<BusyPath> busy;
    int lastError = 0;
    const auto failed = [&path, &lastError, error](const char* step, const QString& why) {
        qCInfo(lcLibrary).noquote() << "cannot write" << path << ":" << step << "failed:" << why;
        if (error)
            *error = lastError;
        return false;
    };
    for (int attempt = 0; attempt < 8 && !busy; ++attempt) {
        const QString temporary = path + QLatin1String(kIndexWritingInfix)
                                  + QString::number(QRandomGenerator::global()->generate64(), 36);
        busy.emplace(temporary);
        file.setFileName(temporary);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            lastError = errno;
            busy.reset();
        }
    }
    if (!busy)
        return failed("creating the temporary file", file.errorString());
    ::fchmod(file.handle(), 0600);
    const auto discard = [&](const char* step, const QString& why) {
        failed(step, why);
        file.close();
        QFile::remove(busy->path());
        return false;
    };
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        lastError = errno;
        return discard("writing", file.errorString());
    }
    if (::fsync(file.handle()) != 0) {
        lastError = errno;
        return discard("syncing", qt_error_string(lastError));
    }
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0) {
        lastError = errno;
        return discard("checking the size", qt_error_string(lastError));
    }
    if (qint64(st.st_size) != qint64(bytes.size())) {
        return discard("checking the size", QStringLiteral("%1 of %2 bytes on disk").arg(st.st_size).arg(bytes.size()));
    }
    errno = 0;
    file.close();
    if (file.error() != QFileDevice::NoError) {
        lastError = errno;
        return discard("closing", file.errorString());
    }
    if (::rename(QFile::encodeName(busy->path()), QFile::encodeName(path)) != 0) {
        lastError = errno;
        failed("renaming into place", qt_error_string(lastError));
        QFile::remove(busy->path());
        return false;
    }
    return true;
}

bool makeOwnerOnlyFolderBlocking(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // Something else of that name (a file) is not made a folder, nor changed.
    if (!QFileInfo(path).isDir())
        return false;
    // Tightened only: a folder the user made read-only stays so.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(QFile::encodeName(path).constData(), st.st_mode & 0700);
    return true;
}

bool isOutOfRoom(int error)
{
    // EFBIG: past the size a file of this process may grow to, which stops it the same way.
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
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
    const std::optional<QString> error = removeFolderTree(path);
    if (error)
        qCInfo(lcLibrary).noquote() << "cannot remove" << path << ":" << *error;
    return !error;
}

namespace {

struct LoadOutcome {
    enum class Status { Loaded, Created, Failed };
    Status status = Status::Failed;
    ChatEntries entries;
    bool indexDamaged = false;  // the file is there but could not be read as an index
    std::optional<QString> notice;  // what the user is told about this load
};

LoadOutcome loadIndexBlocking(const QString& chatsDir, const QString& indexFile)
{
    LoadOutcome out;
    if (!makeOwnerOnlyFolderBlocking(chatsDir)) {
        qCInfo(lcLibrary).noquote() << "cannot create the library folder" << chatsDir;
        return out;
    }
    const QFileInfo index(indexFile);
    // Nothing there, or a link to nothing.
    const bool missing = !index.exists();
    std::optional<ChatEntries> read;
    if (!missing) {
        const auto bytes = readWhole(indexFile);
        read = bytes ? decodeChatMap(*bytes) : std::nullopt;
        if (!read)
            qCInfo(lcLibrary).noquote() << (bytes ? "the index holds no chat list:" : "cannot read the index:")
                                        << indexFile;
    }
    if (missing && !index.isSymLink() && !hasChatsOnDiskBlocking(chatsDir)) {
        if (writeWhole(indexFile, encodeChatMap({})))
            out.status = LoadOutcome::Status::Created;
    } else if (read) {
        out.status = LoadOutcome::Status::Loaded;
        out.entries = std::move(*read);
    } else {
        // Unreadable, or gone while chats lie on disk: rebuilt from them, never left empty.
        IndexRecovery recovered = recoverIndexBlocking(chatsDir, indexFile);
        out.notice = std::move(recovered.notice);
        if (recovered.status != IndexRecovery::Status::Rebuilt) {
            qCInfo(lcLibrary).noquote() << "cannot rebuild the index" << indexFile << "from the chats on disk";
            out.indexDamaged = true;
            return out;
        }
        out.status = LoadOutcome::Status::Loaded;
        out.entries = std::move(recovered.entries);
    }
    // Before anything is counted: what interrupted steps left goes, or back in place.
    cleanUpLibraryBlocking(chatsDir, out.entries);
    return out;
}

} // namespace

IndexWrite writeIndexBlocking(const QString& indexFile, const QByteArray& bytes, bool keepAside)
{
    IndexWrite out;
    if (keepAside) {
        const QFileInfo info(indexFile);
        if (info.exists() || info.isSymLink()) {
            const QString aside = damagedCopyPath(indexFile);
            // Without a safe copy the unreadable index is not replaced.
            if (!QDir().rename(indexFile, aside)) {
                qCInfo(lcLibrary).noquote() << "cannot keep the unreadable index aside as" << aside;
                return out;
            }
        }
        out.keptAside = true;
    }
    out.ok = writeWhole(indexFile, bytes);
    return out;
}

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
        if (outcome.notice)
            indexNotice_ = outcome.notice;
        if (outcome.status != LoadOutcome::Status::Failed) {
            _chatEntries = std::move(outcome.entries);
            ++listId_;
            listMutations_ = 0;
            indexDamaged_ = false;
            _selectedChatFolder = selectionAfterLoad(_chatEntries, _selectedChatFolder);
            loaded = true;
        } else if (outcome.indexDamaged) {
            indexDamaged_ = true;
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

std::optional<QString> ChatLibrary::takeIndexNotice() { return std::exchange(indexNotice_, std::nullopt); }

QCoro::Task<bool> ChatLibrary::_deleteChatByFolder(QString folderValue, std::optional<ChatEntry> chosen)
{
    const auto keepAlive = shared_from_this();
    if (!_chatsDir || !_chatIndexFile)
        co_return true;  // nothing loaded, nothing to delete
    // An entry whose "folder" is no text is one of a kind: it goes alone, and it has no
    // chat folder. A value whose last segment is empty, "." or ".." names none either.
    const bool byText = !chosen || entryText(*chosen, "folder").has_value();
    const auto goes = [&](const ChatEntry& e) { return byText ? entryText(e, "folder") == folderValue : e == *chosen; };
    // A folder that no entry names is not the library's to remove.
    if (std::none_of(_chatEntries.begin(), _chatEntries.end(), goes))
        co_return true;

    // An index known damaged since the load is replaced by the list in memory (and kept
    // aside); one that became so meanwhile stops the deletion.
    const auto onDiskNow = [this] {
        return indexDamaged_ ? ChatDeletion::OnDisk::Unreadable : ChatDeletion::OnDisk::Readable;
    };
    const auto deletion = std::make_shared<ChatDeletion>(*_chatsDir, *_chatIndexFile, byText ? folderValue : QString());
    // On the index worker, so that index rewrites land in the order they were started.
    auto staging = QtConcurrent::run(indexWorker(), [deletion, onDisk = onDiskNow()] { return deletion->stage(onDisk); });
    if (!co_await staging)
        co_return false;

    std::vector<std::pair<std::size_t, ChatEntry>> removed;
    for (std::size_t i = 0; i < _chatEntries.size(); ++i) {
        if (goes(_chatEntries[i])) {
            removed.emplace_back(i, _chatEntries[i]);
            if (!byText)
                break;
        }
    }
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        _chatEntries.erase(_chatEntries.begin() + std::ptrdiff_t(it->first));
    if (!removed.empty())
        noteListMutated();
    const std::optional<QString> selectedBefore = _selectedChatFolder;
    const bool swappedBefore = _isChatViewSwapped;
    if (_selectedChatFolder == folderValue) {
        _selectedChatFolder =
            _chatEntries.empty() ? std::nullopt : entryText(_chatEntries.back(), "folder");
        _isChatViewSwapped = false;
    }
    Q_EMIT changed();

    const QByteArray bytes = encodeChatMap(_chatEntries);
    const auto onDisk = onDiskNow();
    indexDamaged_ = false;
    auto commit = QtConcurrent::run(indexWorker(), [deletion, bytes, onDisk] { return deletion->commit(bytes, onDisk); });
    const bool written = co_await commit;
    if (onDisk == ChatDeletion::OnDisk::Unreadable && !deletion->keptAside())
        indexDamaged_ = true;
    if (!written) {
        // The old index stands, and the folder is back: so are the entries.
        for (const auto& [at, entry] : removed)
            _chatEntries.insert(_chatEntries.begin() + std::ptrdiff_t(std::min(at, _chatEntries.size())), entry);
        if (!removed.empty())
            noteListMutated();
        if (selectedBefore == folderValue) {
            _selectedChatFolder = selectedBefore;
            _isChatViewSwapped = swappedBefore;
        }
        Q_EMIT changed();
        auto sizes = _calculateStorageSizes();
        co_await std::move(sizes);
        co_return false;
    }
    auto removal = QtConcurrent::run([deletion] { deletion->finish(); });
    co_await removal;
    auto sizes = _calculateStorageSizes();
    co_await std::move(sizes);
    co_return true;
}

QCoro::Task<bool> ChatLibrary::_calculateStorageSizes()
{
    const auto keepAlive = shared_from_this();
    if (!_chatsDir)
        co_return false;
    _isCalculatingStorage = true;
    Q_EMIT changed();

    const QString chatsDir = *_chatsDir;
    const auto listId = listId_;
    const auto mutations = listMutations_;
    // The list as it stands now; a reload replaces the list and leaves this one as it was.
    QStringList folders;
    folders.reserve(qsizetype(_chatEntries.size()));
    for (const auto& e : _chatEntries)
        folders.push_back(entryFolder(e));
    const auto listChanged = [&] { return listId_ == listId && listMutations_ != mutations; };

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

QCoro::Task<bool> ChatLibrary::appendEntryAndWrite(ChatMapEntry entry)
{
    const auto keepAlive = shared_from_this();
    _chatEntries.push_back(entry.toJson());
    noteListMutated();
    auto write = writeIndex();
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

QCoro::Task<bool> ChatLibrary::writeIndex()
{
    const auto keepAlive = shared_from_this();
    if (!_chatIndexFile)
        co_return false;
    const QString indexFile = *_chatIndexFile;
    const QByteArray bytes = encodeChatMap(_chatEntries);
    const bool keepAside = std::exchange(indexDamaged_, false);
    auto future = QtConcurrent::run(indexWorker(), [indexFile, bytes, keepAside] {
        return writeIndexBlocking(indexFile, bytes, keepAside);
    });
    const IndexWrite outcome = co_await future;
    if (keepAside && !outcome.keptAside)
        indexDamaged_ = true;
    co_return outcome.ok;
}

} // namespace dovrin::library
