#pragma once
// Line breaking of bubble texts without laying them out again on every resize.
//
// A text is measured once into atoms: the runs between its break opportunities, each
// with the width of its ink and of the blanks that trail it. Breaking into lines at any
// width is then a greedy pass over those numbers, fast enough for a whole chat per resize.
// The painter lays each line out with exactly the characters this pass gave it, so the
// height computed here is the height drawn.

#include "model/paged_storage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace dovrin::model {

// Widths are kept in quarter points.
inline constexpr double atomUnit = 4.0;

struct TextAtom {
    enum Flag : std::uint8_t {
        MandatoryBreak = 1,  // a forced line break follows the atom
        Glued = 2,           // a piece of an over-long word: breaks here only when it must
    };
    std::uint16_t length = 0;  // UTF-16 units, trailing blanks and a line separator included
    std::uint16_t ink = 0;     // width without the trailing blanks
    std::uint16_t space = 0;   // width of the trailing blanks
    std::uint8_t flags = 0;
    std::uint8_t reserved = 0;
};
static_assert(sizeof(TextAtom) == 8);

// An atom in four bytes, as the layout keeps the atoms of a whole chat: a length of up to
// 255 units, ink of up to 4095.75 points and blanks of up to 63.75 points. Atoms beyond
// those bounds (a long run of blanks) are kept as they are.
struct PackedAtom {
    std::uint32_t bits = 0;

    static bool fits(const TextAtom& a)
    {
        return a.length <= 0xFF && a.ink <= 0x3FFF && a.space <= 0xFF && a.flags <= 3 && a.reserved == 0;
    }
    static PackedAtom of(const TextAtom& a)
    {
        return {std::uint32_t(a.length) | std::uint32_t(a.ink) << 8 | std::uint32_t(a.space) << 22
                | std::uint32_t(a.flags) << 30};
    }
    TextAtom unpacked() const
    {
        return {std::uint16_t(bits & 0xFF), std::uint16_t(bits >> 8 & 0x3FFF), std::uint16_t(bits >> 22 & 0xFF),
                std::uint8_t(bits >> 30), 0};
    }
};
static_assert(sizeof(PackedAtom) == 4);

struct TextLine {
    int start = 0;   // UTF-16 offset of the line's first unit
    int length = 0;  // units, trailing blanks and separator included
    double width = 0;  // ink width, trailing blanks excluded
};

// Breaks the atoms into lines no wider than maxWidth: a run that does not fit moves to
// the next line; a word wider than a whole line is broken between its glued pieces.
// Returns the number of lines (at least 1 for a non-empty text); fills `lines` when given.
int breakLines(std::span<const TextAtom> atoms, double maxWidth, std::vector<TextLine>* lines = nullptr);

// The widest line when nothing wraps (the text's natural width).
double naturalWidth(std::span<const TextAtom> atoms);

// The words of a long text in order, as indexes into its table of distinct words: two
// bytes each while the table holds fewer than 65,536 (chats repeat a few thousand words),
// four from the first that needs more. Paged, so a text of millions of words grows it
// without copying what it holds.
class WordSequence {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint32_t operator[](std::size_t i) const { return wide_ ? wideIds_[i] : narrowIds_[i]; }
    std::uint32_t back() const { return (*this)[size_ - 1]; }
    void push_back(std::uint32_t id)
    {
        if (!wide_ && id > 0xFFFF) {
            for (std::size_t i = 0; i < size_; ++i)
                wideIds_.push_back(narrowIds_[i]);
            narrowIds_.release();
            wide_ = true;
        }
        if (wide_)
            wideIds_.push_back(id);
        else
            narrowIds_.push_back(std::uint16_t(id));
        ++size_;
    }
    std::size_t memoryBytes() const { return narrowIds_.capacityBytes() + wideIds_.capacityBytes(); }

private:
    PagedVector<std::uint16_t, 13> narrowIds_;
    PagedVector<std::uint32_t, 12> wideIds_;
    bool wide_ = false;
    std::size_t size_ = 0;
};

// A long text measured once into its distinct words. Chat texts repeat their words (a
// pasted log, one letter held down), so a text of millions of words keeps a table of the
// distinct ones and the text as a sequence of indexes into it: breaking it at a width is
// a pass over the sequence with each word's width at hand, and a word's pieces are only
// looked at when it has to be cut. A word is the run between two break opportunities,
// its trailing blanks and line separator included: the atoms one measure() step makes.
struct WordTable {
    struct Word {
        std::uint32_t firstAtom = 0;
        std::uint32_t atomCount = 0;
        std::uint32_t length = 0;  // UTF-16 units
        std::uint16_t lastSpace = 0;
        bool mandatory = false;    // ends with a forced line break
        std::int64_t ink = 0;      // quarter points from the word's start to its last ink
    };
    std::vector<TextAtom> atoms;  // the distinct words' atoms, one word after another
    std::vector<Word> words;
    WordSequence sequence;

