#pragma once

#include "host/platform_expert.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace dovrin::host {

// Where an identifier comes from: the hardware registry, and the user's Application
// Support folders (only the first counts) for the token file.
struct DeviceIdSources {
    std::shared_ptr<const PlatformExpert> platformExpert;
    QStringList applicationSupportFolders;

    // The running machine's, looked up afresh.
    static DeviceIdSources system();
};

// Despite the name, no keychain: the machine's platform UUID, else a token file.
class KeychainHelper {
public:
    static constexpr const char* kBundleIdentifier = "com.quarnel.dovrin";
    static constexpr const char* kTokenFileName = ".device_token";

    // Never fails; reads the registry and, where needed, the token file on every call.
    static QString getOrCreateDeviceId();
    static QString getOrCreateDeviceId(const DeviceIdSources& sources);

private:
    static QString getFallbackAppSupportId(const QStringList& applicationSupportFolders);
};

} // namespace dovrin::host
