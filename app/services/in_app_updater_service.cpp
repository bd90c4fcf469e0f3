/*
 * Runs an in-app update. performSeamlessUpdate wraps run, which first registers the download with
 * the server to learn the package address, falling back to a fixed path. It then makes a locked
 * work folder, and prepare streams the ZIP into that folder, has the installer extract and verify
 * it, and starts a detached bash relaunch script. File-scope state is shared by all these calls:
 * the installer (replaceable, else created on demand), process hooks for tests, and the locks of
 * this process's work folders. tidyEarlierAttempts clears leftovers on a worker thread and skips
 * any folder whose lock is held.
 */
#include "services/in_app_updater_service.h"

#include "framework/app_engine.h"
#include "framework/awaited.h"
#include "framework/log.h"
#include "platform/plugins.h"
#include "services/auth_service.h"
#include "services/device_id_service.h"
#include "services/http_support.h"
#include "services/update_installer.h"
#include "utils/api_config.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dovrin {
namespace {

using json = nlohmann::ordered_json;

// Bounds what the network layer holds between two chunks written to disk.
constexpr qint64 kReadBufferBytes = qint64(1) << 20;

// Replaced by setInstaller; otherwise filled on the first call to installer().
std::shared_ptr<UpdateInstaller> g_installer;
// Empty members select the real behaviour: the executable's bundle, the real pid and std::_Exit.
// registrationTimeout bounds the registration request.
InAppUpdaterService::ProcessHooks g_hooks;

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// A work folder's exclusive lock, on the folder itself: the kernel lets go of it when the
// process ends, however it ends. -1 when the folder is gone or somebody holds it.
int lockFolder(const QString& path)
{
    // O_DIRECTORY makes the open fail on anything but a folder. O_CLOEXEC keeps the descriptor,
    // and with it the lock, out of the relaunch script started by exec.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // LOCK_NB fails at once instead of waiting while another process holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor; closing it releases the lock.
    return fd;
}

// The work folders of this process's attempts and their locks (UI thread only).
std::map<QString, int> g_heldFolders;

// A folder with all it holds, or a file or link. An unpacked bundle may hold folders
// without write permission, which would keep their entries from being removed.
void removeTree(const QString& path)
{
    // The link test comes first, so a link to a folder is removed as a link and its target is left
    // alone.
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        QFile::remove(path);
        return;
    }
    // Removing an entry needs write and search permission on the folder that holds it, so the
    // owner gets both on the top folder and every sub-folder. NoSymLinks keeps folders reached
    // through links outside the tree untouched.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadOwner);
    QDirIterator it(path, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadOwner);
    }
    // A partial removal is only logged; callers carry on.
    if (!QDir(path).removeRecursively())
        qCInfo(lcUpdate).noquote() << "could not remove everything of" << log::redacted(path);
}

// An absent value becomes JSON null, so the key is still sent.
json optionalText(const std::optional<QString>& text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

// The package address the server names, resolved against the base address; empty when
// the answer names none.
QUrl packageUrlFrom(NetworkCall& call, const QUrl& base)
{
    if (call.failedInTransit()) {
        qCInfo(lcUpdate).noquote() << "download registration failed:" << log::redacted(call.transitError());
        return {};
    }
    // Both conditions are needed: status 200 and no reply error.
    if (const int status = http::httpStatus(call.reply());
        status != 200 || call.reply()->error() != QNetworkReply::NoError) {
        qCInfo(lcUpdate).noquote() << "download registration failed: server status" << status
                                   << log::redacted(call.reply()->errorString());
        return {};
    }
    // Throws on a body that is not JSON; registerDownload catches that and uses the fallback.
    const json answer = http::parseJsonBody(call.reply(), call.read());
    // An answer that is not an object, such as an array or a string, counts as naming no address.
    const auto url = answer.is_object() ? answer.find("package_url") : answer.end();
    if (url == answer.end() || !url->is_string() || url->get<std::string>().empty()) {
        qCInfo(lcUpdate) << "download registration: the answer names no package address";
        return {};
    }
    const QUrl named(QString::fromStdString(url->get<std::string>()));
    if (!named.isValid())
        qCInfo(lcUpdate).noquote() << "download registration: the package address is not valid:"
                                   << log::redacted(named.toString());
    // A relative address such as "pkg.zip" replaces the last path segment of the registration
    // address, while an absolute one is used as it is.
    return named.isValid() ? base.resolved(named) : QUrl();
}

} // namespace

// --- the update ---------------------------------------------------------------------------

