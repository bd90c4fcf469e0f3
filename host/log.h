#pragma once
// The host's trace of failures it turns into an exit code or into nothing: the App
// library that does not load, a plug-in's store that cannot be kept. Quiet unless
// switched on, e.g. QT_LOGGING_RULES="dovrin.*=true" (records go out at the info level,
// below the category's default threshold). Records hold paths and error texts, never an
// identifier or a stored value.

#include <QLoggingCategory>

namespace dovrin::host {

Q_DECLARE_LOGGING_CATEGORY(lcHost)  // dovrin.host

} // namespace dovrin::host
