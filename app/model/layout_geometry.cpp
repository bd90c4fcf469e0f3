/*
 * Works out where each measured chat item stands at the list width, keeping the items' tops as
 * running sums in tops_ that ensureLayout extends up to ItemMeasurer::count(). Every public query
 * calls ensureLayout first; when the width has changed, it restarts from item 0 and bumps
 * generation_, which goes along with each paint request. A height comes from breaking the
 * measurer's atoms, or a long text's kept lines, at contentWidthLimit. geometry then places the
 * frame, name, content, time and action rectangles inside that height. reset starts over for a new
 * list.
 */
#include "model/layout_geometry.h"

#include <QFontMetricsF>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dovrin::model {
namespace {

// Bubble frame.
constexpr double gapV = 3;        // above and below each bubble
constexpr double padX = 12;
constexpr double padTop = 8;
constexpr double padBottom = 7;
constexpr double nameGap = 3;
constexpr double timeGap = 3;

// System notice card.
constexpr double noticeMarginV = 6;
constexpr double noticePadX = 14;
constexpr double noticePadY = 9;
constexpr double noticeIcon = 13;
constexpr double noticeIconGap = 6;

// Date header pill.
constexpr double dateMarginV = 10;
constexpr double datePadX = 12;
constexpr double datePadY = 5;

// Media cards.
constexpr double cardPad = 10;
constexpr double cardIcon = 36;
constexpr double cardGap = 10;
constexpr double callPad = 10;
constexpr double callIcon = 20;
constexpr double callGap = 8;
constexpr double audioButton = 36;

// Rounded up to a whole pixel, so the fixed parts of a bubble's height are whole numbers.
double lineOf(const QFont& f) { return std::ceil(QFontMetricsF(f).lineSpacing()); }

} // namespace

// Sizes that depend only on the fonts and the kinds table. They are worked out once in the
// constructor, so heights and geometry never measure these strings again.
struct LayoutGeometry::Metrics {
    double nameHeight = 0;
    double timeHeight = 0;
    double labelHeight = 0;
    double captionHeight = 0;
    double dateHeight = 0;
    double outgoingWidth = 0;
    double incomingWidth = 0;
    std::array<double, messageKindCount> captionWidth{};  // by kind
    double playingWidth = 0;
    double audioTitleWidth = 0;
};

LayoutGeometry::LayoutGeometry(const BubbleMetricsTable& kinds, const LayoutFonts& fonts, const ItemMeasurer& items,
                               TextPaintCache& paints)
    : kinds_(kinds)
    , fonts_(fonts)
    , items_(items)
    , paints_(paints)
    , m_(std::make_unique<Metrics>())
{
    m_->nameHeight = lineOf(fonts_.name);
    m_->timeHeight = lineOf(fonts_.time);
    m_->labelHeight = lineOf(fonts_.label);
    m_->captionHeight = lineOf(fonts_.caption);
    // The pill's whole row: the margins outside, the padding inside and one date line. With a 16
    // px date line that gives 20 + 10 + 16 = 46.
    m_->dateHeight = 2 * dateMarginV + 2 * datePadY + lineOf(fonts_.date);
    const QFontMetricsF label(fonts_.label);
    const QFontMetricsF caption(fonts_.caption);
    m_->outgoingWidth = label.horizontalAdvance(QStringLiteral("Outgoing call"));
    m_->incomingWidth = label.horizontalAdvance(QStringLiteral("Incoming call"));
    // Only kinds with a caption get a width. The rest stay 0 from the value-initialised array, so
    // cardNaturalWidth's max picks the file name.
    for (std::size_t k = 0; k < kinds_.size(); ++k)
        if (kinds_[k].caption)
            m_->captionWidth[k] = caption.horizontalAdvance(QString::fromUtf16(kinds_[k].caption));
    // tops_ always holds laidOut_ + 1 entries, and the leading 0 is the first item's top. With no
    // items, contentHeight is just the two paddings.
    tops_.push_back(0);
}

