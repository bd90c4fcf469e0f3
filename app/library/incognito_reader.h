#pragma once
// Reading one archive incognito: pick, accept, clear <documents>/incognito, unpack,
// check, and the wipes. Every incognito screen drives one reader and shows what its run
// reports in its own words, e.g.
//
//   StillShown shown(this);
//   auto run = reader_->pickAndOpen(import_, [shown] { return bool(shown); });
//   const library::IncognitoOutcome out = co_await std::move(run);
//   if (out.end == End::overtaken || out.end == End::gone) co_return;  // touch nothing
//   ...                                                                 // its view, its alert
//
// A wipe, a newer run, the owner closing or going may each come while a run waits; the
// run looks after every wait and, when it no longer stands, leaves nothing of what it
// wrote and shows nothing. No widgets.

#include "library/archive_import.h"

#include "platform/plugins.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace dovrin::library {

inline constexpr const char16_t* kExtractingAndLoadingStatus = u"Extracting and loading chat...";

struct IncognitoOutcome {
    // A constructor keeps it from being an aggregate: see framework/awaited.h on g++ 12.
    IncognitoOutcome() {}

    enum class End {
        cancelled,         // the user closed the file dialog
        dialogFailed,      // the file dialog failed
        refused,           // neither a ".zip" name nor the signature: `fileName`
        noFolder,          // no documents folder
        notPrepared,       // the folder could not be cleared for the archive
        extractionFailed,  // `extraction` says why; the folder is gone
        noChatData,        // no chat log among the archive's top entries; the folder is gone
        failed,            // anything else that went wrong
        opened,            // the chat is in `folder`
        // The run no longer stands; nothing of it is left on disk.
        overtaken,  // a newer run took the folder, the progress and what is shown
        wiped,      // a wipe came while it ran; see `removed`
        gone,       // the owner closed or went
    };
    End end = End::failed;
    QString fileName;
    QString folder;
    platform::ZipResult extraction;
    // The run cleared the folder: a chat opened from it before is no longer there.
    bool tookFolder = false;
    // wiped: the run wiped the folder once more and nothing is left at the path.
    bool removed = false;
};

class IncognitoReader : public std::enable_shared_from_this<IncognitoReader> {
    struct Private {};

public:
    static std::shared_ptr<IncognitoReader> create();
    explicit IncognitoReader(Private);

    // The run from the file dialog on. `stillOpen` says whether the owner still takes
    // what the run reports; once it says false, or after close(), the run ends as gone.
    // The progress, while it exists, gets 0 and kExtractingAndLoadingStatus once a file
    // is picked, the extraction's percentages, then kValidatingChatStatus.
    QCoro::Task<IncognitoOutcome> pickAndOpen(QPointer<ImportProgress> progress, std::function<bool()> stillOpen);

    // Deletes the folder with everything in it; a run still going ends as wiped. True
    // when a folder was looked up and nothing is left at its path.
    QCoro::Task<bool> wipe();

    // The owner is leaving: a run still going ends as gone.
    void close();
    bool isClosed() const { return closed_; }

    // The owner's end: close(), and the folder as last looked up is wiped without asking
    // the plug-ins, which may already be gone by then. Not awaited; a quit waits for it
    // (incognito_folder.h).
    void end();

private:
    // Every extraction and every wipe takes the next number, so a run can tell that a
    // wipe or a newer run came after it.
    quint64 generation_ = 0;
    quint64 runGeneration_ = 0;
    bool closed_ = false;
    // <documents>/incognito as last looked up, from the reader's start on.
    QString folder_;
};

} // namespace dovrin::library
