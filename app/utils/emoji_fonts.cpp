/*
 * Builds font family lists in which text keeps the system face while colour emoji fall through to
 * the platform's colour emoji family. On first call lookFontFamilies checks whether the system
 * text face itself covers colour-emoji characters; if so, each of its styles goes through
 * faceWithoutEmoji, which reads the face's tables, drops emoji from its character map, writes a
 * new cmap and name table and reassembles a whole font file that is registered with QFontDatabase
 * under a new family name. The byte helpers read and write big-endian fields and compute the table
 * checksums that file needs.
 */
#include "utils/emoji_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace dovrin {

namespace {

const QString kLookFamily = QStringLiteral(".SF Pro Display");
// Appended to the system family's name to form the family the emoji-free copy registers under.
const QString kEmojiFreeSuffix = QStringLiteral(" Text Only");

// Emoji of the symbol blocks that chat apps draw in colour (Unicode's Emoji property,
// without those that read as text). Pairs of first and last code point.
constexpr std::pair<char32_t, char32_t> kSymbolEmoji[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611},
    {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623}, {0x2626, 0x2626},
    {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640}, {0x2642, 0x2642}, {0x2648, 0x2653},
    {0x265F, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267E, 0x267F},
    {0x2692, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26A7, 0x26A7}, {0x26AA, 0x26AB},
    {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
    {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
    {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
    {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
    {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

// The tables a face may carry; those it has are copied as they are.
constexpr const char* kTableTags[] = {
    "head", "hhea", "hmtx", "maxp", "OS/2", "post", "glyf", "loca", "cvt ", "fpgm", "prep", "gasp", "hdmx",
    "kern", "LTSH", "VDMX", "vhea", "vmtx", "CFF ", "CFF2", "VORG", "GDEF", "GPOS", "GSUB", "BASE", "JSTF",
    "MATH", "EBDT", "EBLC", "EBSC", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "STAT", "fvar", "gvar",
    "avar", "cvar", "HVAR", "MVAR", "VVAR", "meta", "PCLT", "morx", "kerx", "feat", "trak", "prop",
};

// What the font's whole-file checksum is taken from to give the head table's adjustment.
constexpr quint32 kChecksumMagic = 2981146554u;

// Packs the four characters big-endian into one number, the form a tag takes in the table
// directory; tags with a trailing space such as "cvt " must keep it.
quint32 tagOf(const char* t)
{
    return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) | (quint32(quint8(t[2])) << 8) |
           quint32(quint8(t[3]));
}

// Out-of-range reads yield 0 instead of failing, so a truncated table reads as zeros that callers
// treat as count 0 or an unsupported format.
quint16 u16(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    return quint16((quint8(d[at]) << 8) | quint8(d[at + 1]));
}

quint32 u32(const QByteArray& d, qsizetype at)
{
    // Built from two bounded reads, so a read running past the end keeps the valid high half with
    // a zero low half.
    return (quint32(u16(d, at)) << 16) | u16(d, at + 2);
}

// Appends big-endian, the byte order of every font field written here.
void put16(QByteArray& d, quint16 v)
{
    d.append(char(v >> 8));
    d.append(char(v & 0xFF));
}

void put32(QByteArray& d, quint32 v)
{
    put16(d, quint16(v >> 16));
    put16(d, quint16(v & 0xFFFF));
}

// Overwrites four bytes in place; unlike the readers it is unbounded, so the caller must keep at +
// 3 inside d.
void set32(QByteArray& d, qsizetype at, quint32 v)
{
    d[at] = char(v >> 24);
    d[at + 1] = char((v >> 16) & 0xFF);
    d[at + 2] = char((v >> 8) & 0xFF);
    d[at + 3] = char(v & 0xFF);
}

// Sums big-endian 32-bit words with wraparound, padding a short tail with zeros: the bytes 01 02
// 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
quint32 checksum(const QByteArray& d)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < d.size() ? quint8(d[i + k]) : 0);
        sum += word;
    }
    return sum;
}

using CharMap = std::map<char32_t, quint16>;

// Reads a format 4 or format 12 subtable at `at`; false for any other format.
bool readSubtable(const QByteArray& cmap, qsizetype at, CharMap& out)
{
    const quint16 format = u16(cmap, at);
    if (format == 12) {
        // The group count sits 12 bytes in, and the whole 12-byte-per-group array must fit before
        // any group is read, so a damaged count returns false.
        const quint32 groups = u32(cmap, at + 12);
        if (at + 16 + qsizetype(groups) * 12 > cmap.size())
            return false;
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype rec = at + 16 + qsizetype(g) * 12;
            const quint32 first = u32(cmap, rec), last = u32(cmap, rec + 4), glyph = u32(cmap, rec + 8);
            // Each character maps to the group's start glyph plus its offset in the group; code
            // points above 0x10FFFF, glyph 0 and glyphs beyond 16 bits are dropped because the map
            // holds 16-bit ids and 0 means no glyph.
            for (quint32 c = first; c <= last && c <= 0x10FFFF; ++c)
                if (const quint32 gid = glyph + (c - first); gid > 0 && gid <= 0xFFFF)
                    out[c] = quint16(gid);
        }
        return true;
    }
    if (format == 4) {
        // The table stores twice the segment count; four parallel arrays follow a 14-byte header
        // with a 2-byte pad after the end codes, so 3 segments put ends at +14, starts at +22,
        // deltas at +28 and range offsets at +34.
        const int segments = u16(cmap, at + 6) / 2;
        const qsizetype ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                        ranges = deltas + 2 * segments;
        if (ranges + 2 * segments > cmap.size())
            return false;
        for (int s = 0; s < segments; ++s) {
            const quint16 first = u16(cmap, starts + 2 * s), last = u16(cmap, ends + 2 * s);
            const quint16 delta = u16(cmap, deltas + 2 * s), range = u16(cmap, ranges + 2 * s);
            // The 32-bit counter stops at 0xFFFF instead of wrapping, and that final code is never
            // mapped.
            for (quint32 c = first; c <= last && c != 0xFFFF; ++c) {
                quint16 gid;
                if (range == 0) {
                    // The delta wraps modulo 65536 through the cast: c = 0x41 with delta 0xFFC3
                    // gives glyph 4.
                    gid = quint16(c + delta);
                } else {
                    // A non-zero range offset is relative to this segment's own entry in the range
                    // array; the glyph is read there plus twice the character's distance from the
                    // segment start, a zero there means no glyph, and otherwise the delta is
                    // added.
                    const quint16 raw = u16(cmap, ranges + 2 * s + range + 2 * (c - first));
                    gid = raw ? quint16(raw + delta) : 0;
                }
                if (gid)
                    out[c] = gid;
            }
        }
        return true;
    }
    return false;
}

// The face's Unicode character map, from its fullest subtable.
CharMap readCharMap(const QByteArray& cmap)
{
    CharMap out;
    // Encoding records of 8 bytes follow a 4-byte header; non-Unicode records and other formats
    // rank 0 and are never chosen, leaving the map empty when nothing else exists.
    const int count = u16(cmap, 2);
    qsizetype best = -1;
    int bestRank = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 4 + qsizetype(i) * 8;
        const quint16 platform = u16(cmap, rec), encoding = u16(cmap, rec + 2);
        const qsizetype at = u32(cmap, rec + 4);
        const quint16 format = u16(cmap, at);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        // Format 12 outranks format 4; with strict comparison the first record of the highest rank
        // wins.
        const int rank = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
        if (rank > bestRank) {
            bestRank = rank;
            best = at;
        }
    }
    if (best >= 0)
        readSubtable(cmap, best, out);
    return out;
}

