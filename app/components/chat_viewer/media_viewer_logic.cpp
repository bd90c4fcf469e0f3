/*
 * Shared logic behind the image, video and PDF viewers: a table of fixed texts per viewer kind,
 * helpers for a file's name and title, and the save flow. Saving is a coroutine chain.
 * saveCopyAndReport awaits _saveCopy, which awaits askForDestination to turn the callback-based
 * save dialog into a future. It then awaits copyReplacing on a thread pool. A shared DialogAnswer
 * carries the dialog's reply across the callback and the await. The viewer is checked only after
 * the chain resumes, because it may have closed while the dialog was open.
 */
#include "components/chat_viewer/media_viewer_logic.h"

#include "framework/app_engine.h"
#include "utils/ad_helper.h"
#include "utils/url_opener.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace dovrin::media_viewer {
namespace {

const ViewerTexts kImage{
    "Dismiss image viewer", "Image Viewer", "Preview", "Open in macOS Preview", "Save image to disk",
    "Share image", "Save Image As", "Saved image to ", QSize(940, 700)};
const ViewerTexts kVideo{
    "Dismiss video player", "Video Player", "QuickTime", "Open in QuickTime Player", "Save video to disk",
    "Share video", "Save Video As", "Saved video to ", QSize(920, 680)};
const ViewerTexts kPdf{
    "Dismiss PDF viewer", "PDF Document", "Preview", "Open in macOS Preview", "Save PDF to disk",
    "Share PDF", "Save PDF As", "Saved PDF to ", QSize(520, 0)};

// Filled in by the dialog callback; answered tells "replied with no path" (a cancel) apart from
// "never replied".
struct DialogAnswer {
    bool answered = false;
    std::optional<QString> path;
};

// The save dialog answers through a callback; this turns it into something to await.
// The future ends without an answer when the dialog drops its callback unanswered.
QFuture<void> askForDestination(platform::FileDialogs& dialogs, const QString& title, const QString& name,
                                std::shared_ptr<DialogAnswer> answer)
{
    // The promise is shared with the callback so it outlives this function; start() keeps the
    // future running until the callback finishes it.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    dialogs.saveFile(title, name, [promise, answer](std::optional<QString> path) {
        // Only the first reply counts, so a second call from the dialog cannot finish the promise
        // twice.
        if (answer->answered)
            return;
        answer->answered = true;
        answer->path = std::move(path);
        promise->finish();
    });
    return future;
}

} // namespace

const ViewerTexts& viewerTexts(ViewerKind kind)
{
    switch (kind) {
    case ViewerKind::Image: return kImage;
    case ViewerKind::Video: return kVideo;
    case ViewerKind::Pdf: return kPdf;
    }
    // Reached only for a value outside the three enumerators, which then gets the image texts.
    return kImage;
}

QString _displayName(const QString& filePath)
{
    // Example: "chats/a/photo.jpg" gives "photo.jpg", "photo.jpg" has no slash and comes back
    // whole, and "chats/" gives "".
    const auto slash = filePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? filePath : filePath.mid(slash + 1);
}

QString headerTitle(ViewerKind kind, const QString& filePath)
{
    const QString name = _displayName(filePath);
    return name.isEmpty() ? QString::fromUtf8(viewerTexts(kind).fallbackTitle) : name;
}

bool _openInDefaultApplication(const QString& filePath)
{
    return openWithUrlOpener(QUrl::fromLocalFile(filePath));
}

QString openFailedText(const QString& filePath)
{
    const QString name = _displayName(filePath);
    // Example: "docs/" has an empty name, so the text is the prefix followed by "docs/".
    return QString::fromUtf8(kOpenFailedPrefix) + (name.isEmpty() ? filePath : name);
}

