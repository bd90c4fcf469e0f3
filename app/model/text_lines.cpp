#include "model/text_lines.h"

#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace dovrin::model {
namespace {

// 2^32 over the golden ratio: spreads the hashes over the slots (Fibonacci hashing).
constexpr std::uint32_t kGoldenRatio32 = 2654435769u;

constexpr qsizetype maxAtomUnits = std::numeric_limits<std::uint16_t>::max();
constexpr qsizetype cachedRunLimit = 40;
constexpr qsizetype widthCacheLimit = 60000;

// Blanks that end a run and hang at the end of a line.
bool hangs(char16_t c)
{
    return c == u' ' || c == 0x200B || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F
           || c == 0x3000;
}

std::uint16_t quarterUnits(double width)
{
    const double q = std::round(width * atomUnit);
    return std::uint16_t(std::clamp(q, 0.0, double(std::numeric_limits<std::uint16_t>::max())));
}

// Whether the line breaks after `at` are those of the text from `at` on alone: `at`
// follows a blank, a line end or a zero-width space that stands between two Latin
// letters. No rule of line breaking looks back past such a break, and the letters keep
// the scripts on either side out of it.
bool breaksFreshAt(QStringView text, qsizetype at)
{
    auto latin = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (at < 2 || at >= text.size())
        return false;
    const char16_t gap = text[at - 1].unicode();
    return (gap == u' ' || gap == 0x200B || gap == QChar::LineSeparator) && latin(text[at - 2].unicode())
           && latin(text[at].unicode());
}

} // namespace

namespace {

// The greedy pass shared by the atom and the word table forms, fed one word at a time.
class LineBreaker {
public:
    LineBreaker(double maxWidth, std::vector<TextLine>* lines)
        // Compared in whole quarter points, so the same atoms always break the same way.
        : maxQ_(std::int64_t(std::floor(std::max(0.0, maxWidth) * atomUnit + 1e-6))), lines_(lines)
    {
    }

    // One word: its atoms (a first one and its glued pieces), its width up to its last
    // ink, the blanks after that, its length and whether a forced break ends it.
    void add(std::span<const TextAtom> atoms, std::int64_t word, std::uint16_t lastSpace, int length,
             bool mandatory)
    {
        if (hasContent_ && pen_ + word > maxQ_)
            closeLine();
        if (pen_ + word <= maxQ_ || atoms.size() == 1) {
            ink_ = pen_ + word;
            pen_ = ink_ + lastSpace;
            offset_ += length;
            hasContent_ = true;
        } else {
            // Alone on its line and still too wide: cut it where it must be cut.
            for (const TextAtom& a : atoms) {
                if (hasContent_ && pen_ + a.ink > maxQ_)
                    closeLine();
                ink_ = pen_ + a.ink;
                pen_ = ink_ + a.space;
                offset_ += a.length;
                hasContent_ = true;
            }
        }
        if (mandatory)
            closeLine();
    }

    int finish(bool endsWithForcedBreak)
    {
        if (hasContent_ || count_ == 0 || endsWithForcedBreak)
            closeLine();
        return count_;
    }

private:
    void closeLine()
    {
        ++count_;
        if (lines_)
            lines_->push_back({lineStart_, offset_ - lineStart_, double(ink_) / atomUnit});
        lineStart_ = offset_;
        pen_ = ink_ = 0;
        hasContent_ = false;
    }

    const std::int64_t maxQ_;
    std::vector<TextLine>* lines_;
    int count_ = 0;
    int offset_ = 0;
    int lineStart_ = 0;
    std::int64_t pen_ = 0;  // line width including the blanks after its last atom
    std::int64_t ink_ = 0;  // line width up to the end of its last atom's ink
    bool hasContent_ = false;
};

} // namespace

