#pragma once
// The places prepared for advertising. No ad network exists on this platform, so each
// hook does only its underlying job; callers keep going through here so that the
// places stay in one spot.

#include <QString>

#include <functional>

namespace dovrin {

class AdHelper {
public:
    AdHelper() = delete;

    // Offers the one file through the system share sheet and returns at once; the
    // sheet's outcome is the platform's concern.
    static void showDownloadAdAndShare(const QString& path);

    // Runs action right away, exactly once, before returning.
    static void showInterstitialThen(const std::function<void()>& action);
};

} // namespace dovrin
