#pragma once

#include "platform/method_channel.h"

namespace dovrin::host {

inline constexpr const char* kDeviceIdChannel = "com.quarnel.dovrin/keychain_device";
inline constexpr const char* kGetOrCreateDeviceId = "getOrCreateDeviceId";

// Answers "getOrCreateDeviceId" with the machine's identifier, anything else with
// "not implemented".
void installDeviceIdHandler(const platform::MethodChannel& channel);

} // namespace dovrin::host
