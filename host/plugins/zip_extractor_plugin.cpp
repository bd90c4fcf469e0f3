// ZIP extraction with libarchive. Archives are untrusted: every entry is checked by us
// before it is written (no absolute names, no "..", links must stay inside, only files,
// folders and links, no encryption, paths within the system's limits and a sane depth,
// sizes and counts within ZipLimits), and
// archive_write_disk adds its own SECURE_* defences on top, so nothing is written through
// a symlink or outside the destination folder.
//
// Two passes over the archive: a quick header pass (headers only, no data) refuses a bad
// archive before anything is written and learns the sizes that drive the percentage;
// the second pass writes. Each entry is checked again in the second pass, since the file
// may have changed in between. Damage inside an entry's data shows only while writing;
// the run then fails and leaves what it wrote in the destination, which the caller
// removes. One large top-level file that nothing else in the archive can reach (a long
// chat's log) is written by a second reader on a thread of its own, beside the rest,
// under the same checks and the same budget; to the callback the run looks as in turn.
#include "host/plugins/native_plugins.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#if defined(__APPLE__)
// Per-thread working directory; -1 returns the thread to the process's one.
extern "C" int pthread_fchdir_np(int fd);
#endif

namespace dovrin::host::plugins {
namespace {

using platform::ZipEntryInfo;
using platform::ZipLimits;
using platform::ZipRefusal;
using platform::ZipResult;

constexpr int kDiskFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                           ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_TIME;
constexpr size_t kHeaderChunk = 4096;
constexpr size_t kDataChunk = 256 * 1024;
// What one entry costs beyond its bytes (a header, a file to create), for the percentage.
constexpr std::int64_t kEntryWeight = 4096;
// Chat exports hold media that is compressed already, so an archive expands little: one
// that would grow past this many times its own size (or past the floor, for a small one)
// is a decompression bomb.
constexpr std::int64_t kMaxExpansion = 100;
constexpr std::int64_t kExpansionFloor = std::int64_t(16) << 20;
// Chat exports are flat; an entry deeper than this is no export, whatever the path limit.
constexpr qsizetype kMaxFolderDepth = 128;
#if defined(PATH_MAX)
constexpr qsizetype kPathLimit = PATH_MAX;
#else
constexpr qsizetype kPathLimit = 1024;
#endif
#if defined(NAME_MAX)
constexpr qsizetype kNameLimit = NAME_MAX;
#else
constexpr qsizetype kNameLimit = 255;
#endif

QString quoted(const QByteArray& name) { return u'"' + QString::fromUtf8(name) + u'"'; }
// A name that may run to kilobytes, cut for a message.
QString quotedStart(const QByteArray& name)
{
    constexpr qsizetype kShown = 80;
    if (name.size() <= kShown)
        return quoted(name);
    qsizetype cut = kShown;
    while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 sequence
    return u'"' + QString::fromUtf8(name.left(cut)) + QStringLiteral("…\"");
}

QString archiveError(archive* a, const QString& fallback)
{
    const char* text = archive_error_string(a);
    return text && *text ? QString::fromUtf8(text) : fallback;
}

// The working directory is process-wide, and archive_write_disk only refuses absolute
// names (SECURE_NOABSOLUTEPATHS) when it writes relative to it. So an extracting thread
// takes a working directory of its own and stands in the destination only while it
// writes; callbacks run in the caller's directory. Where the platform has no per-thread
// directory, a lock keeps two extractions from moving each other.
class DestinationCwd {
#if defined(O_PATH)
    static constexpr int kDirOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no read right needed
#else
    static constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

public:
    ~DestinationCwd()
    {
        if (dirFd_ >= 0)
            ::close(dirFd_);
        if (savedFd_ >= 0)
            ::close(savedFd_);
    }

    bool open(const QByteArray& path)
    {
        dirFd_ = ::open(path.constData(), kDirOpenFlags);
        return dirFd_ >= 0;
    }

    int fd() const { return dirFd_; }

    class Inside {
    public:
        explicit Inside(DestinationCwd& d) : d_(d) { ok_ = d_.enter(); }
        ~Inside()
        {
            if (ok_)
                d_.leave();
        }
        bool ok() const { return ok_; }

