#pragma once
// The alerts of the import and incognito pages where they differ from the home
// window's: a cancelled file dialog is reported, and a file that is not a ZIP archive
// gets a title and a message of its own for each kind of file.

#include "library/archive_checks.h"

#include <QString>

namespace dovrin::library {

inline constexpr const char16_t* kNoFileSelectedMessage = u"No file selected.";

// The pages' alert for a picked file that is not a ZIP archive, by the text after the
// name's last "." (the whole name without one), lower-cased.
AlertText pageUserFriendlyErrorAlert(const QString& fileName);

} // namespace dovrin::library
