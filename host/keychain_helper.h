#pragma once

#include <QString>

namespace dovrin::host {

// Despite the name, no keychain: the machine's platform UUID, else a token file.
class KeychainHelper {
public:
    static QString getOrCreateDeviceId();
};

} // namespace dovrin::host