    private:
        DestinationCwd& d_;
        bool ok_;
    };

private:
    bool enter()
    {
#if defined(__APPLE__)
        return pthread_fchdir_np(dirFd_) == 0;
#else
        if (!threadPrivate())
            sharedLock_ = std::unique_lock(sharedCwdMutex());
        if (savedFd_ < 0)
            savedFd_ = ::open(".", kDirOpenFlags);
        if (savedFd_ < 0 || ::fchdir(dirFd_) != 0) {
            if (sharedLock_.owns_lock())
                sharedLock_.unlock();
            return false;
        }
        return true;
#endif
    }

    void leave()
    {
#if defined(__APPLE__)
        pthread_fchdir_np(-1);
#else
        [[maybe_unused]] const int r = ::fchdir(savedFd_);
        if (sharedLock_.owns_lock())
            sharedLock_.unlock();
#endif
    }

#if !defined(__APPLE__)
    static bool threadPrivate()
    {
#if defined(__linux__)
        // Stops sharing the working directory (and umask) with the other threads, once.
        thread_local const bool privateCwd = ::unshare(CLONE_FS) == 0;
        return privateCwd;
#else
        return false;
#endif
    }
    static std::mutex& sharedCwdMutex()
    {
        static std::mutex m;
        return m;
    }
    std::unique_lock<std::mutex> sharedLock_;
#endif

    int dirFd_ = -1;
    int savedFd_ = -1;
};

// Entry names pass through libarchive's conversions, which go by the thread's locale.
// The extracting thread reads in a UTF-8 locale of its own, whatever the process's, and
// the reader takes names the archive does not flag as UTF-8 for the ZIP's legacy code
// page (CP437): every name then comes out, and lands on disk, as UTF-8.
class Utf8Names {
public:
    Utf8Names()
    {
        if (locale_t utf8 = utf8Locale())
            previous_ = ::uselocale(utf8);
    }
    ~Utf8Names()
    {
        if (previous_)
            ::uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    static locale_t utf8Locale()
    {
        static const locale_t locale = [] {
            for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"})
                if (locale_t l = ::newlocale(LC_CTYPE_MASK, name, locale_t(nullptr)))
                    return l;  // kept for the process's lifetime
            return locale_t(nullptr);
        }();
        return locale;
    }
    locale_t previous_ = nullptr;
};

// The entry's name as written to disk: UTF-8 (see Utf8Names), or its bytes as they are
// where a name cannot be converted.
QByteArray rawName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QByteArray(utf8);
    const char* raw = archive_entry_pathname(entry);
    return raw ? QByteArray(raw) : QByteArray();
}

QByteArray rawLinkTarget(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_symlink_utf8(entry))
        return QByteArray(utf8);
    const char* raw = archive_entry_symlink(entry);
    return raw ? QByteArray(raw) : QByteArray();
}

struct CheckedEntry {
    QByteArray name;      // as in the archive
    QByteArray diskName;  // relative, without "." and empty parts; empty = the destination itself
    QByteArray linkTarget;
    std::int64_t declaredSize = 0;
    bool sizeKnown = false;
    bool isFolder = false;
};

// A link stays inside when it is relative and every ".." leads it, no more of them than
// folders above the link: its parent folders are real ones (nothing is created through a
// link), and by the same rule for every other link, whatever it descends into resolves
// inside too. A ".." after a name could climb out of a folder reached through a link.
bool linkStaysInside(const QByteArray& diskName, const QByteArray& target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    const qsizetype depth = diskName.count('/');
    qsizetype ups = 0;
    bool descended = false;
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (descended || ++ups > depth)
                return false;
        } else {
            descended = true;
        }
    }
    return true;
}

