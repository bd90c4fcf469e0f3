#pragma once

class QWidget;

namespace dovrin {

// The app module's start: restores what must be known before the first frame, then
// puts the root of the application into the host's content area.
void startApp(QWidget* contentArea);

} // namespace dovrin
