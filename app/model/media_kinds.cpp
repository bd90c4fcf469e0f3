/*
 * Maps each media kind to a fixed list of lower-case extensions and answers membership by scanning
 * that list. fileExtension lower-cases whatever follows the last dot, and fileIsKind chains the
 * two. The lists overlap: "pdf" belongs to both Pdf and Document.
 */
#include "model/media_kinds.h"

namespace dovrin::model {
namespace {

// Splits on single spaces. The lists hold no doubled spaces, so no empty entries appear.
QStringList words(const char* list) { return QString::fromLatin1(list).split(u' '); }

// The lists are function-local statics, built once on the first call. A value outside the enum
// falls through the switch and gets the pdf list.
const QStringList& table(MediaKind kind)
{
    static const QStringList image = words("jpg jpeg png webp gif heic heif bmp");
    static const QStringList video = words("mp4 mov avi mkv 3gp webm m4v");
    static const QStringList audio = words("mp3 wav m4a aac opus ogg amr");
    static const QStringList archive = words("zip rar 7z tar gz");
    static const QStringList pdf = words("pdf");
    static const QStringList document = words("pdf doc docx xls xlsx ppt pptx");
    switch (kind) {
    case MediaKind::Image: return image;
    case MediaKind::Video: return video;
    case MediaKind::Audio: return audio;
    case MediaKind::Archive: return archive;
    case MediaKind::Pdf: return pdf;
    case MediaKind::Document: return document;
    }
    return pdf;
}

} // namespace

QString fileExtension(QStringView fileName)
{
    const auto dot = fileName.lastIndexOf(u'.');
    // "Photo.JPG" gives "jpg", "backup.tar.gz" gives "gz", "README" gives "readme", and "notes."
    // gives an empty string.
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toString().toLower();
}

bool isKind(MediaKind kind, QStringView lowerExtension)
{
    // The sets are a handful of entries each; a scan beats hashing here.
    for (const auto& e : table(kind)) {
        if (e == lowerExtension)
            return true;
    }
    return false;
}

bool fileIsKind(MediaKind kind, QStringView fileName) { return isKind(kind, fileExtension(fileName)); }

const QStringList& extensions(MediaKind kind) { return table(kind); }

} // namespace dovrin::model