// destinationBytes: the length of the destination's absolute path. Every path written
// stays within the system's limits, so everything that later walks the folder by path
// (listing, sizes, removal by other tools) can reach all of it.
std::optional<QString> checkEntry(archive_entry* entry, qsizetype destinationBytes, CheckedEntry& out)
{
    out.name = rawName(entry);
    if (archive_entry_is_encrypted(entry))
        return QStringLiteral("The archive is password-protected (entry %1)").arg(quoted(out.name));
    if (out.name.startsWith('/'))
        return QStringLiteral("Entry %1 has an absolute path").arg(quoted(out.name));
    QByteArrayList parts;
    for (const QByteArray& part : out.name.split('/')) {
        if (part == "..")
            return QStringLiteral("Entry %1 points outside the destination folder").arg(quoted(out.name));
        if (!part.isEmpty() && part != ".")
            parts.push_back(part);
    }
    out.diskName = parts.join('/');
    for (const QByteArray& part : parts)
        if (part.size() > kNameLimit)
            return QStringLiteral("Entry %1 has a name longer than the system allows (%2 bytes)")
                .arg(quotedStart(out.name))
                .arg(kNameLimit);
    if (destinationBytes + 1 + out.diskName.size() >= kPathLimit)
        return QStringLiteral("Entry %1 would have a path longer than the system allows (%2 bytes)")
            .arg(quotedStart(out.name))
            .arg(kPathLimit);
    if (parts.size() > kMaxFolderDepth)
        return QStringLiteral("Entry %1 lies more than %2 folders deep").arg(quotedStart(out.name)).arg(kMaxFolderDepth);

    const auto type = archive_entry_filetype(entry);
    out.isFolder = type == AE_IFDIR;
    if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK))
        return QStringLiteral("Entry %1 is neither a file, a folder nor a link").arg(quoted(out.name));
    if (out.diskName.isEmpty() && !out.isFolder)
        return QStringLiteral("Entry %1 has no file name").arg(quoted(out.name));
    if (type == AE_IFLNK) {
        out.linkTarget = rawLinkTarget(entry);
        if (!linkStaysInside(out.diskName, out.linkTarget))
            return QStringLiteral("Entry %1 is a link pointing outside the destination folder").arg(quoted(out.name));
    }
    out.sizeKnown = archive_entry_size_is_set(entry);
    out.declaredSize = out.sizeKnown ? std::max<std::int64_t>(0, archive_entry_size(entry)) : 0;
    return std::nullopt;
}

QString tooManyEntries(const ZipLimits& limits)
{
    return QStringLiteral("The archive has more than %1 entries").arg(limits.maxEntries);
}
QString entryTooLarge(const QByteArray& name, const ZipLimits& limits)
{
    return QStringLiteral("Entry %1 is larger than %2 bytes").arg(quoted(name)).arg(limits.maxEntryBytes);
}
QString totalTooLarge(const ZipLimits& limits)
{
    return QStringLiteral("The archive holds more than %1 bytes").arg(limits.maxTotalBytes);
}
QString expandsTooFar(std::int64_t bytes)
{
    return QStringLiteral("The archive would expand to more than %1 bytes, over %2 times its own size: refused as a "
                          "decompression bomb")
        .arg(bytes)
        .arg(kMaxExpansion);
}
QString moreThanDeclared(const QByteArray& name)
{
    return QStringLiteral("Entry %1 holds more data than its header declares").arg(quotedStart(name));
}

// What the archive may expand to, by its own size.
std::int64_t expansionAllowance(std::int64_t archiveBytes)
{
    const std::int64_t byRatio = archiveBytes > std::numeric_limits<std::int64_t>::max() / kMaxExpansion
        ? std::numeric_limits<std::int64_t>::max()
        : archiveBytes * kMaxExpansion;
    return std::max(byRatio, kExpansionFloor);
}

// Free bytes for an unprivileged writer on the file system that the folder is (or will
// be) on; none when it cannot be told.
std::optional<std::int64_t> freeBytesAt(const QString& folder)
{
    QString at = QDir(folder).absolutePath();
    for (;;) {
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(at).constData(), &fs) == 0)
            return std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
        if (errno != ENOENT && errno != ENOTDIR)
            return std::nullopt;
        const qsizetype slash = at.lastIndexOf(u'/');
        if (slash <= 0)
            return std::nullopt;
        at.truncate(slash);
    }
}

// Closing the disk writer applies the deferred folder times by relative path, so that
// happens only on success, inside the destination. A failed run still finishes the
// entry it was writing (which closes its file) and then drops the deferred work rather
// than touch paths relative to some other directory.
class DiskWriter {
public:
    explicit DiskWriter(DestinationCwd& destination) : a_(archive_write_disk_new()), destination_(destination) {}
    ~DiskWriter()
    {
        if (!closed_) {
            DestinationCwd::Inside inside(destination_);
            if (inside.ok())
                archive_write_finish_entry(a_);
            archive_write_fail(a_);
        }
        archive_write_free(a_);
    }
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;
    archive* get() const { return a_; }
    // Call from inside the destination.
    bool close()
    {
        closed_ = true;
        return archive_write_close(a_) >= ARCHIVE_WARN;
    }

private:
    archive* a_;
    DestinationCwd& destination_;
    bool closed_ = false;
};

