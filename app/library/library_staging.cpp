#include "library/library_staging.h"

#include "framework/log.h"
#include "library/archive_checks.h"
#include "library/chat_library.h"
#include "library/folder_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace dovrin::library {

namespace {

std::mutex& busyMutex()
{
    static std::mutex m;
    return m;
}

QSet<QString>& busySet()
{
    static QSet<QString> s;
    return s;
}

void holdBusy(const QString& path)
{
    std::lock_guard lock(busyMutex());
    busySet().insert(path);
}

void releaseBusy(const QString& path)
{
    std::lock_guard lock(busyMutex());
    busySet().remove(path);
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// One step of a rename: the entry keeps its content and is never copied.
bool renamePath(const QString& from, const QString& to)
{
    if (::rename(native(from), native(to)) == 0)
        return true;
    qCInfo(lcLibrary).noquote() << "cannot rename" << from << "to" << to << ":" << qt_error_string(errno);
    return false;
}

QSet<QString> namedFolders(const ChatEntries& entries)
{
    QSet<QString> names;
    for (const auto& e : entries)
        if (const auto tail = entryText(e, "folder"))
            names.insert(_folderTail(*tail));
    return names;
}

QSet<QString> namedFoldersOnDisk(const QString& chatsDir)
{
    const auto bytes = readWhole(chatsDir + QLatin1Char('/') + QLatin1String(kChatIndexFileName));
    if (!bytes)
        return {};
    const auto entries = decodeChatMap(*bytes);
    return entries ? namedFolders(*entries) : QSet<QString>();
}

bool isTemporaryIndexName(const QString& name)
{
    const QString index = QLatin1String(kChatIndexFileName);
    if (name.startsWith(index + QLatin1String(kIndexWritingInfix)))
        return true;
    // The temporary name the index writer of earlier versions left behind.
    static const QRegularExpression earlier(QStringLiteral("^chat_map\\.json\\.[A-Za-z0-9]{6}$"));
    return earlier.match(name).hasMatch();
}

} // namespace

std::optional<QString> stagedFolderName(const QString& name)
{
    for (const char* suffix : {kImportingSuffix, kDeletingSuffix}) {
        const QLatin1String s(suffix);
        if (name.size() > s.size() && name.endsWith(s))
            return name.left(name.size() - s.size());
    }
    return std::nullopt;
}

BusyPath::BusyPath(QString path) : path_(std::move(path)) { holdBusy(path_); }

BusyPath::~BusyPath()
{
    if (!path_.isEmpty())
        releaseBusy(path_);
}

BusyPath::BusyPath(BusyPath&& other) noexcept : path_(std::exchange(other.path_, QString())) {}

std::optional<ClaimedFolder> claimChatFolderBlocking(const QString& chatsDir, std::int64_t millis)
{
    if (!makeOwnerOnlyFolderBlocking(chatsDir)) {
        qCInfo(lcLibrary).noquote() << "cannot create the library folder" << chatsDir;
        return std::nullopt;
    }
    const QSet<QString> listed = namedFoldersOnDisk(chatsDir);
    // Free numbers are always found long before this; it only bounds a folder that
    // fails in some odd way for every name.
    for (int attempt = 0; attempt < 100000; ++attempt, ++millis) {
        const QString name = QString::number(millis);
        const QString finalPath = chatsDir + QLatin1Char('/') + name;
        const QString stagingPath = finalPath + QLatin1String(kImportingSuffix);
        if (listed.contains(name) || exists(finalPath))
            continue;
        // Busy before it exists, so a load tidying now cannot take it away.
        holdBusy(stagingPath);
        if (::mkdir(native(stagingPath), 0700) != 0) {
            const int error = errno;
            releaseBusy(stagingPath);
            if (error == EEXIST)
                continue;
            qCInfo(lcLibrary).noquote() << "cannot create the chat folder" << stagingPath << ":"
                                        << qt_error_string(error);
            return std::nullopt;
        }
        // An import that finished in between has renamed its own staging folder to
        // this name: the name is taken after all.
        if (exists(finalPath)) {
            ::rmdir(native(stagingPath));
            releaseBusy(stagingPath);
            continue;
        }
        return ClaimedFolder{name, stagingPath, finalPath};
    }
    return std::nullopt;
}

void releaseClaimBlocking(const QString& stagingPath)
{
    // The import's alert has a fixed text, so a folder that stays is said here; the next
    // load's tidying tries it again.
    if (const auto error = removeFolderTree(stagingPath))
        qCInfo(lcLibrary).noquote() << "cannot remove the chat folder:" << *error;
    releaseBusy(stagingPath);
}

void abandonClaim(const QString& stagingPath) { releaseBusy(stagingPath); }

bool finishImportBlocking(const QString& stagingPath, const QString& finalPath)
{
    const bool renamed = renamePath(stagingPath, finalPath);
    // When the rename failed, the next load finds the staging folder whose name the
    // index lists and renames it then.
    releaseBusy(stagingPath);
    return renamed;
}

std::optional<QString> stageDeletionBlocking(const QString& path)
{
    if (!exists(path))
        return QString();
    // A folder whose own entries cannot be removed would only be half removed once its
    // entry is gone: such a deletion stops before it starts.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink() && ::access(native(path), W_OK | X_OK) != 0) {
        qCInfo(lcLibrary).noquote() << "cannot delete" << path << ":" << qt_error_string(errno);
        return std::nullopt;
    }
    const QString staged = path + QLatin1String(kDeletingSuffix);
    std::lock_guard lock(busyMutex());
    if (busySet().contains(staged)) {
        qCInfo(lcLibrary).noquote() << "cannot delete" << path << ": another deletion of it is under way";
        return std::nullopt;
    }
    if (exists(staged) && !removeChatFolderBlocking(staged))
        return std::nullopt;  // a leftover of an interrupted deletion, in the way
    if (!renamePath(path, staged))
        return std::nullopt;
    busySet().insert(staged);
    return staged;
}

