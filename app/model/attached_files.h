#pragma once
// Finding the chat folder's media file that a message refers to: by the export's
// "<attached: name>" marker, else by a bare file name in the text. The lookups are hashed,
// since a chat may refer to thousands of files.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace dovrin::model {

// The trimmed name of the first <attached:\s*([^>]+)> in the text (marker in any case).
std::optional<QStringView> _attachmentMarker(QStringView text);

// Every match of ([^\s<>:"/\\|?*]+\.[A-Za-z0-9]{2,4}) in the text, left to right,
// with the leftmost-longest choice of that pattern.
QList<QStringView> _fileNameCandidates(QStringView text);

// The chat folder's media file names, as the loader listed them.
class ExtractedFiles {
public:
    ExtractedFiles() = default;
    explicit ExtractedFiles(QStringList names);

    const QStringList& names() const { return names_; }
    bool isEmpty() const { return names_.isEmpty(); }

    // Index of the file of that exact name, else of the first whose lower-case form equals
    // the name's; nothing when neither exists.
    std::optional<int> _matchExtractedFile(QStringView name) const;

    // Index of the file that the message refers to: the marker's name when it names a
    // file, else the first bare name of a media extension that does. Document names other
    // than PDF are not looked for in the bare text.
    std::optional<int> _findAttachedFile(QStringView messageText) const;

private:
    QStringList names_;
    QHash<QString, int> exact_;
    QHash<QString, int> folded_;
};

} // namespace dovrin::model
