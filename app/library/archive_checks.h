#pragma once
// The checks every importer applies to a picked archive and to what it unpacked, the
// chat title, the label of an entry being extracted, and the texts of the alerts. The
// "Blocking" forms touch the disk on the calling thread; the others run them on a
// worker thread and never fail.

#include <QString>
#include <QStringView>

#include <QCoroTask>

#include <optional>

namespace dovrin::library {

// The file counts as an archive by its name alone.
bool _hasZipName(const QString& fileName);

// At least 4 bytes and beginning with "PK"; every failure is false.
bool _isActualZipFileBlocking(const QString& filePath);
QCoro::Task<bool> _isActualZipFile(QString filePath);

// The accept rule: a ".zip" name (any case), or else the ZIP signature.
QCoro::Task<bool> _acceptsArchive(QString filePath, QString fileName);

// A direct child that is a file whose path, lower-cased, ends in ".txt". A folder that
// cannot be listed passes: the viewer then reports what it finds.
bool _validateExtractedContentBlocking(const QString& folder);
QCoro::Task<bool> _validateExtractedContent(QString folder);

// "Second & First" from the first two distinct senders of the first ".txt" child (exact
// case), one name alone, or "" when there is none or anything fails.
QString _extractStringsFromFileBlocking(const QString& folder);
QCoro::Task<QString> _extractStringsFromFile(QString folder);

// The sender of any line shaped like a message start, ignoring its date part.
std::optional<QString> _parseSenderName(QStringView line);

// The title of an imported chat: the derived names, else the picked file name without
// one trailing ".zip" (any case).
QString _chatTitle(const QString& extractedNames, const QString& fileName);

// The base name of an archive entry, cut to 25 characters and "…" beyond 28.
QString _shortName(const QString& entryName);

// The whole-number percentage shown beside a progress bar, halves rounded up.
long long _roundPercent(double percent);

struct AlertText {
    QString title;
    QString message;
};

inline constexpr const char16_t* kErrorTitle = u"Error";
inline constexpr const char16_t* kFileSelectionFailedMessage =
    u"An unexpected error occurred while selecting the file.";
inline constexpr const char16_t* kNoChatDataMessage =
    u"The ZIP file does not contain WhatsApp chat data. Please select a valid WhatsApp chat export ZIP file.";
inline constexpr const char16_t* kExtractionFailedMessage =
    u"Failed to extract the ZIP file. The file might be corrupted or password-protected.";
// Our own refusals of an archive for what it would expand to; a damaged or unreadable
// archive keeps the extraction text above.
inline constexpr const char16_t* kTooLargeForLibraryMessage =
    u"The ZIP file would expand to more than the library can take, so it was not extracted.";
inline constexpr const char16_t* kTooLargeForFreeSpaceMessage =
    u"The ZIP file would expand to more than the free disk space, so it was not extracted.";
inline constexpr const char16_t* kNotZipMessage =
    u"Only ZIP files containing WhatsApp Chat Exports are supported.\n\n"
    u"To export from WhatsApp:\n"
    u"1. Open the chat in WhatsApp\n"
    u"2. Tap 3 dots (Android) or Contact Name (iOS) \u2192 Export chat\n"
    u"3. Choose \"Include media\" or \"Without media\"\n"
    u"4. Save the ZIP file and select it here.";

// The alert for a picked file that is not a ZIP archive, titled by its extension.
AlertText userFriendlyErrorAlert(const QString& fileName);
// The "Error" alert with a message.
AlertText errorAlert(const QString& message);

} // namespace dovrin::library