bool unstageDeletionBlocking(const QString& stagedPath, const QString& path)
{
    if (stagedPath.isEmpty())
        return true;
    const bool back = renamePath(stagedPath, path);
    releaseBusy(stagedPath);
    return back;
}

bool finishDeletionBlocking(const QString& stagedPath)
{
    if (stagedPath.isEmpty())
        return true;
    const bool removed = removeChatFolderBlocking(stagedPath);
    releaseBusy(stagedPath);
    return removed;
}

void cleanUpLibraryBlocking(const QString& chatsDir, const ChatEntries& entries)
{
    const QSet<QString> named = namedFolders(entries);
    const QFileInfoList found = QDir(chatsDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : found) {
        const QString name = info.fileName();
        const QString path = info.filePath();
        if (named.contains(name))
            continue;
        const bool temporaryIndex = isTemporaryIndexName(name) && !info.isDir();
        const auto staged = stagedFolderName(name);
        if (!temporaryIndex && !staged)
            continue;
        // Held while it is decided and done: a step of this process cannot claim or
        // stage the same name meanwhile.
        std::lock_guard lock(busyMutex());
        if (busySet().contains(path))
            continue;
        if (temporaryIndex) {
            QFile::remove(path);
            continue;
        }
        const QString finalPath = chatsDir + QLatin1Char('/') + *staged;
        if (named.contains(*staged) && !exists(finalPath) && renamePath(path, finalPath))
            continue;
        removeChatFolderBlocking(path);
    }
}

namespace {

// A folder of the library that may be a chat: not a link, not staged, and not the index
// or one of its kept-aside copies (an index that was a folder is kept aside as one).
bool mayBeAChat(const QFileInfo& info)
{
    const QString name = info.fileName();
    return info.isDir() && !info.isSymLink() && !stagedFolderName(name)
           && !name.startsWith(QLatin1String(kChatIndexFileName));
}

QFileInfoList libraryFolders(const QString& chatsDir)
{
    return QDir(chatsDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

ChatEntries chatsOnDiskBlocking(const QString& chatsDir)
{
    struct Found {
        QDateTime moment;
        ChatMapEntry entry;
    };
    std::vector<Found> found;
    static const QRegularExpression millisName(QStringLiteral("^[1-9][0-9]{0,15}$"));
    const QLocale c = QLocale::c();
    for (const QFileInfo& info : libraryFolders(chatsDir)) {
        const QString name = info.fileName();
        if (!mayBeAChat(info))
            continue;
        QDateTime moment;
        if (millisName.match(name).hasMatch())
            moment = QDateTime::fromMSecsSinceEpoch(name.toLongLong());
        else if (info.birthTime().isValid())
            moment = info.birthTime();
        else
            moment = info.lastModified();
        moment = moment.toLocalTime();
        QString title = _extractStringsFromFileBlocking(info.filePath());
        if (title.trimmed().isEmpty())
            title = name;
        found.push_back({moment, ChatMapEntry{title, name, c.toString(moment, QStringLiteral("yyyy-MM-dd")),
                                              c.toString(moment, QStringLiteral("HH:mm:ss"))}});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.moment < b.moment; });
    ChatEntries entries;
    entries.reserve(found.size());
    for (const auto& f : found)
        entries.push_back(f.entry.toJson());
    return entries;
}

bool hasChatsOnDiskBlocking(const QString& chatsDir)
{
    const QFileInfoList dirs = libraryFolders(chatsDir);
    return std::any_of(dirs.begin(), dirs.end(), mayBeAChat);
}

QString damagedCopyPath(const QString& indexFile)
{
    // A copy kept in the same millisecond takes the next free one.
    for (std::int64_t millis = QDateTime::currentMSecsSinceEpoch();; ++millis) {
        const QString path = indexFile + QStringLiteral(".damaged-") + QString::number(millis);
        if (!exists(path))
            return path;
    }
}

IndexRecovery recoverIndexBlocking(const QString& chatsDir, const QString& indexFile)
{
    IndexRecovery out;
    const ChatEntries entries = chatsOnDiskBlocking(chatsDir);
    QString damagedCopy;
    if (exists(indexFile)) {
        damagedCopy = damagedCopyPath(indexFile);
        if (!renamePath(indexFile, damagedCopy))
            return out;  // without a safe copy the unreadable index is not replaced
    }
    int error = 0;
    if (!writeWhole(indexFile, encodeChatMap(entries), &error)) {
        if (!damagedCopy.isEmpty())
            renamePath(damagedCopy, indexFile);
        if (isOutOfRoom(error)) {
            out.status = IndexRecovery::Status::DiskFull;
            out.notice = QString::fromUtf16(kIndexDiskFullNotice);
        }
        return out;
    }
    out.status = IndexRecovery::Status::Rebuilt;
    out.entries = entries;
    out.notice = damagedCopy.isEmpty() ? QString::fromUtf16(kRebuiltIndexNotice) : damagedIndexNotice(damagedCopy);
    return out;
}

QString damagedIndexNotice(const QString& damagedCopy)
{
    return QString::fromUtf16(kDamagedIndexNotice).arg(QDir::toNativeSeparators(damagedCopy));
}

} // namespace dovrin::library
