#include "model/rich_text.h"

#include "model/chat_reader.h"

#include <algorithm>

namespace dovrin::model {
namespace {

constexpr int breakRun = 20;

bool resetsRun(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t'; }

// Soft-breaks `text` onto the end of `out`; with `map`, map[i] is where the text's unit i
// landed in `out`.
void softBreakInto(QStringView text, QString& out, std::vector<int>* map)
{
    if (map)
        map->resize(std::size_t(text.size()) + 1);
    int run = 0;
    const qsizetype n = text.size();
    // Written through a pointer into room made once: appending unit by unit costs a long
    // text several times as much.
    const qsizetype before = out.size();
    out.resize(before + n + n / breakRun + 1);
    char16_t* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* w = start + before;
    const auto* const in = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < n;) {
        const char16_t c = in[i];
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1]);
        if (map)
            (*map)[std::size_t(i)] = int(w - start);
        *w++ = c;
        if (pair) {
            if (map)
                (*map)[std::size_t(i + 1)] = int(w - start);
            *w++ = in[i + 1];
        }
        i += pair ? 2 : 1;
        if (resetsRun(c)) {
            run = 0;
        } else if (++run == breakRun) {
            *w++ = zeroWidthSpace;
            run = 0;
        }
    }
    out.truncate(w - start);
    if (map)
        (*map)[std::size_t(n)] = int(out.size());
}

bool isLinkSpace(QChar c) { return isEcmaSpace(c.unicode()); }

// Length of a match of https?://[^\s]+ starting at `at`, or 0.
qsizetype linkLengthAt(QStringView text, qsizetype at)
{
    if (!text.mid(at, 4).startsWith(u"http", Qt::CaseInsensitive))
        return 0;
    qsizetype p = at + 4;
    if (p < text.size() && (text[p] == u's' || text[p] == u'S'))
        ++p;
    if (!text.mid(p, 3).startsWith(u"://"))
        return 0;
    p += 3;
    const qsizetype bodyStart = p;
    while (p < text.size() && !isLinkSpace(text[p]))
        ++p;
    return p > bodyStart ? p - at : 0;
}

// Where the units of one soft-broken piece land, walked forward only: the breaks
// softBreakInto inserts before each position, counted as it would insert them.
class SoftBreakCursor {
public:
    explicit SoftBreakCursor(QStringView piece) : piece_(piece) {}

    // Breaks inserted before unit p lands (p on a code point boundary or inside a pair).
    int breaksBefore(qsizetype p)
    {
        const qsizetype n = piece_.size();
        while (next_ < n) {
            const char16_t c = piece_[next_].unicode();
            const bool pair = QChar::isHighSurrogate(c) && next_ + 1 < n && QChar::isLowSurrogate(piece_[next_ + 1].unicode());
            const qsizetype end = next_ + (pair ? 2 : 1);
            if (end > p)
                break;
            next_ = end;
            if (resetsRun(c)) {
                run_ = 0;
            } else if (++run_ == breakRun) {
                ++breaks_;
                run_ = 0;
            }
        }
        return breaks_;
    }

private:
    QStringView piece_;
    qsizetype next_ = 0;  // the first unit not yet walked
    int run_ = 0;
    int breaks_ = 0;
};

} // namespace

QString _softBreak(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / breakRun + 1);
    softBreakInto(text, out, nullptr);
    return out;
}

