#include "macos/macos_home.h"

#include "framework/still_shown.h"
#include "services/auth_service.h"

namespace dovrin {

QCoro::Task<> MacOSHome::_checkAuthState()
{
    StillShown shown(this);
    bool guest = false;
    try {
        auto read = AuthService::isGuestMode();
        guest = co_await std::move(read);
    } catch (...) {
        // An unreadable flag leaves the signed-in look.
        co_return;
    }
    if (!shown)
        co_return;
    _state._isGuest = guest;
    rebuild();
}

// The account dialog, the sign-out confirmation and the way back to the sign-in screen
// come with the account panel; until then the account row shows who is signed in.
void MacOSHome::_showAccountDetailsDialog() {}

QCoro::Task<> MacOSHome::_confirmSignOut() { co_return; }

QCoro::Task<> MacOSHome::_openLandingScreen(bool) { co_return; }

} // namespace dovrin
