#pragma once
// Fonts that draw every emoji in colour while the text keeps its own face.
//
// A font draws each character with the first family in its list that has a glyph for it.
// Text faces such as DejaVu Sans carry plain outline glyphs for many emoji (the smileys,
// hearts, suns), so a colour emoji family behind them gets only the emoji they lack: half
// the emoji come out black. Where that happens, the text face is registered once more
// under its own name with the emoji left out of its character map; put first, it draws
// the text exactly as before and hands every emoji on to the colour family.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QRawFont;

namespace dovrin {

// Whether the character is one that chat apps show as a colour emoji. Symbols that read
// as text (digits, "#", "*", ©, ®, ™, arrows, geometric bullets) are not.
bool isColourEmoji(char32_t ucs4);

// The installed colour emoji family of the platform ("Apple Color Emoji" on macOS, "Noto
// Color Emoji" elsewhere), or "" when none is installed.
QString colourEmojiFamily();

// The face's font file rebuilt with a character map that leaves out every colour emoji
// and with `family` as its family name; empty when the face's tables cannot be read.
QByteArray faceWithoutEmoji(const QRawFont& face, const QString& family);

// The families every font of the look lists, in order: ".SF Pro Display", then the system's
// text family and the colour emoji family when one is installed. Where the text face has
// emoji of its own, its emoji-free copy comes first and the original goes last:
// ".SF Pro Display", the copy, the emoji family, the original. Built once, on first use.
const QStringList& lookFontFamilies();

} // namespace dovrin
