#pragma once
// The version line of the about screens, from the package plug-in.

#include <QString>

#include <optional>

namespace dovrin {

// "Version 1.2.0 (7)"; none without the plug-in, without a version, or when the plug-in
// fails, so each screen shows its own stand-in.
std::optional<QString> packageVersionText();

} // namespace dovrin
