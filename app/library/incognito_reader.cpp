/*
 * Drives one incognito read, from the file dialog to a checked chat in <documents>/incognito, and
 * the wipes of that folder. pickAndOpen awaits each step in turn. After every wait it compares the
 * closed flag and the two generation counters with the values it noted, since wipe(), end(),
 * close() or a newer run may have come meanwhile. A run claims the folder by setting
 * runGeneration_ to the next generation before clearing it. Removals and re-creations go through
 * the incognito folder helpers' worker, one after another.
 */
#include "library/incognito_reader.h"

#include "library/archive_checks.h"
#include "library/incognito_folder.h"

#include <QFileInfo>

#include <optional>

namespace dovrin::library {

// Made through make_shared, so the coroutines below can call shared_from_this() and keep the
// reader alive across their waits.
std::shared_ptr<IncognitoReader> IncognitoReader::create() { return std::make_shared<IncognitoReader>(Private{}); }

IncognitoReader::IncognitoReader(Private) : folder_(incognitoFolderPath()) {}

void IncognitoReader::close() { closed_ = true; }

void IncognitoReader::end()
{
    close();
    // The removal task is started and dropped here, not awaited; a run still waiting ends as gone,
    // since lost() checks closed_ first.
    ++generation_;
    if (!folder_.isEmpty())
        _removeIncognitoFolder(folder_);
}

QCoro::Task<bool> IncognitoReader::wipe()
{
    auto self = shared_from_this();
    // Bumped before the lookup, so a run waiting now ends as wiped even when no folder is found
    // and false is returned.
    ++generation_;
    const QString folder = incognitoFolderPath();
    if (folder.isEmpty())
        co_return false;
    folder_ = folder;
    auto removal = _removeIncognitoFolder(folder);
    co_return co_await std::move(removal);
}

QCoro::Task<IncognitoOutcome> IncognitoReader::pickAndOpen(QPointer<ImportProgress> progress,
                                                           std::function<bool()> stillOpen)
{
    using End = IncognitoOutcome::End;
    auto self = shared_from_this();

    // Where this run stands after a wait. Nothing stops a wipe or a newer run, so the
    // run looks before it reports anything.
    quint64 seen = generation_;
    quint64 seenRun = runGeneration_;
    // None while it stands.
    const auto lost = [&]() -> std::optional<End> {
        if (closed_ || !stillOpen())
            return End::gone;
        if (runGeneration_ != seenRun)
            return End::overtaken;
        if (generation_ != seen)
            return End::wiped;
        return std::nullopt;
    };

    IncognitoOutcome out;
    std::optional<End> st;
    try {
        do {
            auto pick = _pickZipFile();
            const auto picked = co_await std::move(pick);
            if ((st = lost()))
                break;
            if (!picked) {
                out.end = End::dialogFailed;
                break;
            }
            // An empty outer value means the dialog failed, and an empty inner one that it was
            // cancelled; otherwise it holds the picked path.
            if (!*picked) {
                out.end = End::cancelled;
                break;
            }
            const QString path = **picked;
            out.fileName = QFileInfo(path).fileName();
            if (progress) {
                progress->progress.set(0);
                progress->status.set(QString::fromUtf16(kExtractingAndLoadingStatus));
            }

            auto accept = _acceptsArchive(path, out.fileName);
            const bool accepted = co_await std::move(accept);
            if ((st = lost()))
                break;
            if (!accepted) {
                out.end = End::refused;
                break;
            }

            const QString folder = incognitoFolderPath();
            if (folder.isEmpty()) {
                out.end = End::noFolder;
                break;
            }
            folder_ = folder;
            out.folder = folder;
            out.tookFolder = true;
            // This is the claim. With generation_ at 4, all three become 5: an older run that
            // noted runGeneration_ 4 now sees overtaken, while this run's own marks stay current.
            seen = seenRun = runGeneration_ = ++generation_;
            auto recreate = _recreateIncognitoFolder(folder);
            const bool ready = co_await std::move(recreate);
            if ((st = lost()))
                break;
            if (!ready) {
                out.end = End::notPrepared;
                break;
            }

            auto extraction = _extractArchive(path, folder, progress, &_percentStatusText);
            out.extraction = co_await std::move(extraction);
            if ((st = lost()))
                break;
            if (!out.extraction.ok) {
                // A partly unpacked chat is still a chat on disk.
                auto removal = _removeIncognitoFolder(folder);
                co_await std::move(removal);
                if ((st = lost()))
                    break;
                out.end = End::extractionFailed;
                break;
            }

            if (progress)
                progress->status.set(QString::fromUtf16(kValidatingChatStatus));
            auto validation = _validateExtractedContent(folder);
            const bool valid = co_await std::move(validation);
            if ((st = lost()))
                break;
            if (!valid) {
                auto removal = _removeIncognitoFolder(folder);
                co_await std::move(removal);
                if ((st = lost()))
                    break;
                out.end = End::noChatData;
                break;
            }
            out.end = End::opened;
        } while (false);
    } catch (...) {
        // A run that no longer stands reports that state instead of failed; the switch below
        // overwrites out.end.
        st = lost();
        out.end = End::failed;
    }

    if (!st)
        co_return out;
    out.end = *st;
    switch (*st) {
    case End::overtaken:
        // The newer run owns the folder.
        co_return out;
    case End::gone:
        // The owner's end wiped the folder; what this run wrote since goes too.
        if (out.tookFolder) {
            auto removal = _removeIncognitoFolder(out.folder);
            co_await std::move(removal);
        }
        co_return out;
    case End::wiped:
        // What was written after the wipe is wiped as well.
        if (out.tookFolder) {
            // wipe() bumps generation_ again, but seenRun is untouched, so the checks below can
            // still tell a closing or a newer run apart.
            auto again = wipe();
            out.removed = co_await std::move(again);
        }
        // The wipe was awaited, so the owner may have gone, or a newer run started, meanwhile;
        // either one replaces wiped.
        if (closed_ || !stillOpen())
            out.end = End::gone;
        else if (runGeneration_ != seenRun)
            out.end = End::overtaken;
        co_return out;
    default:
        co_return out;
    }
}

} // namespace dovrin::library
