#pragma once
// Asks the product's API server for the latest version. The check never fails: every
// failure (network, time-out, status, an unexpected reply) reads as "no update".

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>

namespace dovrin {

struct UpdateInfo {
    QString runningVersion;
    QString latestVersion;
    bool isForced = false;
    QString message;
    QStringList notes;

    bool operator==(const UpdateInfo&) const = default;
};

class UpdateService {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{15000};

    // An update when the server's latest version is newer than the running one.
    static QCoro::Task<std::optional<UpdateInfo>> checkForUpdates();

    // True when version a is lower than version b.
    static bool _isVersionLower(const QString& a, const QString& b);
    // Major, minor, patch; a missing or unreadable piece counts as 0.
    static std::array<long long, 3> _parseVersion(const QString& version);

    // How long the whole reply may take; tests shorten it.
    static void setTimeoutForTesting(std::chrono::milliseconds timeout);
    static void resetTimeout() { setTimeoutForTesting(defaultTimeout); }
};

} // namespace dovrin
