#pragma once

#include <QString>

namespace dovrin::host {

// What holds the account or the device's identity is its owner's alone, whatever the umask.
// Creates `folder` 0700 when missing (its parents keep the usual modes) and tightens a folder
// of ours that an earlier run made readable to all. False when it cannot be made.
bool makeOwnerOnlyFolder(const QString& folder);
// Sets a file that exists to 0600; a missing one is left to its writer.
void keepFileToOwner(const QString& file);

} // namespace dovrin::host
