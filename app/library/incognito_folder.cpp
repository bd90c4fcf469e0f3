#include "library/incognito_folder.h"

#include "framework/app_engine.h"
#include "framework/log.h"
#include "library/folder_tree.h"

#include <QCoroFuture>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent>

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

namespace {

// One worker for every change of the folder: wipes that overlap (a pop, the page's end,
// paused then detached on a quit) would trip over the files the other one removed.
QThreadPool* folderWorker()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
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
    return removeIncognitoFolderBlocking(folder) && QDir().mkpath(folder);
}

QCoro::Task<bool> _removeIncognitoFolder(QString folder)
{
    auto future = QtConcurrent::run(folderWorker(), [folder] { return removeIncognitoFolderBlocking(folder); });
    co_return co_await future;
}

QCoro::Task<bool> _recreateIncognitoFolder(QString folder)
{
    auto future = QtConcurrent::run(folderWorker(), [folder] { return recreateIncognitoFolderBlocking(folder); });
    co_return co_await future;
}

} // namespace dovrin::library
