/*
 * Restricts a folder or file to its owner with POSIX calls. makeOwnerOnlyFolder creates missing
 * parents and the folder with mode 0700, then clears group and other bits; keepFileToOwner sets a
 * regular file to 0600.
 */
#include "host/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace dovrin::host {

bool makeOwnerOnlyFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
            return false;
        // EEXIST is accepted because the folder may appear between the check and mkdir.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // Tightened only: a folder the user made read-only stays so.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(native.constData(), st.st_mode & 0700) == 0;
}

void keepFileToOwner(const QString& file)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(file);
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != 0600)
        ::chmod(native.constData(), 0600);
}

} // namespace dovrin::host