int breakLines(std::span<const TextAtom> atoms, double maxWidth, std::vector<TextLine>* lines)
{
    LineBreaker breaker(maxWidth, lines);
    const std::size_t n = atoms.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i + 1;
        while (j < n && (atoms[j].flags & TextAtom::Glued))
            ++j;
        std::int64_t word = 0;
        int length = 0;
        for (std::size_t k = i; k + 1 < j; ++k) {
            word += atoms[k].ink + atoms[k].space;
            length += atoms[k].length;
        }
        word += atoms[j - 1].ink;
        length += atoms[j - 1].length;
        breaker.add(atoms.subspan(i, j - i), word, atoms[j - 1].space, length,
                    atoms[j - 1].flags & TextAtom::MandatoryBreak);
        i = j;
    }
    return breaker.finish(n > 0 && (atoms[n - 1].flags & TextAtom::MandatoryBreak));
}

int breakLines(const WordTable& table, double maxWidth, std::vector<TextLine>* lines)
{
    LineBreaker breaker(maxWidth, lines);
    const std::span<const TextAtom> atoms(table.atoms);
    for (std::size_t i = 0, n = table.sequence.size(); i < n; ++i) {
        const WordTable::Word& w = table.words[table.sequence[i]];
        breaker.add(atoms.subspan(w.firstAtom, w.atomCount), w.ink, w.lastSpace, int(w.length), w.mandatory);
    }
    return breaker.finish(!table.sequence.empty() && table.words[table.sequence.back()].mandatory);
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

std::uint32_t RunWidths::hashOf(QStringView run)
{
    // FNV-1a's 64-bit offset basis and prime.
    std::uint64_t h = 14695981039346656037ull;
    for (const QChar c : run)
        h = (h ^ c.unicode()) * 1099511628211ull;
    return std::uint32_t(h ^ (h >> 32));
}

std::size_t RunWidths::slotOf(QStringView run, std::uint32_t hash) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (hash * kGoldenRatio32) & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.length == 0)
            return i;
        if (s.hash == hash && s.length == run.size()
            && std::equal(run.begin(), run.end(), units_.begin() + s.offset,
                          [](QChar a, char16_t b) { return a.unicode() == b; }))
            return i;
    }
}

int RunWidths::find(QStringView run) const
{
    if (slots_.empty() || run.isEmpty())
        return -1;
    const Slot& s = slots_[slotOf(run, hashOf(run))];
    return s.length == 0 ? -1 : s.width;
}

void RunWidths::insert(QStringView run, std::uint16_t width)
{
    if (run.isEmpty() || run.size() > std::numeric_limits<std::uint16_t>::max())
        return;
    if (2 * (count_ + 1) > slots_.size())
        grow();
    const std::uint32_t hash = hashOf(run);
    Slot& s = slots_[slotOf(run, hash)];
    if (s.length != 0) {
        s.width = width;
        return;
    }
    s.offset = std::uint32_t(units_.size());
    s.length = std::uint16_t(run.size());
    s.width = width;
    s.hash = hash;
    for (const QChar c : run)
        units_.push_back(c.unicode());
    ++count_;
}

void RunWidths::grow()
{
    const std::size_t size = std::max<std::size_t>(256, slots_.size() * 2);
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.length == 0)
            continue;
        std::size_t i = (s.hash * kGoldenRatio32) & mask;
        while (slots_[i].length != 0)
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void RunWidths::clear()
{
    slots_ = {};
    units_ = {};
    count_ = 0;
}

QFont fontOfItsOwn(const QFont& font)
{
    QFont own = font;
    const uint resolved = own.resolveMask();
    const qreal spacing = own.wordSpacing();
    own.setWordSpacing(spacing + 1);  // a change detaches it; the next one restores it
    own.setWordSpacing(spacing);
    own.setResolveMask(resolved);
    return own;
}

TextMeasurer::TextMeasurer(const QFont& font) : font_(font), metrics_(font)
{
    lineHeight_ = std::ceil(metrics_.lineSpacing());
}

double TextMeasurer::advance(QStringView text) const
{
    return metrics_.horizontalAdvance(text.toString());
}