// A format 4 subtable of the map's first plane; empty when it does not fit one.
QByteArray format4(const CharMap& map)
{
    struct Segment {
        quint16 first, last, delta;
    };
    std::vector<Segment> segments;
    // Walks characters in ascending order and extends the last segment while the next character
    // follows directly with the same delta: 65→36 and 66→37 both have delta 0xFFE3 and form one
    // segment.
    for (const auto& [c, gid] : map) {
        // The map is ordered, so the first character at or above 0xFFFF ends the walk; the rest
        // appear only in the format 12 subtable.
        if (c >= 0xFFFF)
            break;
        const auto delta = quint16(gid - c);
        if (!segments.empty() && char32_t(segments.back().last) + 1 == c && segments.back().delta == delta)
            segments.back().last = quint16(c);
        else
            segments.push_back({quint16(c), quint16(c), delta});
    }
    // The closing segment maps 0xFFFF with delta 1, which wraps to glyph 0.
    segments.push_back({0xFFFF, 0xFFFF, 1});
    // 16 bytes of fixed fields plus 8 per segment across the four arrays; a length beyond 16 bits
    // cannot be stored, so the empty result tells cmapTable to leave this subtable out.
    const qsizetype length = 16 + qsizetype(segments.size()) * 8;
    if (length > 0xFFFF)
        return {};
    const auto n = quint16(segments.size());
    // power is the largest power of two not above the segment count and log its exponent, giving
    // the binary-search fields: 5 segments give power 4, log 2, and fields 8, 2 and 2.
    quint16 power = 1, log = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log;
    }
    QByteArray t;
    put16(t, 4);
    put16(t, quint16(length));
    put16(t, 0);
    put16(t, quint16(2 * n));
    put16(t, quint16(2 * power));
    put16(t, log);
    put16(t, quint16(2 * n - 2 * power));
    for (const Segment& s : segments)
        put16(t, s.last);
    put16(t, 0);
    for (const Segment& s : segments)
        put16(t, s.first);
    for (const Segment& s : segments)
        put16(t, s.delta);
    // Every range offset is zero, so each glyph comes from the delta alone.
    for (size_t i = 0; i < segments.size(); ++i)
        put16(t, 0);
    return t;
}

