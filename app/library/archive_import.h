#pragma once
// Bringing an archive into the library: pick, accept, unpack into a new chat folder,
// check, name, append to the index. No widgets: the home window shows the progress
// dialog, the alerts and the notice from what these steps report, e.g.
//
//   QPointer<MacOSHome> self(this);
//   const auto out = co_await library::_pickAndImportZip(
//       _library, _importFeedback, {[self] { return !self.isNull(); }, [this] { openProgressDialog(); }});
//   if (!self) co_return;                       // the chat is in the library all the same
//   if (out.progressDialogShown) closeProgressDialog();
//   if (out.alert) showAlert(*out.alert);        // NotZip: orange title by extension; Error
//   if (out.kind == library::ImportOutcome::Kind::Imported) {
//       _library->openChat(out.folder);          // with the switch to the chats workspace
//       _library->_calculateStorageSizes();      // not awaited
//       showNotice(out.noticeText());
//   }

#include "framework/observable.h"
#include "library/archive_checks.h"
#include "library/chat_library.h"

#include "platform/plugins.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace dovrin::library {

inline constexpr const char16_t* kPleaseWaitStatus = u"Please wait...";
inline constexpr const char16_t* kExtractingChatStatus = u"Extracting chat\u2026";
inline constexpr const char16_t* kValidatingChatStatus = u"Validating chat\u2026";

// The two values the progress views watch while an archive is unpacked, shared by the
// library import and the incognito reader. A QObject so a running extraction notices
// when its owner is gone and stops reporting.
class ImportProgress final : public QObject {
public:
    explicit ImportProgress(QObject* parent = nullptr) : QObject(parent) {}

    Observable<double> progress{0.0};  // percent, 0 to 100
    Observable<QString> status{QString::fromUtf16(kPleaseWaitStatus)};

    // What a bar shows for a percentage: over 100, clamped to 0..1; none (a running bar
    // without a value) at 0.
    static std::optional<double> barValue(double percent);
    // "42%" under the bar, "" at 0.
    static QString percentText(double percent);
};

// "Extracting IMG-0001.jpg • 42%", or "Extracting… 42%" for an entry without a name.
QString _entryStatusText(const QString& entryName, double percent);
// "Extracting… 42%": the entry's name left out.
QString _percentStatusText(const QString& entryName, double percent);

using EntryStatusText = QString (*)(const QString& entryName, double percent);

// Unpacks an archive into a folder through the ZIP plug-in on a worker thread. The
// newest entry's percentage and status text reach progress on the UI thread once a
// frame (16 ms), in entry order, and the last entry's when the extractor is done. Fails
// when no extractor is registered.
QCoro::Task<platform::ZipResult> _extractArchive(QString zipPath, QString destination,
                                                 QPointer<ImportProgress> progress, EntryStatusText statusText);

// What the user reads when an extraction did not succeed: our refusal of an archive that
// would expand too far, or the extraction text for any other failure.
QString extractionFailedMessage(const platform::ZipResult& result);

struct ImportAlert {
    enum class Kind {
        NotZip,  // _showUserFriendlyError: orange title by extension
        Error,   // _showErrorDialog: "Error"
    };
    Kind kind = Kind::Error;
    AlertText text;
};

struct ImportOutcome {
    enum class Kind {
        Cancelled,  // the user closed the file dialog
        Stopped,    // ended quietly: no library folder, or the home went away before the dialog
        Alerted,    // ended in `alert`
        Imported,   // `title` is in the library under `folder`
    };
    Kind kind = Kind::Stopped;
    std::optional<ImportAlert> alert;
    // The home's progress dialog was opened for this run; the home closes it once.
    bool progressDialogShown = false;
    QString title;
    // The chat folder's name, once the run has made it.
    QString folder;
    // The picked file's name, for a run from the file dialog that got one.
    QString fileName;

    // "Imported \"<title>\"", the notice after a successful import.
    QString noticeText() const;
};

// What the importer needs from the home window while it runs.
struct ImportHost {
    std::function<bool()> isShown;            // the home window is still shown
    std::function<void()> showProgressDialog;  // opens the modal progress dialog, not awaited
};

// The file dialog for one ".zip" file: the picked path; an inner none when the user
// cancelled, none when the dialog failed.
QCoro::Task<std::optional<std::optional<QString>>> _pickZipFile();

// Where a front end's import differs from the home window's, which names a chat whose
// log holds no sender after its archive, titles the not-a-ZIP alert by the extension
// alone and appends the chat to its ChatLibrary.
struct ImportRules {
    // A constructor keeps it from being an aggregate: see framework/awaited.h on g++ 12.
    ImportRules() {}

    // With false, a log without senders leaves the title empty.
    bool titleFromArchiveName = true;
    AlertText (*notZipAlert)(const QString& fileName) = &userFriendlyErrorAlert;
    // Records the new chat: none when it is recorded, else the message of the "Error"
    // alert that ends the run, which then removes the chat folder.
    std::function<QCoro::Task<std::optional<QString>>(ChatMapEntry entry)> record;
};

// The whole import, from the file dialog on: Stopped when the front end is no longer
// shown once the dialog answers, an "Error" alert when the dialog failed.
QCoro::Task<ImportOutcome> _pickAndImportZip(std::shared_ptr<ChatLibrary> library, QPointer<ImportProgress> progress,
                                             ImportHost host);

// The import of a picked file (path and the file name the dialog gave).
QCoro::Task<ImportOutcome> _importArchive(std::shared_ptr<ChatLibrary> library, QString filePath, QString fileName,
                                          QPointer<ImportProgress> progress, ImportHost host);

// The same import, from the accept rule on, by other rules.
QCoro::Task<ImportOutcome> _importArchiveWith(QString filePath, QString fileName, QPointer<ImportProgress> progress,
                                              ImportHost host, ImportRules rules);

// The whole import by other rules.
QCoro::Task<ImportOutcome> _pickAndImportZipWith(QPointer<ImportProgress> progress, ImportHost host,
                                                 ImportRules rules);

} // namespace dovrin::library