CopyResult copyReplacing(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("Cannot read %1: %2").arg(source, in.errorString())};
    // The destination may be the file itself, under its own path, another of its names or
    // a link to it: it then holds the copy already, and writing it could empty it first
    // (the direct-write fallback truncates before anything is read).
    struct stat from {};
    struct stat to {};
    // Two paths name the same file exactly when both device and inode match, whatever the name or
    // link used. stat follows symlinks. When stat of the destination fails, for instance because
    // it does not exist yet, the copy goes ahead.
    if (::fstat(in.handle(), &from) == 0 && ::stat(QFile::encodeName(destination).constData(), &to) == 0
        && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        return {true, {}};
    QSaveFile out(destination);
    // A sandboxed app may write the chosen file but not create others beside it.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString())};
    // The file is copied in 1 MiB chunks through one reused buffer, so memory use stays bounded
    // whatever its size.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            // cancelWriting discards what was written, so a failed read leaves an existing
            // destination untouched.
            out.cancelWriting();
            return {false, QStringLiteral("Cannot read %1: %2").arg(source, in.errorString())};
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            // The message is taken before cancelWriting, so the reported error is the one from the
            // write.
            const QString error = out.errorString();
            out.cancelWriting();
            return {false, QStringLiteral("Cannot write %1: %2").arg(destination, error)};
        }
    }
    // commit moves the finished copy into place; until then an existing destination is unchanged.
    if (!out.commit())
        return {false, QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString())};
    return {true, {}};
}

QCoro::Task<SaveOutcome> _saveCopy(ViewerKind kind, QString filePath)
{
    SaveOutcome outcome;
    auto* dialogs = AppEngine::plugin<platform::FileDialogs>();
    // With no file-dialog plugin registered there is nothing to ask, so the save fails at once and
    // the caller falls back to sharing.
    if (!dialogs) {
        outcome.kind = SaveOutcome::Kind::Failed;
        outcome.error = QStringLiteral("No save dialog is available.");
        co_return outcome;
    }
    auto answer = std::make_shared<DialogAnswer>();
    co_await askForDestination(*dialogs, QString::fromUtf8(viewerTexts(kind).saveDialogTitle),
                               _displayName(filePath), answer);
    if (!answer->answered) {
        outcome.kind = SaveOutcome::Kind::Failed;
        outcome.error = QStringLiteral("The save dialog did not answer.");
        co_return outcome;
    }
    // Both a missing path and an empty one count as a cancel; outcome is still Cancelled from its
    // default.
    if (!answer->path || answer->path->isEmpty())
        co_return outcome;  // cancelled

    const QString destination = *answer->path;
    // The copy runs on the global thread pool, so a large file does not hold up the calling thread
    // while it is copied.
    const CopyResult copied = co_await QtConcurrent::run(copyReplacing, filePath, destination);
    if (copied.ok) {
        outcome.kind = SaveOutcome::Kind::Saved;
        outcome.destination = destination;
    } else {
        outcome.kind = SaveOutcome::Kind::Failed;
        outcome.error = copied.error;
    }
    co_return outcome;
}

QCoro::Task<> saveCopyAndReport(ViewerKind kind, QString filePath, QPointer<QObject> viewer,
                                std::function<void(const QString& notice)> showSavedNotice)
{
    const SaveOutcome outcome = co_await _saveCopy(kind, filePath);
    // The viewer may have closed while the dialog or the copy was pending. Its notice callback is
    // then skipped, but a copy already made stays.
    if (!viewer)
        co_return;
    switch (outcome.kind) {
    case SaveOutcome::Kind::Cancelled:
        break;
    case SaveOutcome::Kind::Saved:
        if (showSavedNotice)
            showSavedNotice(QString::fromUtf8(viewerTexts(kind).savedNoticePrefix) + outcome.destination);
        break;
    case SaveOutcome::Kind::Failed:
        // A failed dialog or copy still offers the file through the share path, so the user can
        // get it out another way.
        AdHelper::showDownloadAdAndShare(filePath);
        break;
    }
}

} // namespace dovrin::media_viewer