std::uint16_t TextMeasurer::units(QStringView run) const
{
    if (run.isEmpty())
        return 0;
    if (run.size() > cachedRunLimit)
        return quarterUnits(advance(run));
    // Chats repeat their words: shaping each distinct run once keeps measuring cheap.
    if (const int known = widthCache_.find(run); known >= 0)
        return std::uint16_t(known);
    if (widthCache_.size() >= widthCacheLimit)
        widthCache_.clear();
    const std::uint16_t u = quarterUnits(advance(run));
    widthCache_.insert(run, u);
    return u;
}

double TextMeasurer::graphemeAdvance(QStringView grapheme) const
{
    // Kept exactly, in 64ths of a point (the font engine's own unit), or not at all: the
    // pieces' inks come from a running sum of these.
    const bool cached = grapheme.size() <= cachedRunLimit;
    if (cached)
        if (const int known = graphemeWidths_.find(grapheme); known >= 0)
            return double(known) / 64;
    const double width = advance(grapheme);
    const double sixtyFourths = width * 64;
    if (cached && sixtyFourths >= 0 && sixtyFourths <= std::numeric_limits<std::uint16_t>::max()
        && sixtyFourths == std::floor(sixtyFourths)) {
        if (graphemeWidths_.size() >= widthCacheLimit)
            graphemeWidths_.clear();
        graphemeWidths_.insert(grapheme, std::uint16_t(sixtyFourths));
    }
    return width;
}

void TextMeasurer::measureGraphemes(QStringView word, std::vector<TextAtom>& out) const
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word.data(), word.size());
    qsizetype a = 0;
    double total = 0;
    std::int64_t placed = 0;
    bool first = true;
    auto emit = [&](qsizetype b) {
        total += graphemeAdvance(word.mid(a, b - a));
        const std::int64_t pos = std::int64_t(std::round(total * atomUnit));
        TextAtom atom;
        atom.length = std::uint16_t(b - a);
        atom.ink = std::uint16_t(std::clamp<std::int64_t>(pos - placed, 0, maxAtomUnits));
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

void TextMeasurer::measureSegment(QStringView seg, std::vector<TextAtom>& out) const
{
    const bool separator = seg.back() == QChar::LineSeparator;
    const QStringView content = separator ? seg.chopped(1) : seg;
    qsizetype t = content.size();
    while (t > 0 && hangs(content[t - 1].unicode()))
        --t;
    const QStringView word = content.first(t);
    QStringView blanks = content.sliced(t);

    const std::uint16_t inkUnits = units(word);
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
}

void TextMeasurer::measure(QStringView text, std::vector<TextAtom>& out) const
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text.data(), text.size());
    qsizetype a = 0;
    for (qsizetype b = finder.toNextBoundary(); b != -1; b = finder.toNextBoundary()) {
        if (b > a) {
            measureSegment(text.mid(a, b - a), out);
            a = b;
        }
    }
    if (a < text.size())
        measureSegment(text.sliced(a), out);
}

bool TextMeasurer::measureWords(QStringView text, WordTable& out, const std::atomic<bool>* cancel, qsizetype window) const
{
    return measureWords(text.size(), [text](qsizetype from, qsizetype to) { return text.sliced(from, to - from); }, out,
                        cancel, window);
}

// The distinct words' units, kept here: the text's own may be gone with its window.
struct TextMeasurer::WordKeys {
    PagedArena<char16_t> units;
    std::unordered_map<std::u16string_view, std::uint32_t> known;
};

bool TextMeasurer::measureWords(qsizetype length, const TextWindow& units, WordTable& out,
                                const std::atomic<bool>* cancel, qsizetype window) const
{
    WordKeys keys;
    return measureRange(length, 0, length, units, out, keys, cancel, window);
}