    std::size_t memoryBytes() const
    {
        return atoms.capacity() * sizeof(TextAtom) + words.capacity() * sizeof(Word) + sequence.memoryBytes();
    }
};

// breakLines over a word table: the same lines as over the table's atoms written out.
int breakLines(const WordTable& table, double maxWidth, std::vector<TextLine>* lines = nullptr);

// The widths of the short runs a measurer has shaped, by their units. Chats repeat their
// words, so most runs are found here; a lookup hashes the run in place and allocates
// nothing (a QString key per lookup cost more than the shaping it saved).
class RunWidths {
public:
    // The run's width in quarter points, or -1 when it is not known.
    int find(QStringView run) const;
    void insert(QStringView run, std::uint16_t width);
    std::size_t size() const { return count_; }
    void clear();
    std::size_t memoryBytes() const
    {
        return slots_.capacity() * sizeof(Slot) + units_.capacity() * sizeof(char16_t);
    }

private:
    struct Slot {
        std::uint32_t offset = 0;  // into units_
        std::uint16_t length = 0;  // 0: the slot is free
        std::uint16_t width = 0;
        std::uint32_t hash = 0;
    };
    static std::uint32_t hashOf(QStringView run);
    std::size_t slotOf(QStringView run, std::uint32_t hash) const;
    void grow();

    std::vector<Slot> slots_;  // a power of two of them, at most half used
    std::vector<char16_t> units_;
    std::size_t count_ = 0;
};

// A font equal to `font` whose shared data is its own: a font caches its engine in that
// data, and threads that share it keep throwing each other's engine out.
QFont fontOfItsOwn(const QFont& font);

// Measures display texts (forDisplay form: U+2028 for line ends) in one font.
class TextMeasurer {
public:
    explicit TextMeasurer(const QFont& font);

    const QFont& font() const { return font_; }
    const QFontMetricsF& metrics() const { return metrics_; }
    // The distance between the tops of two lines, whole points.
    double lineHeight() const { return lineHeight_; }

    // Appends the text's atoms to `out`. Words wider than `overlongWidth` are also cut
    // into glued pieces between their grapheme clusters.
    void measure(QStringView text, std::vector<TextAtom>& out) const;

    // Measures a text into its word table; returns false (the table half filled) when
    // `cancel` turned true on the way. For worker threads: each thread its own measurer.
    // The text is looked at about `window` units at a time (tests make it small).
    bool measureWords(QStringView text, WordTable& out, const std::atomic<bool>* cancel = nullptr,
                      qsizetype window = qsizetype(1) << 16) const;
    // The same over a text of `length` units that is not held whole: units(from, to) gives
    // its units [from, to), valid until the next call.
    using TextWindow = std::function<QStringView(qsizetype from, qsizetype to)>;
    bool measureWords(qsizetype length, const TextWindow& units, WordTable& out,
                      const std::atomic<bool>* cancel = nullptr, qsizetype window = qsizetype(1) << 16) const;
    // How far past a window's last break the boundary finder is given text.
    static constexpr qsizetype windowLookahead = 64;

    // measureWords over a text cut into parts of about `partUnits` units, measured at once
    // on threads of Qt's global pool and the calling one, each with a measurer of its own,
    // and merged in order: the very table one pass gives. `copy(from, to)` gives the units
    // [from, to) and is called from several threads at once.
    using TextCopy = std::function<QString(qsizetype from, qsizetype to)>;
    static bool measureWordsInParts(const QFont& font, qsizetype length, const TextCopy& copy, WordTable& out,
                                    const std::atomic<bool>* cancel, qsizetype partUnits,
                                    qsizetype window = qsizetype(1) << 16);

    // Width of a plain run of text in this font.
    double advance(QStringView text) const;

    static constexpr double overlongWidth = 120;

private:
    struct WordKeys;
    // Measures the words from `from` (0 or a place where breaks start afresh) on, until
    // the first such place at or after `stopFrom` (or the end of the text).
    bool measureRange(qsizetype length, qsizetype from, qsizetype stopFrom, const TextWindow& units, WordTable& out,
                      WordKeys& keys, const std::atomic<bool>* cancel, qsizetype window) const;
    std::uint16_t units(QStringView run) const;
    // The atoms of one run between two break opportunities.
    void measureSegment(QStringView seg, std::vector<TextAtom>& out) const;
    void measureGraphemes(QStringView word, std::vector<TextAtom>& out) const;
    // The width of one grapheme cluster (a piece of an over-long word).
    double graphemeAdvance(QStringView grapheme) const;

    QFont font_;
    QFontMetricsF metrics_;
    double lineHeight_ = 0;
    mutable RunWidths widthCache_;
    mutable RunWidths graphemeWidths_;  // in 64ths of a point
};

} // namespace dovrin::model
