#pragma once
// Disk space of chat folders and its text form.

#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <optional>

namespace dovrin::library {

// Bytes of the regular files below a folder, walked as it streams, without following
// links: a link adds nothing, whatever it points to. A missing folder (or a file) is 0;
// an error ends the walk with what was counted so far. Blocking: run it off the UI thread.
std::int64_t directorySize(const QString& folder);

struct DirSize {
    std::int64_t bytes = 0;          // counted before the walk ended
    std::optional<QString> error;    // what ended it early, with the path it was at
};
// directorySize that also tells what ended the walk early. Blocking.
DirSize measureDirectoryBlocking(const QString& folder);
// measureDirectoryBlocking on a worker thread.
QCoro::Task<DirSize> measureDirectory(QString folder);

// directorySize on a worker thread.
QCoro::Task<std::int64_t> _getDirSize(QString folder);

// "0 B", "1.00 B", "1.13 KB", ...: two decimals, units up to TB.
QString _formatBytes(std::int64_t bytes);

} // namespace dovrin::library