bool TextMeasurer::measureRange(qsizetype length, qsizetype from, qsizetype stopFrom, const TextWindow& units,
                                WordTable& out, WordKeys& keys, const std::atomic<bool>* cancel,
                                qsizetype window) const
{
    auto word = [&](QStringView seg) {
        const std::u16string_view key(reinterpret_cast<const char16_t*>(seg.utf16()), std::size_t(seg.size()));
        auto it = keys.known.find(key);
        if (it == keys.known.end()) {
            const std::uint32_t at = keys.units.append(std::span<const char16_t>(key.data(), key.size()));
            const std::u16string_view kept(keys.units.at(at), key.size());
            it = keys.known.emplace(kept, std::uint32_t(out.words.size())).first;
            WordTable::Word w;
            w.firstAtom = std::uint32_t(out.atoms.size());
            measureSegment(seg, out.atoms);
            w.atomCount = std::uint32_t(out.atoms.size() - w.firstAtom);
            w.length = std::uint32_t(seg.size());
            const TextAtom& last = out.atoms.back();
            w.lastSpace = last.space;
            w.mandatory = last.flags & TextAtom::MandatoryBreak;
            for (std::uint32_t k = w.firstAtom; k + 1 < w.firstAtom + w.atomCount; ++k)
                w.ink += out.atoms[k].ink + out.atoms[k].space;
            w.ink += last.ink;
            out.words.push_back(w);
        }
        out.sequence.push_back(it->second);
    };
    // The text goes to the boundary finder a window at a time: it keeps two bytes of its
    // own per unit it is given, which for a text of 50 MB is as much again as the text.
    // A window ends at a break the finder has seen enough text after to be sure of, and
    // where nothing before it bears on the breaks after it: behind a blank, a line end or
    // a zero-width space between Latin letters (see breaksFreshAt).
    qsizetype a = from;  // where the next word starts: the text's start or a break
    std::size_t steps = 0;
    qsizetype span = std::max<qsizetype>(window, 2 * windowLookahead);
    while (a < length) {
        const qsizetype end = std::min(length, a + span);
        const bool last = end == length;
        // Two units before the window too, which tell whether a break in it starts afresh.
        const qsizetype before = std::min<qsizetype>(a, 2);
        const QStringView seen = units(a - before, end);
        const QStringView part = seen.sliced(before);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, part.data(), part.size());
        // Breaks this close to the window's end may depend on what follows it.
        const qsizetype trusted = last ? part.size() : part.size() - windowLookahead;
        std::vector<qsizetype> breaks;
        qsizetype cut = 0;
        bool stop = false;  // the range ends at `cut`
        for (qsizetype b = finder.toNextBoundary(); b != -1 && b <= trusted; b = finder.toNextBoundary()) {
            if (b == 0)
                continue;
            breaks.push_back(b);
            const bool fresh = breaksFreshAt(seen, before + b);
            if (last || fresh)
                cut = b;
            if (fresh && a + b >= stopFrom) {
                stop = true;
                break;
            }
        }
        if (cut == 0) {
            // No place to end the window in it: a larger one.
            span *= 2;
            continue;
        }
        qsizetype done = 0;
        for (const qsizetype b : breaks) {
            if (b > cut)
                break;
            word(part.sliced(done, b - done));
            done = b;
            if ((++steps & 0xFFF) == 0 && cancel && cancel->load(std::memory_order_relaxed))
                return false;
        }
        if (stop)
            return true;
        if (last && done < part.size())
            word(part.sliced(done));
        a = last ? length : a + cut;
        span = std::max<qsizetype>(window, 2 * windowLookahead);
    }
    return true;
}

namespace {

// The first place in [from, to) where a text may be cut into parts measured apart (see
// breaksFreshAt), or -1.
qsizetype freshPlaceIn(const TextMeasurer::TextCopy& copy, qsizetype length, qsizetype from, qsizetype to)
{
    constexpr qsizetype step = 4096;
    for (qsizetype at = std::max<qsizetype>(from, 2); at < to; at += step) {
        const qsizetype stop = std::min(to, at + step);
        // With the two units before and the one after, which decide it.
        const QString seen = copy(at - 2, std::min(length, stop + 1));
        for (qsizetype p = at; p < stop; ++p)
            if (breaksFreshAt(seen, p - at + 2))
                return p;
    }
    return -1;
}

} // namespace