// The archive file, read in chunks of a chosen size. libarchive reads one chunk after
// every seek to a local header, so the header pass, which needs only the header, reads
// small ones, and the write pass large ones.
class ZipSource {
public:
    ~ZipSource()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool open(const QString& path, size_t chunk)
    {
        buffer_.resize(chunk);
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
    }
    void attach(archive* a)
    {
        archive_read_set_callback_data(a, this);
        archive_read_set_read_callback(a, &ZipSource::read);
        archive_read_set_seek_callback(a, &ZipSource::seek);
        archive_read_set_skip_callback(a, &ZipSource::skip);
    }

private:
    static la_ssize_t read(archive* a, void* self, const void** out)
    {
        auto* s = static_cast<ZipSource*>(self);
        for (;;) {
            const ssize_t n = ::read(s->fd_, s->buffer_.data(), s->buffer_.size());
            if (n >= 0 || errno != EINTR) {
                if (n < 0)
                    archive_set_error(a, errno, "Read error");
                *out = s->buffer_.data();
                return n;
            }
        }
    }
    static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence)
    {
        return ::lseek(static_cast<ZipSource*>(self)->fd_, off_t(offset), whence);
    }
    static la_int64_t skip(archive*, void* self, la_int64_t request)
    {
        auto* s = static_cast<ZipSource*>(self);
        const off_t here = ::lseek(s->fd_, 0, SEEK_CUR);
        return here >= 0 && ::lseek(s->fd_, off_t(request), SEEK_CUR) >= 0 ? request : 0;
    }

    int fd_ = -1;
    std::vector<char> buffer_;
};

// The source outlives the archive that reads from it.
struct ZipReader {
    ZipSource source;
    std::unique_ptr<archive, decltype(&archive_read_free)> a{archive_read_new(), archive_read_free};
    archive* get() const { return a.get(); }
};

