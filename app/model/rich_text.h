#pragma once
// The text a bubble shows: break opportunities in long runs, web links as clickable
// ranges and the live search highlight as ranges over the same text. Plain data; the
// list paints it and hit-tests its links.
//
// Break opportunities do not depend on the query: highlighting while typing never moves
// a line break, so an item's height stays what the list computed for it.

#include <QString>
#include <QStringView>

#include <atomic>
#include <vector>

namespace dovrin::model {

// U+200B, the break opportunity _softBreak inserts.
inline constexpr char16_t zeroWidthSpace = 0x200B;

// Copies the text by code points and inserts U+200B after every 20th consecutive code
// point other than " ", "\n" and "\t" (any of those three restarts the count).
QString _softBreak(QStringView text);

struct TextRange {
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
    bool operator==(const TextRange&) const = default;
};

// A match of https?://[^\s]+ in any case, as an offset range into the searched text.
std::vector<TextRange> findWebLinks(QStringView text);

struct RichLink {
    TextRange range;  // into RichText::text (soft breaks included)
    QString url;      // exactly as matched, without soft breaks
};

struct RichText {
    QString text;  // soft breaks inserted; newlines as U+2028, see forDisplay()
    std::vector<RichLink> links;
    std::vector<TextRange> highlights;  // ascending, never overlapping, never inside a link
};

// Appends a piece of plain text, soft-broken, and marks every occurrence of `query`
// (ignoring case, left to right, without overlap) as highlighted. An empty query marks
// nothing. Occurrences are found in the piece as written, so inserted breaks never hide one.
void _appendSpansWithHighlight(QStringView piece, QStringView query, RichText& out);

// The rendered form of a message text: links (never highlighted) between highlighted
// plain pieces, each piece soft-broken on its own.
RichText _buildMacOSClickableText(QStringView text, QStringView query);

// The displayed form of a long text, _buildMacOSClickableText(text, {}), without holding
// it: the text stays where it is, and any part of the displayed form is made when asked
// for, from the nearest of marks set every `markEvery` units. Painting a text of megabytes
// asks for a few lines of it at a time.
class DisplayedText {
public:
    DisplayedText() = default;
    // The text must outlive this object.
    explicit DisplayedText(QStringView text, qsizetype markEvery = 4096);

    // Units of the displayed form.
    qsizetype size() const { return size_; }
    // Its units [from, from + length).
    QString mid(qsizetype from, qsizetype length) const;
    QStringView source() const { return text_; }
    // Its links, as _buildMacOSClickableText gives them.
    const std::vector<RichLink>& links() const { return links_; }

private:
    // Where a walk over the text stands: at a code point, with the soft-break run so far
    // and the next edge of a piece (a link's start or end) ahead.
    struct Cursor {
        qsizetype text = 0;
        qsizetype shown = 0;
        int run = 0;
        std::size_t edge = 0;
    };
    // Walks on until `shownEnd`, appending the displayed units from `shownFrom` on to `out`.
    // With `shownEdges`, notes where each edge passed lands.
    void walk(Cursor& at, qsizetype shownFrom, qsizetype shownEnd, QString* out,
              std::vector<qsizetype>* shownEdges) const;

    QStringView text_;
    std::vector<qsizetype> edges_;  // link starts and ends in the text, ascending
    std::vector<Cursor> marks_;
    std::vector<RichLink> links_;
    qsizetype size_ = 0;
};

// The highlights _buildMacOSClickableText(text, query) gives, found without building the
// text: one pass, nothing allocated but the result, for texts of many megabytes (worker
// threads; stops early, with what it found so far, once `cancel` turns true).
std::vector<TextRange> highlightRanges(QStringView text, QStringView query,
                                       const std::atomic<bool>* cancel = nullptr);

// Rewrites line ends for painting without changing the text's length: "\n" and a lone
// "\r" become U+2028 (a forced line break), "\r" before "\n" becomes U+200B, a tab a blank.
void forDisplay(QString& text);

} // namespace dovrin::model