LayoutGeometry::~LayoutGeometry() = default;

void LayoutGeometry::reset()
{
    // The tops of a long chat are given back on a worker, as the measurer gives back its
    // tables: freeing them stalls the thread that does it.
    if (laidOut_ > 100000)
        QThreadPool::globalInstance()->start([old = std::make_shared<PagedVector<std::int32_t>>(
                                                  std::move(tops_))]() mutable { old.reset(); });
    nameWidths_.clear();
    laidOut_ = 0;
    laidOutWidth_ = -1;
    // The generation bump makes every paint or frame requested under the old generation stale for
    // this list.
    tops_.release();
    tops_.push_back(0);
    ++generation_;
}

const TextPaint& LayoutGeometry::textPaint(int index)
{
    // Laying out first means a width change has already bumped generation_ before the paint is
    // asked for. The paint is broken at the same contentWidthLimit as computeHeight used, so its
    // lines match the stored height.
    ensureLayout();
    return paints_.paint(index, contentWidthLimit(items_.list()->at(index)), generation_);
}

double LayoutGeometry::availableWidth() const
{
    // The initial infinite width passes through unchanged, so bubbleMaxWidth falls back to the
    // kind's cap. A finite width loses both side paddings and never goes below 0.
    return std::isfinite(listWidth_) ? std::max(0.0, listWidth_ - 2 * listSidePadding) : listWidth_;
}

double LayoutGeometry::contentWidthLimit(const MessageItem& item) const
{
    const BubbleMetrics& kind = metricsOf(item.kind);
    if (kind.measure == ContentMeasure::Notice) {
        // With 1000 px available, the card is 480 and the text gets 480 - 28 - 13 - 6 = 433.
        const double card = std::min(noticeMaxWidth, availableWidth());
        return std::max(0.0, card - 2 * noticePadX - noticeIcon - noticeIconGap);
    }
    // With 400 px available, the bubble may grow to max(288, 160) = 288, or the kind's cap if that
    // is smaller. The padding then leaves 264 for the text.
    return std::max(0.0, bubbleMaxWidth(availableWidth(), kind.maxCapWidth) - 2 * padX);
}

double LayoutGeometry::bubbleHeight(double contentHeight) const
{
    // With a 16 px name line, a 14 px time line and 40 px of content: 6 + 8 + 16 + 3 + 40 + 3 + 14
    // + 7 = 97.
    return 2 * gapV + padTop + m_->nameHeight + nameGap + contentHeight + timeGap + m_->timeHeight + padBottom;
}

int LayoutGeometry::computeHeight(int index) const
{
    const MessageItem& item = items_.list()->at(index);
    const BubbleMetrics& kind = metricsOf(item.kind);
    double h = 0;
    switch (kind.measure) {
    case ContentMeasure::DatePill: h = m_->dateHeight; break;
    case ContentMeasure::Notice: {
        const int lines = breakLines(items_.atomsOf(index), contentWidthLimit(item));
        h = 2 * noticeMarginV + 2 * noticePadY + lines * items_.noticeLineHeight();
        break;
    }
    case ContentMeasure::Text: {
        // A location bubble shows the fixed-size map preview instead of its text lines, whatever
        // the text's length.
        if (items_.locationOf(index)) {
            h = bubbleHeight(previewContentSize().height());
            break;
        }
        // A long text takes its line count from the measurer's lines, broken at this width and
        // kept for its paint. Short texts break their atoms anew on each call.
        const int lines = items_.longTextOf(index) ? int(items_.longLines(index, contentWidthLimit(item)).size())
                                                   : breakLines(items_.atomsOf(index), contentWidthLimit(item));
        h = bubbleHeight(lines * items_.textLineHeight());
        break;
    }
    case ContentMeasure::CallLabel:
    case ContentMeasure::FileCard:
    case ContentMeasure::Fixed: h = bubbleHeight(kind.contentHeight); break;
    }
    // Rounded up so the tops stay integers; 96.4 becomes 97.
    return int(std::ceil(h));
}