std::unique_ptr<ZipReader> openZip(const QString& zipPath, size_t chunk, QString& error)
{
    auto reader = std::make_unique<ZipReader>();
    archive_read_support_format_zip(reader->get());
    // Without a CP437 converter in the system, unflagged names stay as the archive has them.
    archive_read_set_options(reader->get(), "zip:hdrcharset=CP437");
    if (!reader->source.open(zipPath, chunk)) {
        error = QStringLiteral("Cannot read the archive: ") + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    reader->source.attach(reader->get());
    if (archive_read_open1(reader->get()) != ARCHIVE_OK) {
        error = QStringLiteral("Cannot read the archive: ") + archiveError(reader->get(), zipPath);
        return nullptr;
    }
    return reader;
}

// An entry this large (a long chat's log) is written by a thread of its own while the
// others are written, when nothing else in the archive can touch its path.
constexpr std::int64_t kApartBytes = std::int64_t(8) << 20;

// Whether two names could be one file on a disk that ignores case or the composition of
// characters.
bool mayBeOneOnDisk(const QByteArray& a, const QByteArray& b)
{
    const auto ascii = [](const QByteArray& name) {
        return std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    };
    if (ascii(a) && ascii(b))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    const auto folded = [](const QByteArray& name) {
        return QString::fromUtf8(name).normalized(QString::NormalizationForm_C).toCaseFolded();
    };
    return folded(a) == folded(b);
}

struct HeaderPass {
    std::vector<std::int64_t> weights;  // per entry, in archive order
    std::int64_t totalWeight = 0;
    std::int64_t declaredBytes = 0;     // what the headers say the entries hold
    ZipRefusal refusal = ZipRefusal::none;  // why the scan refused the archive, when over a limit
    // The entry written apart, or -1: the largest file of at least kApartBytes at the top
    // level whose name no other entry begins with (not even in another case), in an
    // archive without links (a link could lead into it, or stand where a link leads).
    std::int64_t apartIndex = -1;
    QByteArray apartName;
};

std::optional<QString> scanHeaders(const QString& zipPath, qsizetype destinationBytes, const ZipLimits& limits,
                                   HeaderPass& pass)
{
    QString error;
    auto reader = openZip(zipPath, kHeaderChunk, error);
    if (!reader)
        return error;
    archive* a = reader->get();
    std::int64_t totalBytes = 0;
    // How many entries lie under each top-level name, to find one nothing else touches.
    QHash<QByteArray, int> tops;
    bool hasLinks = false;
    std::int64_t apartSize = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // A warning here is a name that does not convert to the locale; the raw bytes serve.
        if (r < ARCHIVE_WARN)
            return QStringLiteral("The archive is damaged: ") + archiveError(a, zipPath);
        if (std::int64_t(pass.weights.size()) >= limits.maxEntries) {
            pass.refusal = ZipRefusal::overLimits;
            return tooManyEntries(limits);
        }
        CheckedEntry checked;
        if (auto refused = checkEntry(entry, destinationBytes, checked))
            return refused;
        if (checked.declaredSize > limits.maxEntryBytes) {
            pass.refusal = ZipRefusal::overLimits;
            return entryTooLarge(checked.name, limits);
        }
        totalBytes += checked.declaredSize;
        if (totalBytes > limits.maxTotalBytes) {
            pass.refusal = ZipRefusal::overLimits;
            return totalTooLarge(limits);
        }
        const qsizetype slash = checked.diskName.indexOf('/');
        ++tops[slash < 0 ? checked.diskName : checked.diskName.first(slash)];
        hasLinks = hasLinks || !checked.linkTarget.isEmpty();
        if (slash < 0 && archive_entry_filetype(entry) == AE_IFREG && checked.declaredSize >= kApartBytes
            && checked.declaredSize > apartSize) {
            apartSize = checked.declaredSize;
            pass.apartIndex = std::int64_t(pass.weights.size());
            pass.apartName = checked.diskName;
        }
        pass.weights.push_back(checked.declaredSize + kEntryWeight);
        pass.totalWeight += pass.weights.back();
    }
    pass.declaredBytes = totalBytes;
    const auto alone = [&] {
        for (auto it = tops.cbegin(); it != tops.cend(); ++it)
            if (it.key() == pass.apartName ? it.value() != 1 : mayBeOneOnDisk(it.key(), pass.apartName))
                return false;
        return true;
    };
    if (pass.apartIndex >= 0 && (hasLinks || !alone())) {
        pass.apartIndex = -1;
        pass.apartName.clear();
    }
    return std::nullopt;
}

struct Failure {
    QString error;
    ZipRefusal refusal = ZipRefusal::none;
};

// What the whole archive may write, shared by the threads that write it.
struct WriteBudget {
    const ZipLimits& limits;
    std::int64_t allowance = 0;  // by the archive's size
    std::int64_t writeCap = 0;   // by what the headers declared, and the allowance
    std::atomic<std::int64_t> written{0};
};

// Our names, our permissions: plain user files and folders, whatever the archive says.
void giveOwnNames(archive_entry* entry, const CheckedEntry& checked, const ZipLimits& limits)
{
    archive_entry_copy_pathname(entry, checked.diskName.constData());
    if (!checked.linkTarget.isEmpty())
        archive_entry_copy_symlink(entry, checked.linkTarget.constData());
    const int folderMode = limits.ownerOnly ? 0700 : 0777;
    const int fileMode = limits.ownerOnly ? 0600 : 0666;
    archive_entry_set_perm(entry, checked.isFolder ? folderMode : fileMode);
}