QByteArray format12(const CharMap& map)
{
    std::vector<std::pair<char32_t, std::pair<char32_t, quint32>>> groups;  // first -> (last, glyph)
    // Groups consecutive characters whose glyphs also run consecutively: 0x1F600→100 and
    // 0x1F601→101 share a group, while a following 0x1F602→200 starts a new one.
    for (const auto& [c, gid] : map) {
        if (!groups.empty()) {
            auto& g = groups.back();
            if (g.second.first + 1 == c && g.second.second + (c - g.first) == gid) {
                g.second.first = c;
                continue;
            }
        }
        groups.push_back({c, {c, gid}});
    }
    QByteArray t;
    put16(t, 12);
    put16(t, 0);
    // The length counts the 16-byte header plus 12 bytes per group; the zero after it is the
    // language field.
    put32(t, quint32(16 + groups.size() * 12));
    put32(t, 0);
    put32(t, quint32(groups.size()));
    for (const auto& [first, rest] : groups) {
        put32(t, first);
        put32(t, rest.first);
        put32(t, rest.second);
    }
    return t;
}

QByteArray cmapTable(const CharMap& map)
{
    const QByteArray bmp = format4(map);
    const QByteArray full = format12(map);
    QByteArray t;
    // The format 4 subtable is listed only when it fits, while format 12 covering every plane is
    // always present; the subtables begin after the 4-byte header and 8 bytes per record, format
    // 12 right after format 4.
    const quint16 count = bmp.isEmpty() ? 1 : 2;
    put16(t, 0);
    put16(t, count);
    const quint32 first = 4 + 8 * count;
    if (!bmp.isEmpty()) {
        put16(t, 3);
        put16(t, 1);
        put32(t, first);
    }
    put16(t, 3);
    put16(t, 10);
    put32(t, first + quint32(bmp.size()));
    t += bmp;
    t += full;
    return t;
}