void LayoutGeometry::ensureLayout()
{
    // A new width invalidates every height, so the running sums restart from the leading 0.
    if (laidOutWidth_ != listWidth_) {
        laidOutWidth_ = listWidth_;
        laidOut_ = 0;
        tops_.resize(1);
        // Broken lines and frames belong to the old width.
        ++generation_;
    }
    // Only items the measurer has finished are laid out. Later calls continue from laidOut_,
    // reusing the sum reached so far.
    const int measured = items_.count();
    if (laidOut_ == measured)
        return;
    tops_.resize(std::size_t(measured) + 1);
    std::int32_t y = tops_[std::size_t(laidOut_)];
    for (int i = laidOut_; i < measured; ++i) {
        y += computeHeight(i);
        tops_[std::size_t(i) + 1] = y;
    }
    laidOut_ = measured;
}

int LayoutGeometry::contentHeight()
{
    ensureLayout();
    return int(listTopPadding + tops_.back() + listBottomPadding);
}

int LayoutGeometry::itemTop(int index)
{
    ensureLayout();
    return int(listTopPadding) + tops_[std::size_t(index)];
}

int LayoutGeometry::itemHeight(int index)
{
    ensureLayout();
    // A height is the difference of consecutive tops; index must be below count().
    return tops_[std::size_t(index) + 1] - tops_[std::size_t(index)];
}

int LayoutGeometry::itemAt(double y)
{
    ensureLayout();
    if (items_.count() == 0)
        return -1;
    // The search finds the first top greater than target, and the item just before it holds y.
    // With tops {0, 50, 120} and a local y of 60, lo ends at 2, giving item 1.
    const double local = y - listTopPadding;
    // The last item whose top is at or above y.
    const std::int32_t target = std::int32_t(std::floor(local));
    std::size_t lo = 0, hi = tops_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (tops_[mid] <= target)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int index = int(lo) - 1;
    // A y above the list gives -1 and a y past the last bottom gives count(); both are clamped to
    // the nearest item.
    return std::clamp(index, 0, items_.count() - 1);
}

double LayoutGeometry::nameWidth(const MessageItem& item)
{
    // Items without a sender show no name, so they add no width.
    if (item.sender == noIndex)
        return 0;
    // Widths are cached per sender index, with -1 marking one not yet measured. reset clears them
    // because sender indices belong to a list.
    if (nameWidths_.size() <= item.sender)
        nameWidths_.resize(std::size_t(item.sender) + 1, -1);
    double& w = nameWidths_[item.sender];
    if (w < 0)
        w = QFontMetricsF(fonts_.name).horizontalAdvance(items_.list()->sender(item).toString());
    return w;
}

double LayoutGeometry::cardNaturalWidth(const MessageItem& item) const
{
    const double nameW = QFontMetricsF(fonts_.label).horizontalAdvance(items_.list()->fileName(item));
    const double captionW = m_->captionWidth[std::size_t(item.kind)];
    return cardPad + cardIcon + cardGap + std::max(nameW, captionW) + cardPad;
}