// Writes the data of the entry whose header the disk writer has just taken, held to the
// limits, and finishes the entry. Stops early once `stop` is set.
std::optional<Failure> writeData(archive* in, archive* disk, const CheckedEntry& checked, WriteBudget& budget,
                                 const std::atomic<bool>* stop = nullptr)
{
    const ZipLimits& limits = budget.limits;
    std::int64_t entryBytes = 0;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return Failure{QStringLiteral("Stopped")};
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int rd = archive_read_data_block(in, &block, &size, &offset);
        if (rd == ARCHIVE_EOF)
            break;
        // A warning here is a failed checksum: the data is damaged.
        if (rd != ARCHIVE_OK)
            return Failure{QStringLiteral("The archive is damaged (entry %1): ").arg(quoted(checked.name)) +
                           archiveError(in, QStringLiteral("unreadable data"))};
        const std::int64_t end = std::int64_t(offset) + std::int64_t(size);
        std::int64_t totalBytes = budget.written.load(std::memory_order_relaxed);
        if (end > entryBytes) {
            totalBytes = budget.written.fetch_add(end - entryBytes) + (end - entryBytes);
            entryBytes = end;
        }
        if (entryBytes > limits.maxEntryBytes)
            return Failure{entryTooLarge(checked.name, limits), ZipRefusal::overLimits};
        if (checked.sizeKnown && entryBytes > checked.declaredSize)
            return Failure{moreThanDeclared(checked.name)};
        if (totalBytes > limits.maxTotalBytes)
            return Failure{totalTooLarge(limits), ZipRefusal::overLimits};
        if (totalBytes > budget.allowance)
            return Failure{expandsTooFar(budget.allowance), ZipRefusal::overLimits};
        if (totalBytes > budget.writeCap)
            return Failure{QStringLiteral("The archive holds more data than its headers declare")};
        if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK)
            return Failure{QStringLiteral("Cannot write entry %1: ").arg(quoted(checked.name)) +
                           archiveError(disk, QStringLiteral("write failed"))};
    }
    // A warning here concerns only the file's time, not its bytes.
    if (archive_write_finish_entry(disk) < ARCHIVE_WARN)
        return Failure{QStringLiteral("Cannot write entry %1: ").arg(quoted(checked.name)) +
                       archiveError(disk, QStringLiteral("write failed"))};
    return std::nullopt;
}

// The entry written apart, on a thread with a reader and a disk writer of its own. It
// finds its entry while the others are written, waits for the callback's answer, and
// has made its file before the next entry is reported, as if it were written in turn.
class ApartWriter {
public:
    ApartWriter(const QString& zipPath, const QString& destinationDir, const HeaderPass& pass,
                qsizetype destinationBytes, WriteBudget& budget)
    {
        thread_ = std::thread([this, zipPath, destinationDir, index = pass.apartIndex, name = pass.apartName,
                               destinationBytes, &budget] {
            run(zipPath, destinationDir, index, name, destinationBytes, budget);
        });
    }
    ~ApartWriter()
    {
        stop_ = true;
        answer(false);
        thread_.join();
    }
    ApartWriter(const ApartWriter&) = delete;
    ApartWriter& operator=(const ApartWriter&) = delete;

    // The callback's answer for the entry. With true, returns once its file exists, or
    // gives why it could not be written.
    std::optional<Failure> answer(bool extract)
    {
        std::unique_lock lock(mutex_);
        if (go_ == Go::waiting)
            go_ = extract ? Go::write : Go::skip;
        changed_.notify_all();
        if (!extract)
            return std::nullopt;
        changed_.wait(lock, [&] { return created_ || done_; });
        return created_ ? std::nullopt : failure_;
    }
    // Set once the entry ended in a failure.
    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    // Waits for the entry to be written: none when it was (or was never to be).
    std::optional<Failure> finish()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
        return failure_;
    }
    bool wrote() const { return wrote_; }

private:
    enum class Go { waiting, write, skip };

    void run(const QString& zipPath, const QString& destinationDir, std::int64_t index, const QByteArray& name,
             qsizetype destinationBytes, WriteBudget& budget)
    {
        std::optional<Failure> failure = write(zipPath, destinationDir, index, name, destinationBytes, budget);
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
        failed_ = failure_.has_value();
        done_ = true;
        changed_.notify_all();
    }

    std::optional<Failure> write(const QString& zipPath, const QString& destinationDir, std::int64_t index,
                                 const QByteArray& name, qsizetype destinationBytes, WriteBudget& budget)
    {
        const Utf8Names utf8Names;
        QString error;
        auto in = openZip(zipPath, kDataChunk, error);
        if (!in)
            return Failure{error};
        archive_entry* entry = nullptr;
        for (std::int64_t at = 0; at <= index; ++at) {
            if (stop_)
                return std::nullopt;
            if (archive_read_next_header(in->get(), &entry) < ARCHIVE_WARN)
                return Failure{QStringLiteral("The archive is damaged: ") + archiveError(in->get(), zipPath)};
        }
        CheckedEntry checked;
        if (auto refused = checkEntry(entry, destinationBytes, checked))
            return Failure{*refused};
        if (checked.diskName != name)
            return Failure{QStringLiteral("The archive changed while it was read")};
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return go_ != Go::waiting; });
            if (go_ == Go::skip)
                return std::nullopt;
        }
        giveOwnNames(entry, checked, budget.limits);
        DestinationCwd destination;
        if (!destination.open(QFile::encodeName(destinationDir)))
            return Failure{QStringLiteral("Cannot open the folder ") + destinationDir};
        DiskWriter disk(destination);
        archive_write_disk_set_options(disk.get(), kDiskFlags);
        DestinationCwd::Inside inside(destination);
        if (!inside.ok())
            return Failure{QStringLiteral("Cannot enter the folder ") + destinationDir};
        if (archive_write_header(disk.get(), entry) != ARCHIVE_OK)
            return Failure{QStringLiteral("Cannot write entry %1: ").arg(quoted(checked.name)) +
                           archiveError(disk.get(), QStringLiteral("refused"))};
        {
            std::lock_guard lock(mutex_);
            created_ = true;
            changed_.notify_all();
        }
        if (auto failure = writeData(in->get(), disk.get(), checked, budget, &stop_))
            return failure;
        if (!disk.close())
            return Failure{QStringLiteral("Cannot finish writing to ") + destinationDir};
        wrote_ = true;
        return std::nullopt;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Go go_ = Go::waiting;
    bool created_ = false;
    bool done_ = false;
    std::optional<Failure> failure_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
    bool wrote_ = false;  // read after finish()
    std::thread thread_;
};

