/*
 * Keeps broken message texts ready for painting and hit-testing. TextPaintCache::paint finds or
 * builds a TextPaint for an item: it rebuilds when the generation or width changed, and only
 * re-marks highlights when the highlight generation moved. A TextPaint shapes each line into its
 * own QTextLayout the first time that line is asked for, and keeps up to 512 of them. Long texts
 * get their query highlights from a pool thread. The result comes back through the WorkerInbox, is
 * ignored once that query's cancel flag is set, and otherwise bumps highlightGeneration_ so the
 * next paint re-marks the item.
 */
#include "model/text_paint.h"

#include "framework/worker_inbox.h"

#include <QTextCharFormat>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dovrin::model {
namespace {

// Laid-out lines a text keeps; a screen holds a few dozen.
constexpr std::size_t laidOutLineLimit = 512;

// The ranges of an ascending, non-overlapping list that meet [from, to).
template <class T, class RangeOf>
std::pair<std::size_t, std::size_t> meeting(std::span<const T> items, int from, int to, RangeOf range)
{
    // Needs ranges ascending by both start and end. This finds the first range that ends after
    // from; for example, with [0,3), [5,8), [10,12) and from 6 it stops at index 1.
    auto first = std::partition_point(items.begin(), items.end(),
                                      [&](const T& x) { return range(x).end() <= from; });
    // From there, it counts on through the ranges that start before to. With to 11 both [5,8) and
    // [10,12) qualify, giving {1, 3}.
    auto last = std::partition_point(first, items.end(), [&](const T& x) { return range(x).start < to; });
    return {std::size_t(first - items.begin()), std::size_t(last - items.begin())};
}

} // namespace

const QTextLayout& TextPaint::lineLayout(int i) const
{
    if (auto it = laidOut_.find(i); it != laidOut_.end())
        return *it->second;
    // The whole map is emptied rather than one entry evicted, which destroys every layout handed
    // out before. A reference from an earlier call must not be kept across this call.
    if (laidOut_.size() >= laidOutLineLimit)
        laidOut_.clear();
    const TextLine& tl = lines[std::size_t(i)];
    QString chars = shownText(tl.start, tl.length);
    // A forced break leaves its separator as the line's last character. It is dropped so it is
    // neither shaped nor counted in length.
    if (!chars.isEmpty() && chars.back() == QChar::LineSeparator)
        chars.chop(1);
    // length is measured after the chop, so tl.start + length is the end of what is actually
    // shaped.
    const int length = int(chars.size());
    // A layout per line holds exactly the characters the breaking gave that line, so what
    // is painted never differs from what the height was computed for.
    auto layout = std::make_unique<QTextLayout>(chars, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> lineFormats;
    // Clips a text range to this line and turns it into line-relative offsets. For a line at 100
    // of length 20, the link [95,110) becomes offset 0, length 10.
    auto mark = [&](const TextRange& r, const QTextCharFormat& format) {
        const int from = std::max(r.start, tl.start);
        const int to = std::min(r.end(), tl.start + length);
        if (from < to)
            lineFormats.push_back({from - tl.start, to - from, format});
    };
    if (formatted_) {
        const std::span<const RichLink> links(rich.links);
        const auto [a, b] = meeting(links, tl.start, tl.start + length, [](const RichLink& l) { return l.range; });
        for (std::size_t k = a; k < b; ++k)
            mark(links[k].range, linkFormat_);
        for (const TextRange& r : highlightsIn(tl.start, tl.start + length))
            mark(r, highlightFormat_);
    }
    layout->setFormats(lineFormats);
    // Keeps the shaped glyphs after endLayout: without them every paint of the line shapes
    // it again, decoding its colour emoji anew.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    // With NoWrap a single QTextLine takes the whole line's characters, so one createLine is
    // enough.
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        // Centring uses the line's measured width: a 200-wide line in a 300-wide block starts at
        // 50. A line wider than the block starts at 0.
        const double x = centred_ ? std::max(0.0, (width - tl.width) / 2) : 0.0;
        // Every layout is placed in the text block's coordinates, so line i sits at i ×
        // lineHeight.
        line.setPosition(QPointF(x, double(i) * lineHeight));
    }
    layout->endLayout();
    return *laidOut_.emplace(i, std::move(layout)).first->second;
}

QString TextPaint::shownText(int start, int length) const
{
    return long_ ? long_->shown.mid(start, length) : rich.text.mid(start, length);
}

std::pair<int, int> TextPaint::linesIn(double top, double bottom) const
{
    const int n = int(lines.size());
    if (n == 0 || lineHeight <= 0 || bottom <= top)
        return {0, 0};
    const int first = int(std::clamp(std::floor(top / lineHeight), 0.0, double(n)));
    const int last = int(std::clamp(std::ceil(bottom / lineHeight), 0.0, double(n)));
    return {first, std::max(first, last)};
}

