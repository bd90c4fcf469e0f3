/*
 * Turns text into measured atoms and breaks those atoms into lines, in integer quarter-point
 * units. measure splits text at Unicode line-break opportunities and gives each segment an atom
 * whose ink is the word's width and whose space is its trailing hanging blanks; overlong words
 * become glued grapheme atoms, and a line separator marks a mandatory break. breakLines treats
 * each atom with its glued followers as one word, wrapping before a word that would pass the width
 * and cutting a word at atom boundaries only when it cannot fit alone. naturalWidth gives the
 * widest line when only mandatory breaks apply.
 */
#include "components/chat_viewer/text_lines.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dovrin::chat_viewer {
namespace {

constexpr qsizetype maxAtomUnits = std::numeric_limits<std::uint16_t>::max();
constexpr qsizetype cachedRunLimit = 40;
constexpr qsizetype widthCacheLimit = 60000;

// Blanks that end a run and hang at the end of a line.
bool hangs(char16_t c)
{
    // U+2007 is left out because Unicode defines the figure space as a no-break space, so it stays
    // inside the word's ink.
    return c == u' ' || c == 0x200B || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F
           || c == 0x3000;
}

std::uint16_t quarterUnits(double width)
{
    // Clamped to the uint16 range, so a run wider than the largest unit count is measured at that
    // largest count instead of wrapping around.
    const double q = std::round(width * atomUnit);
    return std::uint16_t(std::clamp(q, 0.0, double(std::numeric_limits<std::uint16_t>::max())));
}

} // namespace

int breakLines(std::span<const TextAtom> atoms, double maxWidth, std::vector<TextLine>* lines)
{
    // Compared in whole quarter points, so the same atoms always break the same way.
    const std::int64_t maxQ = std::int64_t(std::floor(std::max(0.0, maxWidth) * atomUnit + 1e-6));
    int count = 0;
    int offset = 0;
    int lineStart = 0;
    std::int64_t pen = 0;  // line width including the blanks after its last atom
    std::int64_t ink = 0;  // line width up to the end of its last atom's ink
    bool hasContent = false;

    auto closeLine = [&] {
        ++count;
        if (lines)
            lines->push_back({lineStart, offset - lineStart, double(ink) / atomUnit});
        lineStart = offset;
        pen = ink = 0;
        hasContent = false;
    };
    auto place = [&](const TextAtom& a) {
        ink = pen + a.ink;
        pen = ink + a.space;
        offset += a.length;
        hasContent = true;
    };

    const std::size_t n = atoms.size();
    std::size_t i = 0;
    while (i < n) {
        // Glued atoms after atom i form one word with it; j ends one past that word.
        std::size_t j = i + 1;
        while (j < n && (atoms[j].flags & TextAtom::Glued))
            ++j;
        std::int64_t word = 0;
        for (std::size_t k = i; k + 1 < j; ++k)
            word += atoms[k].ink + atoms[k].space;
        // The word's own trailing space is left out, so blanks after the last word never force a
        // wrap; they hang past the edge.
        word += atoms[j - 1].ink;

        // A line without content is never closed here, so an overlong word starts on the current
        // empty line instead of leaving a blank one behind it.
        if (hasContent && pen + word > maxQ)
            closeLine();
        // A single atom cannot be cut further, so it is placed even when too wide. For example,
        // with maxQ 400, pen 136 and a word of 130, 266 fits on the line.
        if (pen + word <= maxQ || j == i + 1) {
            for (std::size_t k = i; k < j; ++k)
                place(atoms[k]);
        } else {
            // Alone on its line and still too wide: cut it where it must be cut.
            for (std::size_t k = i; k < j; ++k) {
                if (hasContent && pen + atoms[k].ink > maxQ)
                    closeLine();
                place(atoms[k]);
            }
        }
        // Only the word's last atom can carry the break, since measure flags the final atom of a
        // segment and the next segment starts unglued.
        if (atoms[j - 1].flags & TextAtom::MandatoryBreak)
            closeLine();
        i = j;
    }
    // Empty input still yields one line, and text ending in a line separator gets a final empty
    // line after it.
    if (hasContent || count == 0 || (n > 0 && (atoms[n - 1].flags & TextAtom::MandatoryBreak)))
        closeLine();
    return count;
}

double naturalWidth(std::span<const TextAtom> atoms)
{
    std::int64_t widest = 0;
    std::int64_t pen = 0;
    std::int64_t ink = 0;
    for (const TextAtom& a : atoms) {
        ink = pen + a.ink;
        pen = ink + a.space;
        widest = std::max(widest, ink);
        if (a.flags & TextAtom::MandatoryBreak)
            pen = ink = 0;
    }
    return double(widest) / atomUnit;
}

