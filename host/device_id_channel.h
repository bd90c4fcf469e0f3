#pragma once

#include "host/keychain_helper.h"
#include "platform/method_channel.h"

namespace dovrin::host {

inline constexpr const char* kDeviceIdChannel = "com.quarnel.dovrin/keychain_device";
inline constexpr const char* kGetOrCreateDeviceId = "getOrCreateDeviceId";

// Answers "getOrCreateDeviceId" with the machine's identifier, anything else with
// "not implemented"; never with an error. Every call is answered before it returns.
void installDeviceIdHandler(const platform::MethodChannel& channel);
// The same, drawing the identifier from the given sources.
void installDeviceIdHandler(const platform::MethodChannel& channel, DeviceIdSources sources);

} // namespace dovrin::host
