/*
 * Constructs the home window on its gradient background, under the object name "MacOSHome".
 */
#include "macos/macos_home.h"

namespace dovrin {

MacOSHome::MacOSHome(QWidget* parent) : GradientBackground(parent)
{
    setObjectName(QStringLiteral("MacOSHome"));
}

MacOSHome::~MacOSHome() = default;

} // namespace dovrin
