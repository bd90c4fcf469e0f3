#include "macos/macos_home.h"

#include "app_engine.h"
#include "framework/still_shown.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace dovrin {

namespace {

// <documents>/incognito, or "" without a documents folder.
QString incognitoFolder()
{
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    return documents.isEmpty() ? QString() : documents + QStringLiteral("/incognito");
}

bool removeIncognitoFolderBlocking(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QFile::remove(folder);  // the link, never what it points to
    if (!info.exists())
        return true;
    return QDir(folder).removeRecursively();
}

} // namespace

macos::WorkspaceView* MacOSHome::_buildIncognitoWorkspace(bool visible, bool docked)
{
    auto* workspace = new macos::EmptyWorkspace(this, MacOSWorkspaceSection::incognito);
    workspace->refresh(visible, docked);
    return workspace;
}

QCoro::Task<> MacOSHome::_cleanupIncognitoFolder()
{
    // May run from the destructor: nothing below touches the window unless it is shown.
    StillShown shown(this);
    const QString folder = incognitoFolder();
    if (folder.isEmpty())
        co_return;
    auto removal = QtConcurrent::run([folder] { return removeIncognitoFolderBlocking(folder); });
    const bool removed = co_await removal;
    if (!removed || !shown || !_state._incognitoPath)
        co_return;
    _state._incognitoPath.reset();
    _state._incognitoArchiveName = QStringLiteral("No file selected");
    _state._isIncognitoSwapped = false;
    rebuild();
}

void MacOSHome::_didChangeAppLifecycleState(AppLifecycleState state)
{
    // A window that only loses the focus keeps its incognito chat.
    if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden
        || state == AppLifecycleState::detached)
        _cleanupIncognitoFolder();
}

} // namespace dovrin
