#pragma once
// Walking and removing a folder tree relative to open folders (openat, fdopendir,
// unlinkat), so that no depth and no path length stops them half-way: a chat folder that
// some tool filled deeper than the system's path limit is counted and removed whole. The
// walks never follow a link below the folder itself, and go back up through ".." only after
// checking that it is still the folder they came from.

#include <QString>

#include <cstdint>
#include <optional>

namespace dovrin::library {

// Removes the folder at path with everything below it. A link of that name is removed as a
// link, never what it points to; anything else of that name (a plain file) is left alone,
// as is a missing path. Nothing when no folder or link is left at the path, else why not,
// with the path it stopped at. Blocking.
std::optional<QString> removeFolderTree(const QString& path);

struct FolderTreeSize {
    std::int64_t bytes = 0;        // of the regular files counted before the walk ended
    std::optional<QString> error;  // what ended it early, with the path it was at
};
// Bytes of the regular files below the folder at path (a link there is followed, none
// below it): links add nothing, whatever they point to. A missing path, or a file, is 0
// without an error. Streams each folder's entries; blocking.
FolderTreeSize measureFolderTree(const QString& path);

} // namespace dovrin::library
