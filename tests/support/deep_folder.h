#pragma once
// A chain of nested folders whose full path is longer than the system allows (PATH_MAX),
// made and removed level by level through folder descriptors. A walk by full paths that
// reaches into it fails with "File name too long" (no permission bits needed, so also
// when the tests run as root); one relative to open folders must get through it.

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace dovrin::testing {

class TooDeepFolder {
public:
    // Makes `parent`/<name>/<name>/... until the path is well past PATH_MAX; with
    // fileBytes of 0 or more, a file of that many bytes (fileName()) at the bottom.
    TooDeepFolder(const QString& parent, int levels = 24, long fileBytes = -1) : parent_(parent.toStdString())
    {
        int fd = ::open(parent_.c_str(), O_RDONLY | O_DIRECTORY);
        ok_ = fd >= 0;
        for (int i = 0; ok_ && i < levels; ++i) {
            if (::mkdirat(fd, segment().c_str(), 0755) != 0) {
                ok_ = false;
                break;
            }
            const int next = ::openat(fd, segment().c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            ok_ = fd >= 0;
            ++made_;
        }
        if (ok_ && fileBytes >= 0) {
            const int file = ::openat(fd, kFileName, O_WRONLY | O_CREAT | O_EXCL, 0644);
            const std::string bytes(size_t(fileBytes), 'f');
            ok_ = file >= 0 && ::write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
            if (file >= 0)
                ::close(file);
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~TooDeepFolder()
    {
        // Innermost first: open the chain down to each level's parent and remove it.
        for (int depth = made_; depth > 0; --depth) {
            int fd = ::open(parent_.c_str(), O_RDONLY | O_DIRECTORY);
            for (int i = 0; fd >= 0 && i < depth - 1; ++i) {
                const int next = ::openat(fd, segment().c_str(), O_RDONLY | O_DIRECTORY);
                ::close(fd);
                fd = next;
            }
            if (fd >= 0) {
                if (depth == made_) {
                    const int inner = ::openat(fd, segment().c_str(), O_RDONLY | O_DIRECTORY);
                    if (inner >= 0) {
                        ::unlinkat(inner, kFileName, 0);
                        ::close(inner);
                    }
                }
                ::unlinkat(fd, segment().c_str(), AT_REMOVEDIR);
                ::close(fd);
            }
        }
    }
    TooDeepFolder(const TooDeepFolder&) = delete;
    TooDeepFolder& operator=(const TooDeepFolder&) = delete;

    bool ok() const { return ok_; }
    // The first level's name, a direct child of the parent.
    static QString name() { return QString::fromStdString(segment()); }
    static QString fileName() { return QString::fromLatin1(kFileName); }

private:
    static constexpr const char* kFileName = "deep.jpg";
    static std::string segment() { return std::string(200, 'd'); }

    std::string parent_;
    int made_ = 0;
    bool ok_ = false;
};

} // namespace dovrin::testing
