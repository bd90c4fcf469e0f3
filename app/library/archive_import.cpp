/*
 * Runs an archive import as a chain of coroutines on the calling thread, handing each blocking
 * step (claiming a chat folder, unpacking, releasing or finishing it) to a QtConcurrent worker and
 * awaiting it. _pickAndImportZip and _importArchive only bind ChatLibrary-backed ImportRules and
 * pass on to the ...With forms. Those forms pick, accept, claim, extract, validate, name, record
 * and rename, in that order. Extraction progress goes from the worker into a mutex-guarded relay
 * that a 16 ms timer drains into ImportProgress. Each alerted failure after the claim releases the
 * staging folder before the outcome returns, and only a recorded chat is moved to its final path.
 */
#include "library/archive_import.h"

#include "framework/app_engine.h"
#include "framework/log.h"
#include "library/library_staging.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <sys/stat.h>

namespace dovrin::library {

// Awaitables are bound to a name before co_await (see framework/awaited.h on g++ 12).

std::optional<double> ImportProgress::barValue(double percent)
{
    // Written as !(percent > 0) so NaN, zero and negatives all give none; 42 gives 0.42, and 150
    // gives 1.5, which is clamped to 1.0.
    if (!(percent > 0))
        return std::nullopt;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

QString ImportProgress::percentText(double percent)
{
    if (!(percent > 0))
        return {};
    // _roundPercent rounds halves up, so 42.5 shows "43%", while 0.4 passes the guard and shows
    // "0%".
    return QString::number(_roundPercent(percent)) + QLatin1Char('%');
}

// Takes and ignores a name so it matches EntryStatusText and can be passed wherever
// _entryStatusText is.
QString _percentStatusText(const QString&, double percent)
{
    return QStringLiteral("Extracting\u2026 ") + QString::number(_roundPercent(percent)) + QLatin1Char('%');
}

QString _entryStatusText(const QString& entryName, double percent)
{
    // An entry without a name falls back to the percent-only text rather than showing an empty
    // name.
    if (entryName.isEmpty())
        return _percentStatusText(entryName, percent);
    return QStringLiteral("Extracting ") + _shortName(entryName) + QStringLiteral(" \u2022 ")
           + QString::number(_roundPercent(percent)) + QLatin1Char('%');
}

namespace {

// The newest entry the extracting worker reported. The worker only records it; the UI
// thread picks it up once a frame, so a fast archive costs the worker no cross-thread
// wake-ups and the views no redraws they could not show.
struct ProgressRelay {
    std::mutex mutex;
    // Set by record() and cleared by deliver(), so a tick with no new report leaves the views
    // untouched.
    bool fresh = false;
    QString name;
    double percent = 0;

    // Worker thread.
    void record(const platform::ZipEntryInfo& entry)
    {
        std::lock_guard lock(mutex);
        name = entry.name;
        percent = entry.exactPercent;
        fresh = true;
    }

    // UI thread: shows the last report, if it is new.
    void deliver(ImportProgress* target, EntryStatusText statusText)
    {
        // Copies under the lock and sets the observables only after releasing it, so observers
        // reacting to set() never hold up the worker's record(). Reports recorded between two
        // ticks overwrite each other, and only the newest is shown.
        QString entryName;
        double entryPercent = 0;
        {
            std::lock_guard lock(mutex);
            if (!fresh)
                return;
            fresh = false;
            entryName = name;
            entryPercent = percent;
        }
        // The report is consumed even when the progress owner is gone, so it is not delivered
        // again later.
        if (!target)
            return;
        target->progress.set(entryPercent);
        target->status.set(statusText(entryName, entryPercent));
    }
};

} // namespace

// Outer none means no dialog plug-in, a throwing dialog or a callback dropped unanswered; an inner
// none is the path the callback itself gave as none, a cancel.
QCoro::Task<std::optional<std::optional<QString>>> _pickZipFile()
{
    auto* dialogs = AppEngine::plugin<platform::FileDialogs>();
    if (!dialogs)
        co_return std::nullopt;
    // The answer travels beside a void future: a dialog dropped without answering cancels
    // the future, and a canceled future has no result to hand out.
    struct Answer {
        bool given = false;
        std::optional<QString> path;
    };
    auto answer = std::make_shared<Answer>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> answered = promise->future();
    promise->start();
    try {
        // Only the callback holds the promise, so dropping it unanswered ends the wait.
        auto done = [promise = std::move(promise), answer](std::optional<QString> path) {
            // std::exchange lets only the first call count; a repeated callback neither overwrites
            // the path nor finishes the promise twice.
            if (std::exchange(answer->given, true))
                return;
            answer->path = std::move(path);
            promise->finish();
        };
        dialogs->openFile(QString(), {QStringLiteral("zip")}, std::move(done));
    } catch (const std::exception& e) {
        qCInfo(lcLibrary).noquote() << "the file dialog failed:" << QString::fromUtf8(e.what());
        co_return std::nullopt;
    } catch (...) {
        qCInfo(lcLibrary) << "the file dialog failed";
        co_return std::nullopt;
    }
    // Resumes either on finish() or when the promise's destruction cancels the future; the given
    // flag tells the two apart.
    co_await answered;
    if (!answer->given)
        co_return std::nullopt;
    co_return std::optional<std::optional<QString>>(answer->path);
}

namespace {

// Runs the blocking release on a worker and completes once it is done, so the caller's outcome
// comes after the folder's removal.
QCoro::Task<> releaseClaim(QString stagingPath)
{
    auto future = QtConcurrent::run([stagingPath] { releaseClaimBlocking(stagingPath); });
    co_await future;
}

ImportOutcome alerted(ImportAlert::Kind kind, AlertText text, bool dialogShown)
{
    ImportOutcome out;
    out.kind = ImportOutcome::Kind::Alerted;
    out.alert = ImportAlert{kind, std::move(text)};
    out.progressDialogShown = dialogShown;
    return out;
}

} // namespace

QCoro::Task<platform::ZipResult> _extractArchive(QString zipPath, QString destination,
                                                 QPointer<ImportProgress> progress, EntryStatusText statusText)
{
    auto* extractor = AppEngine::plugin<platform::ZipExtractor>();
    // A plain failure with no refusal, so extractionFailedMessage gives it the generic extraction
    // text.
    if (!extractor)
        co_return platform::ZipResult{false, QStringLiteral("No ZIP extractor is registered."), 0};

    // Shared by the worker lambda and the timer slot, so it lives as long as either of them.
    auto relay = std::make_shared<ProgressRelay>();
    // Lives in the coroutine frame across the co_await and fires on this coroutine's thread; the
    // connection's context is the timer itself, so the connection ends with it.
    QTimer frame;
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, &frame, [relay, progress, statusText] {
        relay->deliver(progress.data(), statusText);
    });
    frame.start();

    auto future = QtConcurrent::run([extractor, zipPath, destination, relay] {
        // A chat is its owner's alone: the extractor writes it so, folders it only implies
        // among them, so nothing goes over the tree again.
        platform::ZipLimits limits;
        limits.ownerOnly = true;
        const auto onEntry = [relay](const platform::ZipEntryInfo& entry) {
            relay->record(entry);
            return true;
        };
        // The extractor calls onEntry on this worker thread, and onEntry only records the entry
        // into the relay.
        platform::ZipResult result = extractor->extract(zipPath, destination, onEntry, limits);
        ::chmod(QFile::encodeName(destination).constData(), 0700);
        return result;
    });
    platform::ZipResult result = co_await future;
    // The timer stops first, then one last deliver shows any report that came after the final
    // tick, such as the only entry of an archive unpacked in under 16 ms.
    frame.stop();
    relay->deliver(progress.data(), statusText);
    co_return result;
}

QString extractionFailedMessage(const platform::ZipResult& result)
{
    // Only the two size refusals get their own texts; none means the extractor failed for some
    // other reason and falls through to the generic message.
    switch (result.refusal) {
    case platform::ZipRefusal::overLimits:
        return QString::fromUtf16(kTooLargeForLibraryMessage);
    case platform::ZipRefusal::overFreeSpace:
        return QString::fromUtf16(kTooLargeForFreeSpaceMessage);
    case platform::ZipRefusal::none:
        break;
    }
    return QString::fromUtf16(kExtractionFailedMessage);
}

QString ImportOutcome::noticeText() const { return QStringLiteral("Imported \"") + title + QLatin1Char('"'); }

namespace {

QCoro::Task<std::optional<QString>> appendToLibrary(std::shared_ptr<ChatLibrary> library, ChatMapEntry entry)
{
    auto append = library->appendEntryAndWrite(std::move(entry));
    // A true from the write means recorded (none); false becomes the extraction-failed text, which
    // ends the run in an Error alert and removes the folder.
    if (co_await std::move(append))
        co_return std::nullopt;
    co_return QString::fromUtf16(kExtractionFailedMessage);
}

ImportRules libraryRules(std::shared_ptr<ChatLibrary> library)
{
    ImportRules rules;
    // The lambda holds the shared_ptr, which keeps the library alive as long as these rules or
    // copies of them exist.
    rules.record = [library](ChatMapEntry entry) { return appendToLibrary(library, std::move(entry)); };
    return rules;
}

} // namespace

QCoro::Task<ImportOutcome> _pickAndImportZip(std::shared_ptr<ChatLibrary> library, QPointer<ImportProgress> progress,
                                             ImportHost host)
{
    auto run = _pickAndImportZipWith(std::move(progress), std::move(host), libraryRules(std::move(library)));
    co_return co_await std::move(run);
}

QCoro::Task<ImportOutcome> _pickAndImportZipWith(QPointer<ImportProgress> progress, ImportHost host, ImportRules rules)
{
    auto pick = _pickZipFile();
    const auto picked = co_await std::move(pick);
    // A front end gone while its dialog was open takes nothing from it.
    if (host.isShown && !host.isShown())
        co_return ImportOutcome();
    // Outer none: the dialog failed before any progress dialog opened, so progressDialogShown
    // stays false.
    if (!picked)
        co_return alerted(ImportAlert::Kind::Error, errorAlert(QString::fromUtf16(kFileSelectionFailedMessage)), false);
    // Inner none: the user cancelled, and no alert is raised.
    if (!*picked) {
        ImportOutcome out;
        out.kind = ImportOutcome::Kind::Cancelled;
        co_return out;
    }
    const QString path = **picked;
    const QString fileName = QFileInfo(path).fileName();
    auto import = _importArchiveWith(path, fileName, std::move(progress), std::move(host), std::move(rules));
    ImportOutcome out = co_await std::move(import);
    // Set after the import, so every outcome for a picked file carries its name, whether it was
    // alerted or imported.
    out.fileName = fileName;
    co_return out;
}

QCoro::Task<ImportOutcome> _importArchive(std::shared_ptr<ChatLibrary> library, QString filePath, QString fileName,
                                          QPointer<ImportProgress> progress, ImportHost host)
{
    ImportRules rules = libraryRules(std::move(library));
    auto import = _importArchiveWith(std::move(filePath), std::move(fileName), std::move(progress), std::move(host),
                                     std::move(rules));
    co_return co_await std::move(import);
}

QCoro::Task<ImportOutcome> _importArchiveWith(QString filePath, QString fileName, QPointer<ImportProgress> progress,
                                              ImportHost host, ImportRules rules)
{
    ImportOutcome out;
    auto accept = _acceptsArchive(filePath, fileName);
    // Refused before anything touches the library; the rules supply the alert, which by default is
    // titled by the extension.
    if (!co_await std::move(accept)) {
        qCInfo(lcLibrary).noquote() << "import refused: not a ZIP archive:" << filePath;
        co_return alerted(ImportAlert::Kind::NotZip, rules.notZipAlert(fileName), false);
    }

    auto* paths = AppEngine::plugin<platform::PathProvider>();
    const QString documents = paths ? paths->documentsDirectory() : QString();
    // Without a documents folder the run ends as Stopped, with no alert and no folder claimed.
    if (documents.isEmpty()) {
        qCInfo(lcLibrary) << "import skipped: no documents folder is known";
        co_return out;
    }
    const std::int64_t millis = QDateTime::currentMSecsSinceEpoch();
    const QString chatsDir = documents + QLatin1Char('/') + QLatin1String(kChatsFolderName);
    // The claim touches the disk, so it runs on a worker with the chats path and the current
    // millisecond time.
    auto claiming = QtConcurrent::run([chatsDir, millis] { return claimChatFolderBlocking(chatsDir, millis); });
    const std::optional<ClaimedFolder> claimed = co_await claiming;
    if (!claimed)
        co_return alerted(ImportAlert::Kind::Error, errorAlert(QString::fromUtf16(kLibraryNotWritableMessage)), false);
    // Unpacked, checked and named under its staging name; the final name comes last.
    const QString chatFolder = claimed->stagingPath;
    const QString folderName = claimed->name;
    // Set now, so even a run that stops at the isShown check below reports the folder it claimed.
    out.folder = folderName;

    if (progress) {
        progress->progress.set(0);
        progress->status.set(QString::fromUtf16(kExtractingChatStatus));
    }
    if (host.isShown && !host.isShown()) {
        // The empty folder stays, out of every list; the next load tidies it away.
        abandonClaim(chatFolder);
        // Stopped, with out.folder set and the progress dialog never opened.
        co_return out;
    }
    if (host.showProgressDialog)
        host.showProgressDialog();
    // Set whether or not the host supplied showProgressDialog.
    out.progressDialogShown = true;

    // Every failure from here on reports the progress dialog as shown, so the home closes it.
    const auto fail = [&](const QString& message) {
        return alerted(ImportAlert::Kind::Error, errorAlert(message), true);
    };

    auto extraction = _extractArchive(filePath, chatFolder, progress, &_entryStatusText);
    const platform::ZipResult extracted = co_await std::move(extraction);
    // The staging folder is released, and the release awaited, before the alert returns; a size
    // refusal picks its own message.
    if (!extracted.ok) {
        qCInfo(lcLibrary).noquote() << "import failed: cannot extract" << filePath << ":" << extracted.error;
        auto removal = releaseClaim(chatFolder);
        co_await std::move(removal);
        co_return fail(extractionFailedMessage(extracted));
    }

    if (progress)
        progress->status.set(QString::fromUtf16(kValidatingChatStatus));
    auto validation = _validateExtractedContent(chatFolder);
    // A folder without a direct .txt child holds no chat log, and it is released in the same way.
    if (!co_await std::move(validation)) {
        qCInfo(lcLibrary).noquote() << "import failed:" << filePath << "holds no chat log";
        auto removal = releaseClaim(chatFolder);
        co_await std::move(removal);
        co_return fail(QString::fromUtf16(kNoChatDataMessage));
    }

    auto naming = _extractStringsFromFile(chatFolder);
    const QString names = co_await std::move(naming);
    // With titleFromArchiveName, a log without senders takes the archive's file name minus one
    // trailing .zip; without it, an empty title passes through unchanged.
    const QString title = rules.titleFromArchiveName ? _chatTitle(names, fileName) : names;
    // The C locale keeps the digits and separators of the stored date and time the same whatever
    // the user's locale is.
    const QLocale c = QLocale::c();
    const QString date = c.toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd"));
    const QString time = c.toString(QDateTime::currentDateTime(), QStringLiteral("HH:mm:ss"));
    // Preset to a refusal, so rules without a record callback end every run in the Error alert and
    // remove the folder.
    std::optional<QString> refusal = QString::fromUtf16(kExtractionFailedMessage);
    if (rules.record) {
        auto record = rules.record(ChatMapEntry{title, folderName, date, time});
        refusal = co_await std::move(record);
    }
    // A refused record removes the folder, and its message becomes the alert text.
    if (refusal) {
        qCInfo(lcLibrary).noquote() << "import failed: the chat could not be recorded:" << *refusal;
        auto removal = releaseClaim(chatFolder);
        co_await std::move(removal);
        co_return alerted(ImportAlert::Kind::Error, errorAlert(*refusal), true);
    }
    // The entry is written, so the chat is in the library: should this rename fail, the
    // next load finds the staging folder the index names and finishes it.
    const QString finalPath = claimed->finalPath;
    // Awaited so that Imported is reported only after the rename has been attempted on the worker.
    auto finishing = QtConcurrent::run([chatFolder, finalPath] { return finishImportBlocking(chatFolder, finalPath); });
    co_await finishing;

    // Only this path reports Imported, and folder holds the claimed name, not the staging path.
    out.kind = ImportOutcome::Kind::Imported;
    out.title = title;
    out.folder = folderName;
    co_return out;
}

} // namespace dovrin::library