std::vector<std::pair<QRectF, int>> TextPaint::linkAreas(int first, int last) const
{
    std::vector<std::pair<QRectF, int>> out;
    const std::span<const RichLink> links(rich.links);
    for (int i = first; i < last; ++i) {
        const TextLine& tl = lines[std::size_t(i)];
        // The candidate links are found over tl.length, which includes any separator. The clip
        // below then uses the shaped length.
        const auto [a, b] = meeting(links, tl.start, tl.start + tl.length, [](const RichLink& l) { return l.range; });
        if (a == b)
            continue;
        const QTextLayout& layout = lineLayout(i);
        if (layout.lineCount() == 0)
            continue;
        const QTextLine line = layout.lineAt(0);
        const int length = layout.text().size();
        for (std::size_t k = a; k < b; ++k) {
            const TextRange& r = links[k].range;
            const int from = std::max(r.start, tl.start);
            const int to = std::min(r.end(), tl.start + length);
            if (from >= to)
                continue;
            // cursorToX is relative to the line, so line.x() is added to carry a centred line's
            // offset.
            const double x1 = line.x() + line.cursorToX(from - tl.start);
            const double x2 = line.x() + line.cursorToX(to - tl.start);
            // min and abs keep the rectangle's width positive when the end offset lies left of the
            // start, as in right-to-left text.
            out.emplace_back(QRectF(std::min(x1, x2), double(i) * lineHeight, std::abs(x2 - x1), lineHeight), int(k));
        }
    }
    return out;
}

std::vector<QRectF> TextPaint::linkRects() const
{
    std::vector<QRectF> out;
    for (const auto& [rect, link] : linkAreas(0, int(lines.size())))
        out.push_back(rect);
    return out;
}

std::span<const TextRange> TextPaint::highlightsIn(int from, int to) const
{
    const std::span<const TextRange> all(rich.highlights);
    const auto [a, b] = meeting(all, from, to, [](const TextRange& r) { return r; });
    return all.subspan(a, b - a);
}

TextPaintCache::TextPaintCache(const ItemMeasurer& items, const LayoutFonts& fonts, const TextColors& colors)
    : items_(items)
    , fonts_(fonts)
    , colors_(colors)
    , context_(std::make_unique<WorkerInbox>())
{
}

// Sets the current cancel flag, which every running search was given.
TextPaintCache::~TextPaintCache() { highlightJobs_->store(true); }

void TextPaintCache::reset()
{
    // Cancels outstanding searches before a new inbox replaces the one those workers were handed.
    dropLongHighlights();
    context_ = std::make_unique<WorkerInbox>();
    cache_.clear();
}

const TextPaint& TextPaintCache::paint(int index, double maxWidth, std::uint64_t generation)
{
    // Starts a worker search for a long text that has no highlights yet for the current query. A
    // search already pending for the item is not started twice.
    if (!highlightQuery_.isEmpty() && items_.longTextOf(index) && !longHighlightsOf(index))
        findLongHighlights(index);
    ++useClock_;
    CacheEntry* oldest = nullptr;
    // A single pass either finds the item's entry or remembers the least recently used one to
    // replace.
    for (CacheEntry& e : cache_) {
        if (e.index == index) {
            // Compared exactly: any change in generation or width rebuilds the lines. Otherwise
            // only a newer highlight generation is handled, and the lines are kept.
            if (e.paint->generation != generation || e.paint->maxWidth != maxWidth) {
                e.paint = build(index, maxWidth);
                e.paint->generation = generation;
            } else if (e.paint->highlightGeneration != highlightGeneration_) {
                highlight(*e.paint, index);
            }
            e.lastUse = useClock_;
            return *e.paint;
        }
        if (!oldest || e.lastUse < oldest->lastUse)
            oldest = &e;
    }
    // The cache grows to 192 entries. After that each miss overwrites the oldest entry.
    if (cache_.size() < cacheCapacity) {
        cache_.push_back({});
        oldest = &cache_.back();
    }
    oldest->index = index;
    oldest->lastUse = useClock_;
    oldest->paint = build(index, maxWidth);
    oldest->paint->generation = generation;
    return *oldest->paint;
}

