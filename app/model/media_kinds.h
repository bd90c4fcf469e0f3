#pragma once
// Which files the viewer treats as pictures, videos, audio, archives and documents. The
// message list picks bubbles by these sets and the media library fills its tabs by them,
// so both agree on what a file is.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace dovrin::model {

enum class MediaKind : unsigned char { Image, Video, Audio, Archive, Pdf, Document };

// The text after the last "." of the name, lower-cased; the whole lower-cased name when
// it has no ".".
QString fileExtension(QStringView fileName);

// Whether a lower-case extension (as fileExtension gives it) belongs to the kind.
bool isKind(MediaKind kind, QStringView lowerExtension);

// Whether the name's extension belongs to the kind.
bool fileIsKind(MediaKind kind, QStringView fileName);

// The lower-case extensions of a kind, in a fixed order.
const QStringList& extensions(MediaKind kind);

} // namespace dovrin::model