QCoro::Task<> InAppUpdaterService::performSeamlessUpdate(UpdateInfo updateInfo, ProgressCallback onProgress,
                                                         CompleteCallback onComplete, ErrorCallback onError)
{
    // Wraps the optional callback, so the steps below can report progress without checking for
    // null.
    ProgressCallback report = [onProgress](double fraction, const QString& text) {
        if (onProgress)
            onProgress(fraction, text);
    };
    QString failure;
    // Every exception out of run becomes one message. Exactly one of onComplete and onError is
    // then called, if it is set.
    try {
        co_await run(std::move(updateInfo), report);
    } catch (const std::exception& e) {
        // displayedError strips "Exception: ". If nothing is left, a generic text takes its place.
        failure = displayedError(QString::fromUtf8(e.what()));
        if (failure.isEmpty())
            failure = QStringLiteral("The update failed");
    } catch (...) {
        failure = QStringLiteral("The update failed");
    }
    if (failure.isEmpty()) {
        if (onComplete)
            onComplete();
        co_return;
    }
    qCInfo(lcUpdate).noquote() << "self-update failed:" << log::redacted(failure);
    if (onError)
        onError(failure);
}

QCoro::Task<> InAppUpdaterService::run(UpdateInfo updateInfo, ProgressCallback report)
{
    // Progress runs 0.05 at registration, 0.12 when connecting, 0.12 to 0.77 while downloading,
    // 0.82 while extracting, 0.96 while staging, and 1.0 when done.
    report(0.05, QStringLiteral("Registering update session…"));

    const bool guest = co_await AuthService::isGuestMode();
    const std::optional<AuthUser> user = AuthService::currentUser();
    const QString deviceId = co_await DeviceIdService::getOrCreateDeviceId();

    json body;
    body["platform"] = "macos";
    body["device_id"] = deviceId.toStdString();
    body["target_version"] = updateInfo.latestVersion.toStdString();
    body["current_version"] = updateInfo.runningVersion.toStdString();
    // A guest counts as "free" even when a user is present. user_id prefers the user's uid, then
    // "guest", then "anonymous".
    body["user_type"] = (guest || !user) ? "free" : "authenticated";
    body["user_id"] = user ? user->uid.toStdString() : guest ? std::string("guest") : std::string("anonymous");
    body["user_email"] = optionalText(user ? user->email : std::nullopt);
    body["user_display_name"] = optionalText(user ? user->displayName : std::nullopt);

    // A named value: see framework/awaited.h on g++ 12.
    const QByteArray registration = QByteArray::fromStdString(body.dump());
    // Failures inside the request come back as the fallback address, not as an exception.
    const QUrl packageUrl = co_await registerDownload(registration);

    report(0.12, QStringLiteral("Connecting to update server…"));
    // Made only after registration, so registration never leaves a folder behind.
    const QString workFolder = createWorkFolder();
    try {
        // On any failure the folder and its lock are dropped and the same exception is rethrown to
        // performSeamlessUpdate.
        co_await prepare(workFolder, packageUrl, report);
    } catch (...) {
        // The package and the unpacked bundle are large; a failed attempt keeps neither.
        removeWorkFolder(workFolder);
        throw;
    }
    report(1.0, QStringLiteral("Update ready to relaunch!"));
}

QCoro::Task<> InAppUpdaterService::prepare(QString workFolder, QUrl packageUrl, ProgressCallback report)
{
    const QString archivePath = workFolder + QStringLiteral("/update.zip");
    co_await download(packageUrl, archivePath, report);

    report(0.82, QStringLiteral("Extracting and verifying application bundle…"));
    const QString extracted = workFolder + QStringLiteral("/extracted");
    if (!QDir().mkpath(extracted))
        fail(QStringLiteral("Could not create the folder ") + extracted);
    // This local copy keeps the installer alive for the whole step, even if setInstaller replaces
    // the global one meanwhile.
    const std::shared_ptr<UpdateInstaller> tools = installer();
    co_await tools->extract(archivePath, extracted);
    // Throws when the archive holds no bundle folder at its top level.
    const QString newBundle = findNewBundle(extracted);
    const QString currentBundle = _getCurrentAppBundlePath();
    co_await tools->verify(newBundle, currentBundle);

    report(0.96, QStringLiteral("Preparing seamless relaunch…"));
    // Staged last, so a script is started only after extraction and verification have both
    // succeeded.
    co_await _stageRelaunchScript(workFolder, newBundle, currentBundle);
}