// The folders above the entries written, which the disk writer makes as it needs them
// with plain modes: each once, a parent before its children.
class ImpliedFolders {
public:
    void add(const QByteArray& diskName)
    {
        const qsizetype slash = diskName.lastIndexOf('/');
        if (slash <= 0 || (slash == last_.size() && diskName.startsWith(last_)))
            return;  // at the top, or beside the previous entry
        last_ = diskName.left(slash);
        for (qsizetype at = 0; (at = last_.indexOf('/', at + 1)) > 0;)
            insert(last_.left(at));
        insert(last_);
    }

    // Makes each one its owner's alone, from the open destination down, one folder at a
    // time and never through a link. Call once the writer is closed.
    bool keepToOwner(int destinationFd) const
    {
        for (const QByteArray& folder : order_) {
            int fd = ::dup(destinationFd);
            for (const QByteArray& part : folder.split('/')) {
                const int next = fd < 0 ? -1 : ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                fd = next;
            }
            struct stat st {};
            const bool kept = fd >= 0 && ::fstat(fd, &st) == 0 && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
            if (fd >= 0)
                ::close(fd);
            if (!kept)
                return false;
        }
        return true;
    }

private:
    void insert(const QByteArray& folder)
    {
        if (!seen_.contains(folder)) {
            seen_.insert(folder);
            order_.push_back(folder);
        }
    }

    QByteArray last_;
    QSet<QByteArray> seen_;
    std::vector<QByteArray> order_;
};