TextMeasurer::TextMeasurer(const QFont& font) : font_(font), metrics_(font)
{
    lineHeight_ = std::ceil(metrics_.lineSpacing());
    widthCache_.reserve(widthCacheLimit);
}

double TextMeasurer::advance(QStringView text) const
{
    return metrics_.horizontalAdvance(text.toString());
}

std::uint16_t TextMeasurer::units(QStringView run) const
{
    if (run.isEmpty())
        return 0;
    // Long runs are rarely repeated, so they bypass the cache to keep it small.
    if (run.size() > cachedRunLimit)
        return quarterUnits(advance(run));
    // Chats repeat their words: shaping each distinct run once keeps measuring cheap.
    const QString key = run.toString();
    if (auto it = widthCache_.constFind(key); it != widthCache_.cend())
        return *it;
    if (widthCache_.size() >= widthCacheLimit)
        widthCache_.clear();
    const std::uint16_t u = quarterUnits(metrics_.horizontalAdvance(key));
    widthCache_.insert(key, u);
    return u;
}

void TextMeasurer::measureGraphemes(QStringView word, std::vector<TextAtom>& out) const
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word.data(), word.size());
    qsizetype a = 0;
    double total = 0;
    std::int64_t placed = 0;
    bool first = true;
    auto emit = [&](qsizetype b) {
        total += advance(word.mid(a, b - a));
        // Rounding the running total rather than each piece keeps rounding error from
        // accumulating; each atom's ink is the step between consecutive rounded positions.
        const std::int64_t pos = std::int64_t(std::round(total * atomUnit));
        TextAtom atom;
        atom.length = std::uint16_t(b - a);
        atom.ink = std::uint16_t(std::clamp<std::int64_t>(pos - placed, 0, maxAtomUnits));
        // Later pieces are glued so breakLines keeps them together and cuts only when the whole
        // word cannot fit on one line.
        atom.flags = first ? 0 : TextAtom::Glued;
        out.push_back(atom);
        placed = pos;
        first = false;
        a = b;
    };
    for (qsizetype b = finder.toNextBoundary(); b != -1; b = finder.toNextBoundary()) {
        // A grapheme is short, but a pathological run of combining marks is not: keep
        // every piece within an atom's length.
        while (b - a > maxAtomUnits)
            emit(a + maxAtomUnits);
        if (b > a)
            emit(b);
    }
}

void TextMeasurer::measure(QStringView text, std::vector<TextAtom>& out) const
{
    auto segment = [&](qsizetype a, qsizetype b) {
        const QStringView seg = text.mid(a, b - a);
        // The line separator is counted in the atom's length but not in its ink; it becomes the
        // MandatoryBreak flag further down.
        const bool separator = seg.back() == QChar::LineSeparator;
        const QStringView content = separator ? seg.chopped(1) : seg;
        qsizetype t = content.size();
        while (t > 0 && hangs(content[t - 1].unicode()))
            --t;
        const QStringView word = content.first(t);
        QStringView blanks = content.sliced(t);

        const std::uint16_t inkUnits = units(word);
        // One-character words are never split, since there is nothing to cut between.
        if (word.size() > 1 && (inkUnits > overlongWidth * atomUnit || word.size() > maxAtomUnits)) {
            measureGraphemes(word, out);
        } else {
            TextAtom atom;
            atom.length = std::uint16_t(word.size());
            atom.ink = inkUnits;
            out.push_back(atom);
        }
        // Blanks trail the word's last piece; an endless run of them gets atoms of its own.
        while (!blanks.isEmpty()) {
            TextAtom& last = out.back();
            const qsizetype room = maxAtomUnits - last.length;
            // The previous atom's length is full, so an empty glued atom takes the rest of the
            // blanks.
            if (room <= 0) {
                out.push_back(TextAtom{0, 0, 0, TextAtom::Glued, 0});
                continue;
            }
            const QStringView part = blanks.first(std::min(room, blanks.size()));
            last.length = std::uint16_t(last.length + part.size());
            last.space = std::uint16_t(std::min<int>(maxAtomUnits, last.space + units(part)));
            blanks = blanks.sliced(part.size());
        }
        if (separator) {
            if (out.back().length == maxAtomUnits)
                out.push_back(TextAtom{0, 0, 0, TextAtom::Glued, 0});
            out.back().length = std::uint16_t(out.back().length + 1);
            out.back().flags |= TextAtom::MandatoryBreak;
        }
    };

    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.data(), text.size());
    qsizetype a = 0;
    for (qsizetype b = finder.toNextBoundary(); b != -1; b = finder.toNextBoundary()) {
        // Skipping empty spans keeps every segment non-empty, which segment's call to seg.back()
        // requires.
        if (b > a) {
            segment(a, b);
            a = b;
        }
    }
    // Covers any text after the last boundary the finder reported.
    if (a < text.size())
        segment(a, text.size());
}

} // namespace dovrin::chat_viewer
