#pragma once
// The account panel's texts: whom the account dialog greets and which address it shows.

#include <QString>

#include <optional>

namespace dovrin::macos {

// "Hello, " + the trimmed display name when there is one; otherwise a name made from the
// address before its "@" ("john.doe" gives "John Doe"), "There" for an address without
// "@", "there" when nothing is left.
QString accountGreeting(const std::optional<QString>& displayName, const std::optional<QString>& email);

// The trimmed address, or "Unknown Email" without one.
QString accountAddress(const std::optional<QString>& email);

} // namespace dovrin::macos
