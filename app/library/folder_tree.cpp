#include "library/folder_tree.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dovrin::library {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// One folder on the way down: its name in its parent, who it is (to check ".." against on
// the way back up), and the sub-folders of it still to visit. Only the folder being read
// is open, so the depth costs memory for names, never descriptors.
struct Level {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    bool listed = false;
    std::vector<std::string> subfolders;
};

QString described(const QString& what, const QString& path)
{
    return what + QStringLiteral(", path = '") + path + QLatin1Char('\'');
}
QString failure(int error, const QString& path) { return described(QString::fromLocal8Bit(std::strerror(error)), path); }

// The path of the deepest level (and of a name inside it), for messages only: it may be
// longer than the system would take.
QString pathOf(const QString& root, const std::vector<Level>& levels, const char* leaf = nullptr)
{
    QString path = root;
    for (std::size_t i = 1; i < levels.size(); ++i)
        path += QLatin1Char('/') + QFile::decodeName(levels[i].name.c_str());
    if (leaf)
        path += QLatin1Char('/') + QFile::decodeName(leaf);
    return path;
}

// Lists the folder open at fd: sub-folders are kept for later, every other entry goes to
// onOther(name, type, status or nullptr) at once. Gives 0 or the error that stopped it.
template <class OnOther>
int listFolder(int fd, std::vector<std::string>& subfolders, OnOther&& onOther)
{
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return errno;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        unsigned char type = DT_UNKNOWN;
#if defined(DT_DIR)
        type = entry->d_type;
#endif
        struct stat st {};
        const struct stat* known = nullptr;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;  // gone since it was listed
                error = errno;
                break;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            known = &st;
        }
        if (type == DT_DIR)
            subfolders.emplace_back(name);
        else if ((error = onOther(name, type, known)) != 0)
            break;
    }
    ::closedir(dir);
    return error;
}

// Opens the sub-folder `name` of the folder at fd and records it; a link or a file that
// took its place is not a folder (ENOTDIR or ELOOP).
int enter(int fd, const std::string& name, Fd& into, std::vector<Level>& levels)
{
    const int child = ::openat(fd, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (child < 0)
        return errno;
    struct stat st {};
    if (::fstat(child, &st) != 0) {
        const int error = errno;
        ::close(child);
        return error;
    }
    into.reset(child);
    levels.push_back(Level{name, st.st_dev, st.st_ino, false, {}});
    return 0;
}

// Back from the deepest level to its parent, which must still be the folder it came from.
std::optional<QString> leave(Fd& current, std::vector<Level>& levels, const QString& root)
{
    const int up = ::openat(current.get(), "..", kFolderFlags);
    struct stat st {};
    if (up < 0 || ::fstat(up, &st) != 0) {
        const int error = errno;
        if (up >= 0)
            ::close(up);
        return failure(error, pathOf(root, levels));
    }
    const Level& parent = levels[levels.size() - 2];
    if (st.st_dev != parent.device || st.st_ino != parent.inode) {
        ::close(up);
        return described(QStringLiteral("Folder moved while it was walked"), pathOf(root, levels));
    }
    current.reset(up);
    return std::nullopt;
}

} // namespace

std::optional<QString> removeFolderTree(const QString& path)
{
    if (path.isEmpty())
        return failure(ENOENT, path);
    QByteArray encoded = QFile::encodeName(path);
    while (encoded.size() > 1 && encoded.endsWith('/'))
        encoded.chop(1);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(failure(errno, path));
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(encoded.constData()) != 0 && errno != ENOENT)
            return failure(errno, path);
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode))
        return std::nullopt;

    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : encoded.left(slash);
    const std::string name = encoded.mid(slash + 1).toStdString();
    if (name == "." || name == "..")
        return failure(EINVAL, path);  // would name the parent's or its parent's contents
    const Fd parent(::open(parentPath.constData(), kFolderFlags));
    if (!parent.ok())
        return failure(errno, path);

    std::vector<Level> levels;
    Fd current;
    if (const int error = enter(parent.get(), name, current, levels))
        return error == ENOENT ? std::nullopt : std::optional(failure(error, path));
    for (;;) {
        if (!levels.back().listed) {
            levels.back().listed = true;
            const int fd = current.get();
            const int error = listFolder(fd, levels.back().subfolders, [fd](const char* entry, unsigned char,
                                                                            const struct stat*) {
                return ::unlinkat(fd, entry, 0) == 0 || errno == ENOENT ? 0 : errno;
            });
            if (error)
                return failure(error, pathOf(path, levels));
        }
        if (!levels.back().subfolders.empty()) {
            const std::string sub = std::move(levels.back().subfolders.back());
            levels.back().subfolders.pop_back();
            const int error = enter(current.get(), sub, current, levels);
            if (error == 0 || error == ENOENT)
                continue;
            // Something other than a folder took its place since the listing: gone as it is.
            if ((error == ENOTDIR || error == ELOOP) && (::unlinkat(current.get(), sub.c_str(), 0) == 0 || errno == ENOENT))
                continue;
            return failure(error == ENOTDIR || error == ELOOP ? errno : error, pathOf(path, levels, sub.c_str()));
        }
        // This level is empty now.
        if (levels.size() == 1) {
            current.reset();
            if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return failure(errno, path);
            return std::nullopt;
        }
        if (auto error = leave(current, levels, path))
            return error;
        const std::string done = std::move(levels.back().name);
        levels.pop_back();
        if (::unlinkat(current.get(), done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return failure(errno, pathOf(path, levels, done.c_str()));
    }
}

FolderTreeSize measureFolderTree(const QString& path)
{
    FolderTreeSize out;
    if (path.isEmpty())
        return out;
    Fd current(::open(QFile::encodeName(path).constData(), kFolderFlags));
    if (!current.ok()) {
        if (errno != ENOENT && errno != ENOTDIR)
            out.error = failure(errno, path);
        return out;
    }
    struct stat st {};
    if (::fstat(current.get(), &st) != 0) {
        out.error = failure(errno, path);
        return out;
    }
    std::vector<Level> levels;
    levels.push_back(Level{{}, st.st_dev, st.st_ino, false, {}});
    for (;;) {
        if (!levels.back().listed) {
            levels.back().listed = true;
            const int fd = current.get();
            const int error = listFolder(fd, levels.back().subfolders, [&](const char* entry, unsigned char type,
                                                                           const struct stat* known) {
                if (type != DT_REG)
                    return 0;  // links and everything else count nothing
                struct stat own {};
                if (!known) {
                    if (::fstatat(fd, entry, &own, AT_SYMLINK_NOFOLLOW) != 0)
                        return errno == ENOENT ? 0 : errno;
                    known = &own;
                }
                if (S_ISREG(known->st_mode))
                    out.bytes += std::int64_t(known->st_size);
                return 0;
            });
            if (error) {
                out.error = failure(error, pathOf(path, levels));
                return out;
            }
        }
        if (!levels.back().subfolders.empty()) {
            const std::string sub = std::move(levels.back().subfolders.back());
            levels.back().subfolders.pop_back();
            const int error = enter(current.get(), sub, current, levels);
            // Gone, or no longer a folder (a link counts nothing): nothing to count there.
            if (error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP)
                continue;
            out.error = failure(error, pathOf(path, levels, sub.c_str()));
            return out;
        }
        if (levels.size() == 1)
            return out;
        if (auto error = leave(current, levels, path)) {
            out.error = std::move(error);
            return out;
        }
        levels.pop_back();
    }
}

} // namespace dovrin::library
