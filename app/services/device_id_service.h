#pragma once

#include <QString>

#include <qcorotask.h>

namespace dovrin {

// A stable identifier of this installation. The host derives it from the machine;
// when the host cannot answer, an identifier of our own is kept in the preferences.
class DeviceIdService {
public:
    static constexpr const char* kChannelName = "com.quarnel.dovrin/keychain_device";
    static constexpr const char* kMethodName = "getOrCreateDeviceId";
    static constexpr const char* kFallbackPreferenceKey = "dovrin_persistent_device_id";

    // Asks the host once per run and then answers from memory. A failing host only
    // selects the stored fallback; a preferences store that cannot keep a new fallback
    // ends the operation with a std::runtime_error.
    static QCoro::Task<QString> getOrCreateDeviceId();

    // Forgets the identifier, as a new run would.
    static void resetForTesting();

private:
    static QString fallbackDeviceId();

    static QString _cachedDeviceId;
};

} // namespace dovrin