bool TextMeasurer::measureWordsInParts(const QFont& font, qsizetype length, const TextCopy& copy, WordTable& out,
                                       const std::atomic<bool>* cancel, qsizetype partUnits, qsizetype window)
{
    const qsizetype partSize = std::max<qsizetype>(partUnits, 1);
    const qsizetype count = (length + partSize - 1) / partSize;
    if (count <= 1) {
        QString seen;
        return TextMeasurer(fontOfItsOwn(font)).measureWords(
                length,
                [&](qsizetype from, qsizetype to) {
                    seen = copy(from, to);
                    return QStringView(seen);
                },
                out, cancel, window);
    }
    // A part k covers [k * partSize, (k + 1) * partSize) nominally; it is measured from the
    // first fresh place in it up to the first one at or after its end, which is where the
    // next part that has one begins: the parts tile the text at breaks that start afresh,
    // so each gives the words one pass gives there. A part without a fresh place is empty.
    struct Part {
        WordTable table;
        WordKeys keys;
        bool measured = false;
    };
    struct Parts {
        explicit Parts(qsizetype n) : left(n), parts(std::size_t(n)) {}
        std::atomic<qsizetype> next{0};
        std::latch left;
        std::vector<Part> parts;
    };
    auto state = std::make_shared<Parts>(count);
    // Run by the calling thread and by helpers on the pool. A helper that starts after every
    // part was taken returns at once, so nothing else it refers to need outlive the call:
    // the call waits for every part taken.
    auto work = [state, &copy, &font, length, partSize, count, cancel, window] {
        std::optional<TextMeasurer> measurer;  // made once a part is taken
        for (qsizetype k = state->next.fetch_add(1); k < count; k = state->next.fetch_add(1)) {
            Part& part = state->parts[std::size_t(k)];
            const qsizetype from = k * partSize;
            const qsizetype to = std::min(length, from + partSize);
            const qsizetype start = k == 0 ? 0 : freshPlaceIn(copy, length, from, to);
            if (start >= 0) {
                if (!measurer)
                    measurer.emplace(fontOfItsOwn(font));
                QString seen;
                part.measured = measurer->measureRange(
                    length, start, to,
                    [&](qsizetype a, qsizetype b) {
                        seen = copy(a, b);
                        return QStringView(seen);
                    },
                    part.table, part.keys, cancel, window);
            } else {
                part.measured = true;
            }
            state->left.count_down();
        }
    };
    const qsizetype helpers = std::min<qsizetype>(count, QThreadPool::globalInstance()->maxThreadCount()) - 1;
    for (qsizetype i = 0; i < helpers; ++i)
        QThreadPool::globalInstance()->start(work);
    work();
    state->left.wait();
    if (!std::all_of(state->parts.begin(), state->parts.end(), [](const Part& p) { return p.measured; }))
        return false;

    // Words numbered as one pass numbers them, by their first appearance: the parts in
    // order, each part's new words in its own order of appearance.
    std::unordered_map<std::u16string_view, std::uint32_t> ids;  // views into the parts' keys
    std::vector<std::u16string_view> keyOf;
    std::vector<std::uint32_t> idOf;
    for (Part& part : state->parts) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const WordTable& table = part.table;
        keyOf.assign(table.words.size(), {});
        for (const auto& [key, id] : part.keys.known)
            keyOf[id] = key;
        idOf.assign(table.words.size(), 0);
        for (std::size_t id = 0; id < table.words.size(); ++id) {
            const auto [it, added] = ids.try_emplace(keyOf[id], std::uint32_t(out.words.size()));
            if (added) {
                WordTable::Word w = table.words[id];
                const auto first = table.atoms.begin() + w.firstAtom;
                w.firstAtom = std::uint32_t(out.atoms.size());
                out.atoms.insert(out.atoms.end(), first, first + w.atomCount);
                out.words.push_back(w);
            }
            idOf[id] = it->second;
        }
        for (std::size_t i = 0, n = table.sequence.size(); i < n; ++i)
            out.sequence.push_back(idOf[table.sequence[i]]);
        // Given back as it goes: the merged sequence grows as the parts' go.
        part.table = WordTable();
    }
    return true;
}

} // namespace dovrin::model
