#pragma once
// The preferences store as the services reach it: a missing store or a write that did
// not stick is a ServiceError the user can read, not a silent loss.

#include "platform/plugins.h"

namespace dovrin {

// The registered store; throws ServiceError when none is registered.
platform::Preferences& preferences();

// Throws ServiceError when a write to the store reported failure.
void ensureStored(bool stored);

} // namespace dovrin
