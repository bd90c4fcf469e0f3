#pragma once
// Installs a newer version in place: registers the download with the API server, streams
// the package to disk, unpacks it, checks the new bundle's signature and stages a script
// that swaps the bundles once the application has ended and opens the new one.
//
// The update dialog drives it:
//
//     co_await InAppUpdaterService::performSeamlessUpdate(info, onProgress, onComplete, onError);
//     ...
//     InAppUpdaterService::relaunchNow();   // on "Relaunch Now"
//
// Files of one attempt live in "<temporary folder>/dovrin_update_<ms since the epoch>":
// "update.zip", "extracted/" and "relaunch.sh". A failed attempt removes its folder; a
// completed one leaves it to the relaunch script, which removes it after installing;
// whatever a killed process or script left is removed at the next start.

#include "services/update_service.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace dovrin {

class UpdateInstaller;

class InAppUpdaterService {
public:
    using ProgressCallback = std::function<void(double fraction, const QString& status)>;
    using CompleteCallback = std::function<void()>;
    using ErrorCallback = std::function<void(const QString& error)>;

    static constexpr const char* kTrackDownloadPath = "/api/track-download";
    static constexpr const char* kFallbackPackagePath = "/downloads/Brastel-mac.zip";
    static constexpr const char* kFallbackBundlePath = "/Applications/Brastel.app";
    static constexpr qint64 kAssumedPackageBytes = 24000000;
    static constexpr std::chrono::milliseconds kRegistrationTimeout{4000};

    // Ends with exactly one call of onComplete or of onError, after any number of
    // onProgress calls; never throws. Callbacks run on the calling thread's event loop.
    static QCoro::Task<> performSeamlessUpdate(UpdateInfo updateInfo, ProgressCallback onProgress,
                                               CompleteCallback onComplete, ErrorCallback onError);

    // The running application's bundle folder.
    static QString _getCurrentAppBundlePath();

    // Writes "relaunch.sh" into the work folder, marks it executable and starts it
    // detached. Throws std::runtime_error when it cannot.
    static QCoro::Task<> _stageRelaunchScript(QString workFolder, QString newBundlePath, QString currentBundlePath);

    // Ends the process with exit code 0 at once, without closing windows; the staged
    // script then installs and opens the new version.
    static void relaunchNow();

    // Removes what earlier runs left behind: the copies beside the running bundle
    // ("<bundle>.updating", "<bundle>.previous"), which are spare whenever the bundle
    // itself stands, and the work folders in the temporary folder that no living process
    // holds (each attempt holds its own from its creation to the end of its process, so a
    // script still waiting to install keeps its package). Finds the places on the calling
    // thread and removes on a worker; the future ends when it is done. Run at start.
    static QFuture<void> tidyEarlierAttempts();

    // --- pieces, public for the tests --------------------------------------------------

    // The bundle folder holding an executable: the path up to and including its first
    // component ending in ".app"; kFallbackBundlePath when there is none.
    static QString bundlePathOf(const QString& executablePath);

    struct DownloadProgress {
        double fraction;  // of the whole update
        QString text;
    };
    static DownloadProgress downloadProgress(qint64 received, qint64 expectedTotal);

    // A failure's text as shown: its first "Exception: " removed.
    static QString displayedError(QString text);

    // The first folder among the direct entries of extractedFolder whose path ends in
    // ".app", in the file system's order. Throws std::runtime_error when there is none.
    static QString findNewBundle(const QString& extractedFolder);

    // --- seams ---------------------------------------------------------------------------

    // The unpacking, signature check and relaunch script in use; the platform's own
    // unless one was set. Null restores the platform's.
    static void setInstaller(std::shared_ptr<UpdateInstaller> installer);
    static std::shared_ptr<UpdateInstaller> installer();

    // What the tests put in place of the process itself. Unset members keep the real
    // behaviour.
    struct ProcessHooks {
        std::function<QString()> currentBundlePath;
        std::function<qint64()> processId;
        std::function<void(int exitCode)> exit;
        std::chrono::milliseconds registrationTimeout = kRegistrationTimeout;
    };
    static void setProcessHooksForTesting(ProcessHooks hooks);
    static void resetProcessHooks() { setProcessHooksForTesting({}); }

private:
    static QCoro::Task<> run(UpdateInfo updateInfo, ProgressCallback onProgress);
    static QCoro::Task<QUrl> registerDownload(QByteArray body);
    // Download, unpack, check and stage inside the work folder.
    static QCoro::Task<> prepare(QString workFolder, QUrl packageUrl, ProgressCallback onProgress);
    static void removeWorkFolder(const QString& workFolder);
    static QCoro::Task<> download(QUrl packageUrl, QString archivePath, ProgressCallback onProgress);
    static QString createWorkFolder();
};

} // namespace dovrin