std::vector<TextRange> findWebLinks(QStringView text)
{
    // Every link holds "://" right after its "http" or "https", so the scan goes from one
    // "://" to the next (a plain search, where one ignoring case costs a long text much
    // more) and looks back for the scheme. These positions rise with the "://", so the
    // links come out left to right, none inside an earlier one, as a scan for "http" finds them.
    std::vector<TextRange> links;
    // Every link holds "://", and no other character matches ":" in any case.
    if (!text.contains(u':'))
        return links;
    qsizetype from = 0;
    for (qsizetype colon = text.indexOf(u':', 4); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        if (!text.mid(colon).startsWith(u"://"))
            continue;
        qsizetype at = colon - 4;
        if (colon >= 5 && (text[colon - 1] == u's' || text[colon - 1] == u'S')
            && text.mid(colon - 5, 4).startsWith(u"http", Qt::CaseInsensitive))
            at = colon - 5;
        if (at < from || !text.mid(at, 4).startsWith(u"http", Qt::CaseInsensitive))
            continue;
        if (const qsizetype len = linkLengthAt(text, at)) {
            links.push_back({int(at), int(len)});
            from = at + len;
            colon = std::max(colon, from - 1);
        }
    }
    return links;
}

void _appendSpansWithHighlight(QStringView piece, QStringView query, RichText& out)
{
    if (query.isEmpty()) {
        softBreakInto(piece, out.text, nullptr);
        return;
    }
    std::vector<int> map;
    softBreakInto(piece, out.text, &map);
    for (qsizetype at = piece.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = piece.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
        const qsizetype end = at + query.size();
        // A break inserted right after the occurrence stays outside it.
        const int start = map[std::size_t(at)];
        const int stop = map[std::size_t(end - 1)] + 1;
        out.highlights.push_back({start, stop - start});
    }
}

RichText _buildMacOSClickableText(QStringView text, QStringView query)
{
    RichText out;
    out.text.reserve(text.size() + text.size() / breakRun + 1);
    qsizetype done = 0;
    for (const TextRange& link : findWebLinks(text)) {
        _appendSpansWithHighlight(text.mid(done, link.start - done), query, out);
        const QStringView url = text.mid(link.start, link.length);
        const int start = int(out.text.size());
        softBreakInto(url, out.text, nullptr);
        out.links.push_back({{start, int(out.text.size()) - start}, url.toString()});
        done = link.end();
    }
    _appendSpansWithHighlight(text.mid(done), query, out);
    forDisplay(out.text);
    return out;
}

DisplayedText::DisplayedText(QStringView text, qsizetype markEvery) : text_(text)
{
    const std::vector<TextRange> links = findWebLinks(text);
    for (const TextRange& link : links) {
        edges_.push_back(link.start);
        edges_.push_back(link.end());
    }
    // One walk over the whole text: its displayed length, the marks, and where each link
    // lands in the displayed form.
    std::vector<qsizetype> shownEdges;
    shownEdges.reserve(edges_.size());
    Cursor at;
    const qsizetype step = std::max<qsizetype>(markEvery, 1);
    do {
        marks_.push_back(at);
        walk(at, 0, at.shown + step, nullptr, &shownEdges);
    } while (at.text < text_.size());
    while (shownEdges.size() < edges_.size())
        shownEdges.push_back(at.shown);
    size_ = at.shown;
    for (std::size_t k = 0; k < links.size(); ++k) {
        const qsizetype start = shownEdges[2 * k];
        links_.push_back({{int(start), int(shownEdges[2 * k + 1] - start)},
                          text_.mid(links[k].start, links[k].length).toString()});
    }
}

