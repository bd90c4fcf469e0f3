/*
 * Connects a method channel to the device identifier. Both overloads wrap a source of the
 * identifier in a function and hand it to one shared handler, which answers a single method name.
 */
#include "host/device_id_channel.h"

#include <functional>

namespace dovrin::host {
namespace {

void installHandler(const platform::MethodChannel& channel, std::function<QString()> deviceId)
{
    channel.setMethodCallHandler(
        [deviceId = std::move(deviceId)](const platform::MethodCall& call, platform::MethodResult& result) {
            if (call.method == QLatin1String(kGetOrCreateDeviceId))
                result.success(deviceId());
            else
                result.notImplemented();
        });
}

} // namespace

void installDeviceIdHandler(const platform::MethodChannel& channel)
{
    // The machine's folders are looked up on each call, not once at start-up.
    installHandler(channel, [] { return KeychainHelper::getOrCreateDeviceId(); });
}

void installDeviceIdHandler(const platform::MethodChannel& channel, DeviceIdSources sources)
{
    // The given sources are kept inside the handler, so every call draws from them rather than
    // from the running machine's.
    installHandler(channel, [sources = std::move(sources)] { return KeychainHelper::getOrCreateDeviceId(sources); });
}

} // namespace dovrin::host