std::unique_ptr<TextPaint> TextPaintCache::build(int index, double maxWidth) const
{
    auto tp = std::make_unique<TextPaint>();
    const MessageList& list = *items_.list();
    const MessageItem& item = list.at(index);
    const bool notice = item.kind == MessageKind::SystemNotice;
    // Notices never use a long text; they get their own text, font, line height and centring.
    const LongText* longText = notice ? nullptr : items_.longTextOf(index);
    if (notice)
        tp->rich.text = ItemMeasurer::noticeText(list.displayText(item));
    else if (longText)
        tp->rich.links = longText->shown.links();
    else
        tp->rich = _buildMacOSClickableText(list.displayText(item), {});
    tp->long_ = longText;

    if (longText)
        tp->lines = items_.takeLongLines(index, maxWidth);
    else
        breakLines(items_.atomsOf(index), maxWidth, &tp->lines);
    tp->maxWidth = maxWidth;
    for (const TextLine& l : tp->lines)
        tp->width = std::max(tp->width, l.width);
    // Rounded up, then capped at the break width, with a negative width treated as 0. A widest
    // line of 180.3 broken at 180 gives 180.
    tp->width = std::min(std::ceil(tp->width), std::max(maxWidth, 0.0));
    tp->font_ = notice ? fonts_.notice : fonts_.text;
    tp->lineHeight = notice ? items_.noticeLineHeight() : items_.textLineHeight();
    tp->centred_ = notice;
    highlight(*tp, index);
    return tp;
}

void TextPaintCache::highlight(TextPaint& tp, int index) const
{
    const MessageList& list = *items_.list();
    const MessageItem& item = list.at(index);
    // Formats are fixed into each layout when it is made, so the lines already laid out must be
    // shaped again.
    tp.laidOut_.clear();
    // Stamped before the notice check, so a notice is not re-marked on every paint. Notices keep
    // formatted_ false and get no link or highlight formats.
    tp.highlightGeneration = highlightGeneration_;
    if (item.kind == MessageKind::SystemNotice)
        return;
    // The text and its breaks do not depend on the query: only the marked ranges change.
    tp.rich.highlights.clear();
    if (!highlightQuery_.isEmpty()) {
        if (items_.longTextOf(index)) {
            // Found on a worker (paint asks for them); until then the text shows none.
            if (const std::vector<TextRange>* found = longHighlightsOf(index))
                tp.rich.highlights = *found;
        } else {
            tp.rich.highlights = _buildMacOSClickableText(list.displayText(item), highlightQuery_).highlights;
        }
    }
    // One format each for all links and all highlights: a text can hold a great many.
    tp.formatted_ = true;
    tp.linkFormat_ = QTextCharFormat();
    tp.linkFormat_.setForeground(item.rightSide ? colors_.linkOnAccent : colors_.link);
    tp.linkFormat_.setFontUnderline(true);
    tp.highlightFormat_ = QTextCharFormat();
    tp.highlightFormat_.setBackground(colors_.highlight);
    tp.highlightFormat_.setForeground(colors_.highlightText);
}

void TextPaintCache::setHighlightQuery(const QString& query)
{
    // An unchanged query leaves the kept highlights and cached texts as they are.
    if (query == highlightQuery_)
        return;
    highlightQuery_ = query;
    dropLongHighlights();
    ++highlightGeneration_;
}

void TextPaintCache::dropLongHighlights()
{
    // The old flag tells earlier searches to stop and their results to be ignored. New searches
    // get a fresh flag. Clearing the pending list lets each long text be searched again for the
    // new query.
    highlightJobs_->store(true);
    highlightJobs_ = std::make_shared<std::atomic<bool>>(false);
    longHighlights_.clear();
    longHighlightsPending_.clear();
}

const std::vector<TextRange>* TextPaintCache::longHighlightsOf(int index) const
{
    for (const auto& [i, ranges] : longHighlights_)
        if (i == index)
            return &ranges;
    return nullptr;
}

void TextPaintCache::findLongHighlights(int index)
{
    if (std::find(longHighlightsPending_.begin(), longHighlightsPending_.end(), index) != longHighlightsPending_.end())
        return;
    longHighlightsPending_.push_back(index);
    // Copied so the worker keeps the query and flag as they were when it started, even if
    // setHighlightQuery replaces them meanwhile.
    const auto cancel = highlightJobs_;
    const QString query = highlightQuery_;
    // Read where the list keeps it, as a long text is measured; taken on a turn of the
    // event loop of its own, never inside the paint that asked.
    const std::shared_ptr<const MessageList>& list = items_.list();
    // The lambda holds its own copy of the list pointer and a copy of the text. The text is read
    // on the calling thread, before the job starts.
    QThreadPool::globalInstance()->start([list, text = list->text(list->at(index)), query, cancel, index,
                                          inbox = context_->sender(), this] {
        std::vector<TextRange> found = highlightRanges(text, query, cancel.get());
        inbox.post([this, index, cancel, ranges = std::move(found)]() mutable {
            // A result for a query that has since been replaced or reset is discarded, leaving
            // nothing recorded.
            if (cancel->load())
                return;
            longHighlights_.emplace_back(index, std::move(ranges));
            std::erase(longHighlightsPending_, index);
            // The item paints again with them; its lines stay as they are.
            ++highlightGeneration_;
            if (onChanged)
                onChanged();
        });
    });
}

} // namespace dovrin::model