void InAppUpdaterService::removeWorkFolder(const QString& workFolder)
{
    // The tree is removed while the lock is still held, so another instance's tidy-up skips the
    // folder meanwhile; the lock is closed only afterwards.
    removeTree(workFolder);
    if (const auto held = g_heldFolders.find(workFolder); held != g_heldFolders.end()) {
        ::close(held->second);
        g_heldFolders.erase(held);
    }
}

QCoro::Task<QUrl> InAppUpdaterService::registerDownload(QByteArray body)
{
    const QString base = ApiConfig::apiBaseUrl();
    // Computed before the try, so every catch path can return it.
    const QUrl fallback = ApiConfig::join(base, QString::fromLatin1(kFallbackPackagePath));
    // Whatever goes wrong here only means the fallback address.
    try {
        const QUrl url = ApiConfig::join(base, QString::fromLatin1(kTrackDownloadPath));
        // The request carries the client key, which never travels in the clear.
        if (const QString refused = ApiConfig::secureOriginError(url); !refused.isEmpty()) {
            qCInfo(lcUpdate).noquote() << "download registration skipped:" << refused;
            co_return QUrl(fallback);
        }

        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        const auto auth = ApiConfig::authHeaders();
        for (auto it = auth.cbegin(); it != auth.cend(); ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        // Redirects are followed only within the same origin, so the auth headers go nowhere else.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

        NetworkCall call;
        call.post(request, body);
        call.limitWholeReplyTo(g_hooks.registrationTimeout);
        SignalWait done = call.finished();
        co_await done;

        const QUrl named = packageUrlFrom(call, url);
        // A reply that names no usable address also means the fallback.
        co_return named.isEmpty() ? QUrl(fallback) : named;
    } catch (const std::exception& e) {
        qCInfo(lcUpdate).noquote() << "download registration failed:" << log::redacted(QString::fromUtf8(e.what()));
    } catch (...) {
        qCInfo(lcUpdate) << "download registration failed";
    }
    // Reached only after one of the catch blocks above.
    co_return QUrl(fallback);
}

QString InAppUpdaterService::createWorkFolder()
{
    auto* paths = AppEngine::plugin<platform::PathProvider>();
    if (!paths)
        fail(QStringLiteral("No temporary folder is available"));
    const QString temporary = paths->temporaryDirectory();
    if (!QDir().mkpath(temporary))
        fail(QStringLiteral("Could not create the folder ") + temporary);
    QDir parent(temporary);
    // A folder of our own, made here and now: never one left from an earlier attempt,
    // nor one somebody else prepared under that name.
    for (qint64 stamp = QDateTime::currentMSecsSinceEpoch();; ++stamp) {
        // The name comes from the clock in milliseconds. If "dovrin_update_N" is taken, N+1 is
        // tried next, and so on.
        const QString name = QStringLiteral("dovrin_update_") + QString::number(stamp);
        if (parent.mkdir(name)) {
            const QString path = parent.absoluteFilePath(name);
            // Owner-only access: read, write and search.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // Held until the attempt fails or the process ends: another instance's
            // start-up tidy leaves it, and with it the package a staged script waits for.
            if (const int fd = lockFolder(path); fd >= 0)
                g_heldFolders[path] = fd;
            return path;
        }
        // mkdir failed although the name is free, so it is a real error; throwing avoids looping
        // forever.
        if (!parent.exists(name))
            fail(QStringLiteral("Could not create the folder ") + parent.absoluteFilePath(name));
    }
}

QCoro::Task<> InAppUpdaterService::download(QUrl packageUrl, QString archivePath, ProgressCallback report)
{
    // Both a scheme and a host are required; a relative or empty address stops here.
    if (!packageUrl.isValid() || packageUrl.scheme().isEmpty() || packageUrl.host().isEmpty())
        fail(QStringLiteral("The update server address is not set"));

    // QSaveFile writes to a temporary file and renames it on commit, so update.zip appears only
    // when complete; cancelWriting discards the temporary.
    QSaveFile file(archivePath);
    QString failure;
    bool accepted = false;
    qint64 received = 0;
    // Used for progress until a Content-Length header replaces it.
    qint64 expected = kAssumedPackageBytes;

    NetworkCall call;
    QNetworkReply* reply = call.get(QNetworkRequest(packageUrl));
    reply->setReadBufferSize(kReadBufferBytes);

    bool aborting = false;
    // Records why the download stops and aborts the reply only once. The abort is queued, so it
    // runs after the current readyRead handler returns.
    auto stop = [&](const QString& why) {
        failure = why;
        if (std::exchange(aborting, true))
            return;
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(
            call.receiver(),
            [reply] {
                if (!reply->isFinished())
                    reply->abort();
            },
            Qt::QueuedConnection);
    };
    // Each chunk goes to disk as it arrives; the body is never held whole.
    qint64 discarded = 0;
    // Runs for each readyRead and once more after the finish. The first call with data checks the
    // status and opens the file; later calls append and report progress.
    auto takeChunk = [&] {
        if (!failure.isEmpty()) {
            // An error page is let run out rather than cut off, unless it is large.
            discarded += call.read().size();
            // An error body up to 1 MiB is drained so the reply ends normally; beyond that, the
            // reply is aborted.
            if (discarded > kReadBufferBytes)
                stop(failure);
            return;
        }
        if (!accepted) {
            const int status = http::httpStatus(reply);
            // A non-200 answer records its status but keeps draining, which takes the branch above
            // on the next chunks.
            if (status != 200) {
                failure = QStringLiteral("Download failed with server status ") + QString::number(status);
                discarded += call.read().size();
                return;
            }
            // The file opens only after a 200, so an error page never reaches the archive.
            if (!file.open(QIODevice::WriteOnly))
                return stop(file.errorString());
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                expected = length.toLongLong();
            accepted = true;
        }
        const QByteArray chunk = call.read();
        if (chunk.isEmpty())
            return;
        if (file.write(chunk) != chunk.size())
            return stop(file.errorString());
        received += chunk.size();
        // Example: after 5 MiB of an expected 20 MiB, progress is 25% and the fraction is 0.12 +
        // 0.65 × 0.25 = 0.2825.
        const DownloadProgress progress = downloadProgress(received, expected);
        report(progress.fraction, progress.text);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, call.receiver(), takeChunk);
    SignalWait done = call.finished();
    co_await done;
    // Reads bytes that arrived with the finish but had no readyRead of their own.
    if (failure.isEmpty() && reply->bytesAvailable() > 0)
        takeChunk();

    const int status = http::httpStatus(reply);
    // Catches a non-200 answer whose empty body never triggered readyRead. Status 0 is left for
    // the transit check below.
    if (failure.isEmpty() && status != 0 && status != 200)
        failure = QStringLiteral("Download failed with server status ") + QString::number(status);
    if (failure.isEmpty() && call.failedInTransit())
        failure = call.transitError();
    // A 200 answer with an empty body never ran takeChunk, so the file is opened here and commit
    // writes an empty archive.
    if (failure.isEmpty() && !accepted && !file.open(QIODevice::WriteOnly))
        failure = file.errorString();  // an empty body
    if (!failure.isEmpty()) {
        file.cancelWriting();
        fail(failure);
    }
    if (!file.commit())
        fail(file.errorString());
}

QString InAppUpdaterService::findNewBundle(const QString& extractedFolder)
{
    const QFileInfoList entries = QDir(extractedFolder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // A link is not the folder it points to.
        if (entry.isDir() && !entry.isSymLink() && entry.filePath().endsWith(QLatin1String(".app")))
            return entry.absoluteFilePath();
    }
    fail(QStringLiteral("Could not find updated .app bundle in package"));
}

// --- relaunch -----------------------------------------------------------------------------

QString InAppUpdaterService::_getCurrentAppBundlePath()
{
    if (g_hooks.currentBundlePath)
        return g_hooks.currentBundlePath();
    const QString executable = QCoreApplication::applicationFilePath();
    // Resolving links finds the bundle of the real executable. If resolution fails, the canonical
    // path is empty and the raw path is used.
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    return bundlePathOf(resolved.isEmpty() ? executable : resolved);
}

QCoro::Task<> InAppUpdaterService::_stageRelaunchScript(QString workFolder, QString newBundlePath,
                                                        QString currentBundlePath)
{
    const qint64 pid = g_hooks.processId ? g_hooks.processId() : QCoreApplication::applicationPid();
    const QString script = QDir(workFolder).absoluteFilePath(QStringLiteral("relaunch.sh"));

    QSaveFile file(script);
    const QByteArray text = installer()->relaunchScript().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        fail(QStringLiteral("Could not write the relaunch script: ") + file.errorString());
    // bash reads it either way; the mark keeps it runnable by hand.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);

    // The values travel as arguments only, so no path is ever read as shell syntax.
    QProcess process;
    process.setProgram(QStringLiteral("/bin/bash"));
    // The arguments are the script, then the pid, the current bundle, the new bundle and the work
    // folder, all made absolute.
    process.setArguments({script, QString::number(pid), QFileInfo(currentBundlePath).absoluteFilePath(),
                          QFileInfo(newBundlePath).absoluteFilePath(), QFileInfo(workFolder).absoluteFilePath()});
    // Working in / with all three streams on the null device keeps the detached script from
    // holding this process's folder or streams.
    process.setWorkingDirectory(QDir::rootPath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // startDetached means the script is not waited for; it outlives this process.
    if (!process.startDetached())
        fail(QStringLiteral("Could not start the relaunch script: ") + process.errorString());
    co_return;
}

void InAppUpdaterService::relaunchNow()
{
    if (g_hooks.exit)
        return g_hooks.exit(0);
    // Buffered stdio is flushed by hand because _Exit skips atexit handlers and static
    // destructors.
    std::fflush(nullptr);
    std::_Exit(0);
}

QFuture<void> InAppUpdaterService::tidyEarlierAttempts()
{
    // The plugin and the bundle path are read on the calling thread; only the file work runs on
    // the thread pool.
    const auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString temporary = paths ? paths->temporaryDirectory() : QString();
    const QString bundle = _getCurrentAppBundlePath();
    return QtConcurrent::run([temporary, bundle] {
        // With a bundle in place, a copy beside it is one that was being made, or the old
        // bundle after the swap: the relaunch script no longer needs either.
        if (QFileInfo(bundle).isDir()) {
            for (const char* suffix : {".updating", ".previous"}) {
                const QString spare = bundle + QLatin1String(suffix);
                // exists() is false for a dangling link, so links are checked separately.
                if (QFileInfo(spare).exists() || QFileInfo(spare).isSymLink())
                    removeTree(spare);
            }
        }
        if (temporary.isEmpty())
            return;
        static const QRegularExpression workName(QStringLiteral("^dovrin_update_[0-9]+$"));
        const QFileInfoList entries =
            QDir(temporary).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            // Only work-folder names owned by the effective user are candidates.
            if (!workName.match(entry.fileName()).hasMatch() || entry.ownerId() != ::geteuid())
                continue;
            // A held lock means a living process owns the folder, so it is skipped. Otherwise the
            // lock is held while the folder is removed, then released.
            const int fd = lockFolder(entry.absoluteFilePath());
            if (fd < 0)
                continue;  // an attempt of a living process, or the package its script waits for
            removeTree(entry.absoluteFilePath());
            ::close(fd);
        }
    });
}

// --- pieces -------------------------------------------------------------------------------

QString InAppUpdaterService::bundlePathOf(const QString& executablePath)
{
    // A folder that merely contains ".app" in its name ("my.apps") is not a bundle.
    static const QRegularExpression bundle(QStringLiteral("^(.*?\\.app)(?:/|$)"));
    // The lazy match stops at the first ".app" followed by "/" or the end.
    // "/A/X.app/Contents/MacOS/X" gives "/A/X.app"; no match gives the fallback path.
    const QRegularExpressionMatch match = bundle.match(executablePath);
    return match.hasMatch() ? match.captured(1) : QString::fromLatin1(kFallbackBundlePath);
}

InAppUpdaterService::DownloadProgress InAppUpdaterService::downloadProgress(qint64 received, qint64 expectedTotal)
{
    // 0/0 is NaN and becomes 1.0. A positive count over 0 is infinite, and the clamp brings it to
    // 1.0.
    double f = double(received) / double(expectedTotal);
    if (std::isnan(f))
        f = 1.0;
    f = std::clamp(f, 0.0, 1.0);
    constexpr double mb = 1048576.0;
    const QString text = QStringLiteral("Downloading update: %1 MB / %2 MB (%3%)")
                             .arg(QString::number(double(received) / mb, 'f', 1),
                                  QString::number(double(expectedTotal) / mb, 'f', 1),
                                  QString::number(std::llround(f * 100.0)));
    // Maps the download onto the 0.12 to 0.77 band of the whole update.
    return {0.12 + 0.65 * f, text};
}

QString InAppUpdaterService::displayedError(QString text)
{
    // Only the first occurrence is removed; 11 is the length of "Exception: ". "Exception: Disk
    // full" becomes "Disk full".
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// --- seams --------------------------------------------------------------------------------

void InAppUpdaterService::setInstaller(std::shared_ptr<UpdateInstaller> installer)
{
    g_installer = std::move(installer);
}

std::shared_ptr<UpdateInstaller> InAppUpdaterService::installer()
{
    // Created on first use with the platform's installer, unless setInstaller set one before.
    if (!g_installer)
        g_installer = createPlatformUpdateInstaller();
    return g_installer;
}

void InAppUpdaterService::setProcessHooksForTesting(ProcessHooks hooks) { g_hooks = std::move(hooks); }

} // namespace dovrin
