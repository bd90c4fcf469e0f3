#include "host/device_id_channel.h"

#include "host/keychain_helper.h"

namespace dovrin::host {

void installDeviceIdHandler(const platform::MethodChannel& channel)
{
    channel.setMethodCallHandler([](const platform::MethodCall& call, platform::MethodResult& result) {
        if (call.method == QLatin1String(kGetOrCreateDeviceId))
            result.success(KeychainHelper::getOrCreateDeviceId());
        else
            result.notImplemented();
    });
}

} // namespace dovrin::host