ItemGeometry LayoutGeometry::geometry(int index)
{
    ensureLayout();
    const MessageItem& item = items_.list()->at(index);
    const double avail = availableWidth();
    const double left = listSidePadding;
    const double height = itemHeight(index);
    const BubbleMetrics& kind = metricsOf(item.kind);
    ItemGeometry g;

    // The pill is centred across the available width. Its height is the row height from
    // computeHeight less the margins.
    if (kind.measure == ContentMeasure::DatePill) {
        const double w = QFontMetricsF(fonts_.date).horizontalAdvance(items_.list()->text(item).toString()) + 2 * datePadX;
        const double h = height - 2 * dateMarginV;
        g.frame = QRectF(left + (avail - w) / 2, dateMarginV, w, h);
        g.content = g.frame.adjusted(datePadX, datePadY, -datePadX, -datePadY);
        g.maxWidth = avail;
        return g;
    }
    if (kind.measure == ContentMeasure::Notice) {
        const TextPaint& tp = textPaint(index);
        // The card shrinks to its text's width plus the icon and padding, but not past
        // noticeMaxWidth or the available width.
        const double w = std::min(std::min(noticeMaxWidth, avail),
                                  tp.width + 2 * noticePadX + noticeIcon + noticeIconGap);
        const double h = height - 2 * noticeMarginV;
        g.frame = QRectF(left + (avail - w) / 2, noticeMarginV, w, h);
        g.content = QRectF(g.frame.left() + noticePadX + noticeIcon + noticeIconGap, g.frame.top() + noticePadY,
                           tp.width, h - 2 * noticePadY);
        // The icon is centred vertically on the first notice line, not on the whole card.
        g.action = QRectF(g.frame.left() + noticePadX, g.content.top() + (items_.noticeLineHeight() - noticeIcon) / 2,
                          noticeIcon, noticeIcon);
        g.maxWidth = std::min(noticeMaxWidth, avail);
        return g;
    }

    const double maxW = bubbleMaxWidth(avail, kind.maxCapWidth);
    const double cw = std::max(0.0, maxW - 2 * padX);
    double contentW = kind.contentWidth;
    double contentH = kind.contentHeight;
    bool map = false;
    switch (kind.measure) {
    case ContentMeasure::Text: {
        if (items_.locationOf(index)) {
            map = true;
            contentW = previewContentSize().width();
            contentH = previewContentSize().height();
            break;
        }
        const TextPaint& tp = textPaint(index);
        contentW = tp.width;
        contentH = double(tp.lines.size()) * items_.textLineHeight();
        break;
    }
    case ContentMeasure::CallLabel:
        contentW = callPad + callIcon + callGap + (item.own ? m_->outgoingWidth : m_->incomingWidth) + callPad;
        break;
    case ContentMeasure::FileCard: contentW = cardNaturalWidth(item); break;
    default: break;
    }
    // Fixed or natural content wider than the bubble allows is cut to the bubble's content width.
    contentW = std::min(contentW, cw);
    const double timeW = QFontMetricsF(fonts_.time).horizontalAdvance(items_.list()->shortTime(item).toString());
    const double needed = std::max({contentW, nameWidth(item), timeW}) + 2 * padX;
    // The bubble fits the widest of content, name and time, and is never narrower than
    // bubbleMinWidth. Content 80, name 60 and time 30 need 104, which is clamped up to 105.
    const double w = std::clamp(std::ceil(needed), bubbleMinWidth, std::max(bubbleMinWidth, maxW));
    // Right-side items hug the right edge of the available width.
    const double x = item.rightSide ? left + avail - w : left;
    const double h = height - 2 * gapV;

    g.maxWidth = maxW;
    g.frame = QRectF(x, gapV, w, h);
    g.name = QRectF(x + padX, gapV + padTop, w - 2 * padX, m_->nameHeight);
    g.content = QRectF(x + padX, g.name.bottom() + nameGap, contentW, contentH);
    // The time sits right-aligned on its own line below the content.
    g.time = QRectF(x + w - padX - timeW, g.content.bottom() + timeGap, timeW, m_->timeHeight);
    // A location bubble's whole map acts as the click target, whatever its kind's action area
    // says.
    switch (map ? ActionArea::Content : kind.action) {
    case ActionArea::Content: g.action = g.content; break;
    case ActionArea::LeadingButton:
        g.action = QRectF(g.content.left() + cardPad, g.content.center().y() - audioButton / 2, audioButton,
                          audioButton);
        break;
    case ActionArea::None: break;
    }
    return g;
}

std::size_t LayoutGeometry::memoryBytes() const
{
    return tops_.capacityBytes() + nameWidths_.capacity() * sizeof(double);
}

} // namespace dovrin::model