QByteArray nameTable(const QString& family, const QString& style)
{
    // The PostScript name is the full name without spaces: family "Foo Text Only" with style
    // "Bold" gives "Foo Text Only Bold" and "FooTextOnlyBold".
    const QString fullName = family + QLatin1Char(' ') + style;
    QString postScript = fullName;
    postScript.remove(QLatin1Char(' '));
    const std::vector<std::pair<quint16, QString>> names{{1, family}, {2, style}, {4, fullName}, {6, postScript}};
    QByteArray storage;
    QByteArray t;
    put16(t, 0);
    put16(t, quint16(names.size()));
    // The string storage begins after a 6-byte header and 12 bytes per record; each record's
    // offset is counted from there.
    put16(t, quint16(6 + names.size() * 12));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        // Names are stored as big-endian UTF-16 code units, the encoding these platform 3,
        // encoding 1 records declare.
        for (QChar ch : text)
            put16(utf16, ch.unicode());
        put16(t, 3);
        put16(t, 1);
        put16(t, 0x409);
        put16(t, id);
        put16(t, quint16(utf16.size()));
        put16(t, quint16(storage.size()));
        storage += utf16;
    }
    return t + storage;
}

// Whether the face draws any colour emoji itself; only then does it need a copy.
bool drawsEmoji(const QRawFont& face)
{
    // Scans the listed symbol ranges first, then the supplementary emoji block, stopping at the
    // first supported character; isColourEmoji keeps the enclosed letters and digits of that block
    // from counting.
    for (const auto& [first, last] : kSymbolEmoji)
        for (char32_t c = first; c <= last; ++c)
            if (face.supportsCharacter(c))
                return true;
    for (char32_t c = 0x1F000; c <= 0x1FAFF; ++c)
        if (isColourEmoji(c) && face.supportsCharacter(c))
            return true;
    return false;
}

} // namespace

bool isColourEmoji(char32_t c)
{
    // Inside this block everything counts except the enclosed alphanumerics, so 0x1F130 is
    // excluded; outside it only the listed inclusive ranges count.
    if (c >= 0x1F000 && c <= 0x1FAFF)
        return c < 0x1F100 || c > 0x1F16F;  // not the enclosed letters and digits
    for (const auto& [first, last] : kSymbolEmoji)
        if (c >= first && c <= last)
            return true;
    return false;
}

QString colourEmojiFamily()
{
#if defined(Q_OS_MACOS)
    const QStringList candidates{QStringLiteral("Apple Color Emoji")};
#elif defined(Q_OS_WIN)
    const QStringList candidates{QStringLiteral("Segoe UI Emoji")};
#else
    const QStringList candidates{QStringLiteral("Noto Color Emoji")};
#endif
    // Only an installed family is returned, so the result is empty when the platform family is
    // missing.
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates)
        if (installed.contains(family))
            return family;
    return QString();
}

