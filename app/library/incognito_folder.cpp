#include "library/incognito_folder.h"

#include "library/chat_library.h"

#include "framework/app_engine.h"
#include "framework/log.h"
#include "library/folder_tree.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

namespace {

void finishWipesAtExit();

// One worker for every change of the folder: wipes that overlap (a pop, the page's end,
// paused then detached on a quit) would trip over the files the other one removed.
QThreadPool* folderWorker()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(1);
        // The wipes of a quit (detached, the home's end) are queued after the event loop
        // has stopped; the application object's end is the last moment to wait for them.
        qAddPostRoutine(finishWipesAtExit);
        return p;
    }();
    return pool;
}

// The folders a wipe was asked for, so the end can tell which ones are still there.
struct WipedFolders {
    QMutex mutex;
    QSet<QString> folders;
};

WipedFolders& wipedFolders()
{
    static auto* wiped = new WipedFolders;  // read by the post routine, so never destroyed
    return *wiped;
}

void finishWipesAtExit()
{
    const bool finished = folderWorker()->waitForDone(kWipeAtExitBoundMs);
    QSet<QString> folders;
    {
        QMutexLocker lock(&wipedFolders().mutex);
        folders = wipedFolders().folders;
    }
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink())
            continue;
        if (finished)
            std::fprintf(stderr, "Dovrin: the incognito chat could not be wiped when quitting; %s is still on disk\n",
                         qPrintable(folder));
        else
            std::fprintf(stderr,
                         "Dovrin: the incognito chat was still being wiped %d s after quitting began; what is left "
                         "of %s stays on disk\n",
                         kWipeAtExitBoundMs / 1000, qPrintable(folder));
    }
    std::fflush(stderr);
}

} // namespace

QString incognitoFolderPath()
{
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    return documents.isEmpty() ? QString() : documents + QLatin1Char('/') + QLatin1String(kIncognitoFolderName);
}

bool removeIncognitoFolderBlocking(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const std::optional<QString> error = removeFolderTree(folder);
    if (error)
        qCInfo(lcLibrary).noquote() << "cannot remove the incognito folder:" << *error;
    return !error;
}

bool recreateIncognitoFolderBlocking(const QString& folder)
{
    return removeIncognitoFolderBlocking(folder) && makeOwnerOnlyFolderBlocking(folder);
}

QCoro::Task<bool> _removeIncognitoFolder(QString folder)
{
    if (!folder.isEmpty()) {
        QMutexLocker lock(&wipedFolders().mutex);
        wipedFolders().folders.insert(folder);
    }
    auto future = QtConcurrent::run(folderWorker(), [folder] { return removeIncognitoFolderBlocking(folder); });
    co_return co_await future;
}

QCoro::Task<bool> _recreateIncognitoFolder(QString folder)
{
    auto future = QtConcurrent::run(folderWorker(), [folder] { return recreateIncognitoFolderBlocking(folder); });
    co_return co_await future;
}

} // namespace dovrin::library
