#pragma once
// The incognito folder <documents>/incognito: one extracted archive, read and wiped,
// never part of the library. Shared by every incognito reader.

#include <QString>

#include <QCoroTask>

namespace dovrin::library {

inline constexpr const char* kIncognitoFolderName = "incognito";

// <documents>/incognito, or "" without a documents folder.
QString incognitoFolderPath();

// Deletes the folder with everything in it. A link of that name is removed as a link,
// never what it points to; anything else of that name (a plain file) is left alone.
// True when no folder or link is left at the path. Blocking.
bool removeIncognitoFolderBlocking(const QString& folder);
// The way cleared for a new archive: whatever folder or link is there removed, and an
// empty folder created, with missing parents. Blocking.
bool recreateIncognitoFolderBlocking(const QString& folder);

// The same on one worker thread of their own, one change after another.
QCoro::Task<bool> _removeIncognitoFolder(QString folder);
QCoro::Task<bool> _recreateIncognitoFolder(QString folder);

// How long the application's end waits for the wipes still running or queued. The end
// waits, since the process would otherwise stop in the middle of a wipe and leave part
// of the chat on disk; a folder that is not gone by then is named on standard error.
inline constexpr int kWipeAtExitBoundMs = 10000;

} // namespace dovrin::library
