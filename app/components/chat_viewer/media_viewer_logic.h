#pragma once
// What the image, video and PDF viewers share apart from their widgets: each viewer's
// fixed texts, the display name and title of a file, opening it in its default
// application, and saving a copy where the user chooses.

#include <QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class QObject;

namespace dovrin::media_viewer {

enum class ViewerKind { Image, Video, Pdf };

struct ViewerTexts {
    const char* barrierLabel;
    const char* fallbackTitle;
    const char* openPillLabel;
    const char* openPillTooltip;
    const char* saveTooltip;
    const char* shareTooltip;
    const char* saveDialogTitle;
    const char* savedNoticePrefix;  // followed by the destination
    QSize cardLimit;                // a height of 0: the card is as tall as its content
};
const ViewerTexts& viewerTexts(ViewerKind kind);

inline constexpr const char* kSaveLabel = "Save";
inline constexpr const char* kShareLabel = "Share";
inline constexpr const char* kCloseTooltip = "Close (Esc)";
inline constexpr int kTransitionMs = 200;
inline constexpr double kBarrierOpacity = 0.28;
// The card keeps this far from the window's edges.
inline constexpr QMargins kCardMargins{48, 44, 48, 36};

// The text after the last "/" of the path; the whole path when it holds none, and empty
// when the path ends in "/".
QString _displayName(const QString& filePath);

// The display name, or the viewer's fallback title when the name is empty.
QString headerTitle(ViewerKind kind, const QString& filePath);

// Hands a file URL of the path to the URL opener in its default mode; false when no
// application took it (none handles the file, or it is gone).
bool _openInDefaultApplication(const QString& filePath);

// What the viewer's error notice says when the file could not be handed to an
// application: the prefix and the display name (the path when the name is empty).
inline constexpr const char* kOpenFailedPrefix = "Cannot open file: ";
QString openFailedText(const QString& filePath);

struct CopyResult {
    bool ok = false;
    QString error;  // set when !ok
};
// Copies source to destination, replacing a file that is there, through a temporary
// file and a rename so that a failed copy leaves an existing destination as it was.
// A destination that is the source itself (the same file by any name) is left alone.
// Blocking: run it off the UI thread.
CopyResult copyReplacing(const QString& source, const QString& destination);

struct SaveOutcome {
    enum class Kind { Cancelled, Saved, Failed };
    Kind kind = Kind::Cancelled;
    QString destination;  // when Saved
    QString error;        // when Failed
};
// Asks for a destination with the native save dialog (the viewer's title, the display
// name suggested) and copies the file there in the background.
QCoro::Task<SaveOutcome> _saveCopy(ViewerKind kind, QString filePath);

// The whole "Save" action: a saved copy ends in showSavedNotice with the viewer's text
// and the destination; a failed dialog or copy opens the share sheet with the file
// instead. Neither happens once viewer is gone: a confirmed copy is still written.
QCoro::Task<> saveCopyAndReport(ViewerKind kind, QString filePath, QPointer<QObject> viewer,
                                std::function<void(const QString& notice)> showSavedNotice);

} // namespace dovrin::media_viewer
