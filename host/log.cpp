/*
 * Defines lcHost; its warning threshold hides info records unless enabled.
 */
#include "host/log.h"

namespace dovrin::host {

Q_LOGGING_CATEGORY(lcHost, "dovrin.host", QtWarningMsg)

} // namespace dovrin::host