void DisplayedText::walk(Cursor& at, qsizetype shownFrom, qsizetype shownEnd, QString* written,
                         std::vector<qsizetype>* shownEdges) const
{
    // `written` holds room for [shownFrom, shownEnd): filled through one pointer, as
    // appending unit by unit costs a long text several times as much.
    char16_t* const out = written ? reinterpret_cast<char16_t*>(written->data()) : nullptr;
    const auto* const in = reinterpret_cast<const char16_t*>(text_.utf16());
    const qsizetype n = text_.size();
    auto emit = [&](char16_t c) {
        if (out && at.shown >= shownFrom && at.shown < shownEnd)
            out[at.shown - shownFrom] = c;
        ++at.shown;
    };
    while (at.text < n && at.shown < shownEnd) {
        // Each piece between link edges is soft-broken on its own.
        while (at.edge < edges_.size() && edges_[at.edge] <= at.text) {
            at.run = 0;
            if (shownEdges)
                shownEdges->push_back(at.shown);
            ++at.edge;
        }
        const qsizetype pieceEnd = at.edge < edges_.size() ? edges_[at.edge] : n;
        const char16_t c = in[at.text];
        const bool pair = QChar::isHighSurrogate(c) && at.text + 1 < pieceEnd && QChar::isLowSurrogate(in[at.text + 1]);
        const bool breaks = !resetsRun(c) && at.run + 1 == breakRun;
        // As forDisplay turns the units, "\r" by what follows it in the displayed form.
        if (c == u'\n') {
            emit(QChar::LineSeparator);
        } else if (c == u'\r') {
            const bool beforeNewline = !breaks && at.text + 1 < n && in[at.text + 1] == u'\n';
            emit(beforeNewline ? zeroWidthSpace : char16_t(QChar::LineSeparator));
        } else if (c == u'\t') {
            emit(u' ');
        } else {
            emit(c);
            if (pair)
                emit(in[at.text + 1]);
        }
        at.text += pair ? 2 : 1;
        if (resetsRun(c)) {
            at.run = 0;
        } else if (breaks) {
            emit(zeroWidthSpace);
            at.run = 0;
        } else {
            ++at.run;
        }
    }
}

QString DisplayedText::mid(qsizetype from, qsizetype length) const
{
    from = std::clamp<qsizetype>(from, 0, size_);
    length = std::clamp<qsizetype>(length, 0, size_ - from);
    if (length == 0)
        return QString();
    QString out(length, Qt::Uninitialized);
    auto mark = std::partition_point(marks_.begin(), marks_.end(), [from](const Cursor& c) { return c.shown <= from; });
    Cursor at = *(mark - 1);
    walk(at, from, from + length, &out, nullptr);
    return out;
}

std::vector<TextRange> highlightRanges(QStringView text, QStringView query, const std::atomic<bool>* cancel)
{
    std::vector<TextRange> out;
    if (query.isEmpty())
        return out;
    qsizetype shownBefore = 0;  // length of the soft-broken text before the piece
    auto piece = [&](QStringView part) {
        SoftBreakCursor cursor(part);
        for (qsizetype at = part.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = part.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            const qsizetype last = at + query.size() - 1;
            const qsizetype start = shownBefore + at + cursor.breaksBefore(at);
            // As in _appendSpansWithHighlight: up to the last unit, a break after it left out.
            const qsizetype stop = shownBefore + last + cursor.breaksBefore(last) + 1;
            out.push_back({int(start), int(stop - start)});
        }
        shownBefore += part.size() + cursor.breaksBefore(part.size());
    };
    qsizetype done = 0;
    for (const TextRange& link : findWebLinks(text)) {
        piece(text.mid(done, link.start - done));
        const QStringView url = text.mid(link.start, link.length);
        shownBefore += url.size() + SoftBreakCursor(url).breaksBefore(url.size());
        done = link.end();
    }
    piece(text.mid(done));
    return out;
}

void forDisplay(QString& text)
{
    const qsizetype n = text.size();
    const auto* const in = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    while (i < n && in[i] != u'\n' && in[i] != u'\r' && in[i] != u'\t')
        ++i;
    if (i == n)
        return;
    // Through one pointer: indexing a QString checks for sharing at every unit.
    char16_t* const p = reinterpret_cast<char16_t*>(text.data());
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'\n')
            p[i] = QChar::LineSeparator;
        else if (c == u'\r')
            p[i] = (i + 1 < n && p[i + 1] == u'\n') ? zeroWidthSpace : char16_t(QChar::LineSeparator);
        else if (c == u'\t')
            p[i] = u' ';
    }
}

} // namespace dovrin::model
