#pragma once
// The account panel: whom the account dialog greets, which address it shows, and the
// dialogs that show the account and sign out of it.

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace dovrin::home {

// "Hello, " + the trimmed display name when there is one; otherwise a name made from the
// address before its "@" ("john.doe" gives "John Doe"), "There" for an address without
// "@", "there" when nothing is left.
QString accountGreeting(const std::optional<QString>& displayName, const std::optional<QString>& email);

// The trimmed address, or "Unknown Email" without one.
QString accountAddress(const std::optional<QString>& email);

// The account dialogs over `window`, the home window: the details of the signed-in
// account, the sign-out confirmation, and the way back to the sign-in screen, which
// signs out and replaces the window's route.
void _showAccountDetailsDialog(QWidget* window);
QCoro::Task<> _confirmSignOut(QWidget* window);
QCoro::Task<> _openLandingScreen(QWidget* window, bool initialIsSignUp = false);

} // namespace dovrin::home
