/*
 * Two guards that turn a missing preferences store, or a write that reported failure, into a
 * ServiceError with a readable message.
 */
#include "services/preferences_access.h"

#include "framework/app_engine.h"
#include "utils/service_error.h"

namespace dovrin {

platform::Preferences& preferences()
{
    auto* prefs = AppEngine::plugin<platform::Preferences>();
    if (!prefs)
        throw ServiceError(QStringLiteral("The preferences store is not available."));
    return *prefs;
}

void ensureStored(bool stored)
{
    if (!stored)
        throw ServiceError(QStringLiteral("Could not save the preferences."));
}

} // namespace dovrin