class ZipExtractorPlugin final : public platform::ZipExtractor {
public:
    ZipResult extract(const QString& zipPath, const QString& destinationDir, const EntryCallback& onEntry,
                      const ZipLimits& limits) override
    {
        const Utf8Names utf8Names;
        ZipResult result;
        auto failed = [&](const QString& error, ZipRefusal refusal = ZipRefusal::none) {
            result.ok = false;
            result.error = error;
            result.refusal = refusal;
            return result;
        };

        const qsizetype destinationBytes = QFile::encodeName(QDir(destinationDir).absolutePath()).size();
        HeaderPass pass;
        if (auto refused = scanHeaders(zipPath, destinationBytes, limits, pass))
            return failed(*refused, pass.refusal);
        // Both before anything is written: an archive that cannot fit, and a bomb.
        if (const auto free = freeBytesAt(destinationDir); free && pass.declaredBytes > *free)
            return failed(QStringLiteral("The archive needs %1 bytes, but only %2 are free at the destination")
                              .arg(pass.declaredBytes)
                              .arg(*free),
                          ZipRefusal::overFreeSpace);
        const std::int64_t allowance = expansionAllowance(QFileInfo(zipPath).size());
        if (pass.declaredBytes > allowance)
            return failed(expandsTooFar(allowance), ZipRefusal::overLimits);
        // Headers can lie: what is written is held to what they declared, and to the allowance.
        const std::int64_t writeCap = std::min(pass.declaredBytes, allowance);

        if (!QDir().mkpath(destinationDir))
            return failed(QStringLiteral("Cannot create the folder ") + destinationDir);
        DestinationCwd destination;
        if (!destination.open(QFile::encodeName(destinationDir)))
            return failed(QStringLiteral("Cannot open the folder ") + destinationDir);

        QString error;
        auto in = openZip(zipPath, kDataChunk, error);
        if (!in)
            return failed(error);
        DiskWriter disk(destination);
        archive_write_disk_set_options(disk.get(), kDiskFlags);

        WriteBudget budget{limits, allowance, writeCap};
        std::optional<ApartWriter> apart;
        if (pass.apartIndex >= 0)
            apart.emplace(zipPath, destinationDir, pass, destinationBytes, budget);
        const auto apartFailed = [&] {
            Failure f = apart->finish().value_or(Failure{});
            return failed(f.error, f.refusal);
        };

        ImpliedFolders implied;
        std::int64_t index = 0;
        std::int64_t doneWeight = 0;
        archive_entry* entry = nullptr;
        for (;; ++index) {
            if (apart && apart->failed())
                return apartFailed();
            const int r = archive_read_next_header(in->get(), &entry);
            if (r == ARCHIVE_EOF)
                break;
            if (r < ARCHIVE_WARN)
                return failed(QStringLiteral("The archive is damaged: ") + archiveError(in->get(), zipPath));
            if (index >= limits.maxEntries)
                return failed(tooManyEntries(limits), ZipRefusal::overLimits);
            CheckedEntry checked;
            if (auto refused = checkEntry(entry, destinationBytes, checked))
                return failed(*refused);
            if (checked.declaredSize > limits.maxEntryBytes)
                return failed(entryTooLarge(checked.name, limits), ZipRefusal::overLimits);

            // The percentage is the share of the archive done before this entry: each
            // entry weighs its declared size plus a fixed cost, so it rises with the
            // bytes written and still moves through archives of many empty entries. It
            // starts at 0 and stays below 100 until the last entry is written.
            const double exact = pass.totalWeight > 0
                ? std::clamp(100.0 * double(doneWeight) / double(pass.totalWeight), 0.0, 100.0)
                : 0.0;
            if (std::size_t(index) < pass.weights.size())
                doneWeight += pass.weights[std::size_t(index)];
            const ZipEntryInfo info{QString::fromUtf8(checked.name), int(std::floor(exact + 0.5)), exact};
            const bool extract = !onEntry || onEntry(info);
            if (apart && index == pass.apartIndex) {
                if (checked.diskName != pass.apartName)
                    return failed(QStringLiteral("The archive changed while it was read"));
                if (apart->answer(extract))
                    return apartFailed();
                continue;
            }
            if (!extract)
                continue;
            if (checked.diskName.isEmpty())
                continue;  // a folder entry naming the destination itself

            giveOwnNames(entry, checked, limits);
            DestinationCwd::Inside inside(destination);
            if (!inside.ok())
                return failed(QStringLiteral("Cannot enter the folder ") + destinationDir);
            if (archive_write_header(disk.get(), entry) != ARCHIVE_OK)
                return failed(QStringLiteral("Cannot write entry %1: ").arg(quoted(checked.name)) +
                              archiveError(disk.get(), QStringLiteral("refused")));
            if (limits.ownerOnly)
                implied.add(checked.diskName);
            if (auto failure = writeData(in->get(), disk.get(), checked, budget))
                return failed(failure->error, failure->refusal);
            ++result.entriesWritten;
        }
        if (apart) {
            apart->answer(false);  // an entry the archive no longer held
            if (apart->finish())
                return apartFailed();
            if (apart->wrote())
                ++result.entriesWritten;
        }

        // Folder times are set last, once their contents are in place.
        DestinationCwd::Inside inside(destination);
        if (!inside.ok() || !disk.close())
            return failed(QStringLiteral("Cannot finish writing to ") + destinationDir);
        if (!implied.keepToOwner(destination.fd()))
            return failed(QStringLiteral("Cannot make the folders of ") + destinationDir + QStringLiteral(" private"));
        result.ok = true;
        return result;
    }
};

} // namespace

std::shared_ptr<platform::ZipExtractor> createZipExtractor() { return std::make_shared<ZipExtractorPlugin>(); }

} // namespace dovrin::host::plugins