QByteArray faceWithoutEmoji(const QRawFont& face, const QString& family)
{
    if (!face.isValid())
        return {};
    // Without a readable Unicode map the copy could draw no text, so no rebuild is attempted.
    CharMap map = readCharMap(face.fontTable("cmap"));
    if (map.empty())
        return {};
    // erase returns the following iterator, so each entry is visited once whether removed or kept.
    for (auto it = map.begin(); it != map.end();)
        it = isColourEmoji(it->first) ? map.erase(it) : std::next(it);

    // Keyed by numeric tag, so iteration yields the ascending tag order the table directory
    // requires; listed tables the face lacks are skipped.
    std::map<quint32, QByteArray> tables;  // by tag, as the directory is sorted
    for (const char* tag : kTableTags)
        if (QByteArray data = face.fontTable(tag); !data.isEmpty())
            tables[tagOf(tag)] = std::move(data);
    // A face without head, maxp or hhea cannot be rebuilt, so the function gives up.
    if (!tables.count(tagOf("head")) || !tables.count(tagOf("maxp")) || !tables.count(tagOf("hhea")))
        return {};
    // cmap and name are written fresh rather than copied: the emoji-free map, and the new family
    // with the face's style, or "Regular" when it has none.
    tables[tagOf("cmap")] = cmapTable(map);
    tables[tagOf("name")] = nameTable(family, face.styleName().isEmpty() ? QStringLiteral("Regular") : face.styleName());
    QByteArray& head = tables[tagOf("head")];
    // The adjustment field lies at offset 8 of head and must read zero while checksums are taken;
    // a head shorter than 12 bytes has no such field.
    if (head.size() < 12)
        return {};
    set32(head, 8, 0);  // checkSumAdjustment, set below

    // The same binary-search fields as in format4, scaled by the 16-byte directory record: 20
    // tables give power 16, log 4, searchRange 256 and rangeShift 64.
    const auto count = quint16(tables.size());
    quint16 power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray file;
    // The version tag marks the outline type: "OTTO" when CFF outlines are present, otherwise the
    // TrueType value.
    put32(file, tables.count(tagOf("CFF ")) || tables.count(tagOf("CFF2")) ? tagOf("OTTO") : 0x10000u);
    put16(file, count);
    put16(file, quint16(power * 16));
    put16(file, log);
    put16(file, quint16(count * 16 - power * 16));
    // Table data starts after the 12-byte header and 16 bytes per directory entry, each table on a
    // four-byte boundary: a 53-byte table advances the offset by 56.
    quint32 offset = 12 + 16 * quint32(count);
    qsizetype headAt = 0;
    for (const auto& [tag, data] : tables) {
        put32(file, tag);
        // Each checksum covers the table's own bytes; head's adjustment was zeroed above, so its
        // checksum excludes it.
        put32(file, checksum(data));
        put32(file, offset);
        put32(file, quint32(data.size()));
        if (tag == tagOf("head"))
            headAt = offset;
        offset += (quint32(data.size()) + 3) & ~3u;
    }
    // Written in directory order and padded with zeros to a multiple of four, so the bytes land at
    // the offsets computed above.
    for (const auto& [tag, data] : tables) {
        file += data;
        file.append((4 - data.size() % 4) % 4, '\0');
    }
    // Taken last, once every byte is in place: the whole-file checksum, with the adjustment still
    // zero, is subtracted from kChecksumMagic and stored in head.
    set32(file, headAt + 8, kChecksumMagic - checksum(file));
    return file;
}

const QStringList& lookFontFamilies()
{
    // The lambda runs once, on first call; families installed or removed later do not change the
    // list.
    static const QStringList families = [] {
        QStringList out{kLookFamily};
        // The family the system's font really is: a name such as "Sans Serif" is only an
        // alias, and an alias in the list would let the emoji family draw the digits.
        const QString text = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        // Outside macOS a copy is built only when an emoji family exists, differs from the text
        // family, and the text face itself supports a colour emoji character.
        const QString emoji = colourEmojiFamily();
#ifndef Q_OS_MACOS
        // The text faces the look uses, each once.
        if (!emoji.isEmpty() && !text.isEmpty() && text != emoji && drawsEmoji(QRawFont::fromFont(QFont(text)))) {
            const QString copy = text + kEmojiFreeSuffix;
            QStringList styles;
            bool registered = false;
            // Four weights, each upright and italic, are requested; a style is rebuilt once even
            // when several requests resolve to it, and requests matched to another family are
            // skipped.
            for (QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
                for (bool italic : {false, true}) {
                    QFont f(text);
                    f.setWeight(weight);
                    f.setItalic(italic);
                    const QRawFont raw = QRawFont::fromFont(f);
                    if (!raw.isValid() || raw.familyName() != text || styles.contains(raw.styleName()))
                        continue;
                    styles << raw.styleName();
                    const QByteArray bytes = faceWithoutEmoji(raw, copy);
                    // registered turns true once any style's copy registers under the expected
                    // family name; a style that fails is simply left out.
                    if (!bytes.isEmpty() &&
                        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(bytes))
                            .contains(copy))
                        registered = true;
                }
            }
            if (registered) {
                // The emoji family before the original face, which stays behind both for
                // whatever the emoji family lacks.
                out << copy << emoji << text;
                return out;
            }
        }
#endif
        // With no registered copy the order is the look family, the system text family, then the
        // emoji family, each only when known.
        if (!text.isEmpty())
            out << text;
        if (!emoji.isEmpty())
            out << emoji;
        return out;
    }();
    return families;
}

} // namespace dovrin
