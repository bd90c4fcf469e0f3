#include "library/library_lock.h"

#include "framework/app_engine.h"
#include "framework/log.h"
#include "library/chat_map.h"

#include <QDir>
#include <QLockFile>
#include <QMutex>
#include <QSysInfo>

#include <map>
#include <memory>

#include <cerrno>
#include <csignal>

namespace dovrin::library {

namespace {

struct HeldLocks {
    QMutex mutex;
    // Released when the process ends, after the application object has waited for the
    // last writes; a process that is killed leaves the file, which the next start takes
    // over once it finds that process gone.
    std::map<QString, std::unique_ptr<QLockFile>> locks;
};

HeldLocks& heldLocks()
{
    static HeldLocks held;
    return held;
}

} // namespace

LibraryClaim claimLibraryForThisProcess()
{
    LibraryClaim claim;
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    if (documents.isEmpty())
        return claim;
    claim.chatsDir = documents + QLatin1Char('/') + QLatin1String(kChatsFolderName);

    HeldLocks& held = heldLocks();
    QMutexLocker guard(&held.mutex);
    if (held.locks.contains(claim.chatsDir)) {
        claim.kind = LibraryClaim::Kind::held;
        return claim;
    }
    if (!QDir().mkpath(claim.chatsDir)) {
        qCInfo(lcLibrary).noquote() << "cannot create the library folder" << claim.chatsDir << "to lock it";
        return claim;
    }
    auto lock = std::make_unique<QLockFile>(claim.chatsDir + QLatin1Char('/') + QLatin1String(kLibraryLockFileName));
    // Held for the whole run: only a process that is gone makes it stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        held.locks.emplace(claim.chatsDir, std::move(lock));
        claim.kind = LibraryClaim::Kind::held;
        return claim;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString app;
        const bool known = lock->getLockInfo(&pid, &host, &app);
        // A lock of a process that is gone, which could not be taken over: the folder
        // cannot be written to, by this process or any other.
        if (known && pid > 0 && host == QSysInfo::machineHostName() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            qCInfo(lcLibrary).noquote() << "cannot take over the lock of a process that ended in" << claim.chatsDir;
            return claim;
        }
        claim.kind = LibraryClaim::Kind::heldElsewhere;
        claim.otherProcess = known ? pid : 0;
        return claim;
    }
    qCInfo(lcLibrary).noquote() << "cannot lock the library" << claim.chatsDir
                                << (lock->error() == QLockFile::PermissionError ? "(no permission)" : "(unknown error)");
    return claim;
}

} // namespace dovrin::library
