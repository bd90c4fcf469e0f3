/*
 * Measures and places every item of a chat list for a custom-painted view. setList hands over the
 * list, and measureAppended breaks each new item's text into atoms once. ensureLayout turns those
 * atoms into a prefix-sum table of item tops for the current width, and lays it out again lazily
 * after setWidth changes the width. For each item, geometry places its frame and content,
 * textPaint builds line layouts through a small least-recently-used cache, and hitTest maps a
 * point to a link, file or time. A generation counter, bumped on list, width or highlight changes,
 * invalidates the cached paints.
 */
#include "components/chat_viewer/message_layout.h"

#include "components/chat_viewer/bubbles/location_bubble.h"
#include "utils/theme.h"

#include <QTextCharFormat>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dovrin::chat_viewer {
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

// Rounded up so heights stay whole pixels when they are summed into the integer tops table.
double lineOf(const QFont& f) { return std::ceil(QFontMetricsF(f).lineSpacing()); }

} // namespace

// Font-derived sizes, computed once in the constructor rather than per item.
struct MessageLayout::Metrics {
    double nameHeight = 0;
    double timeHeight = 0;
    double labelHeight = 0;
    double captionHeight = 0;
    double dateHeight = 0;
    double outgoingWidth = 0;
    double incomingWidth = 0;
    double pdfCaptionWidth = 0;
    double archiveCaptionWidth = 0;
    double playingWidth = 0;
    double audioTitleWidth = 0;
};

double bubbleMaxWidth(double available, double maxCapWidth)
{
    // An infinite available width means no constraint, so the kind's cap applies directly.
    if (!std::isfinite(available))
        return maxCapWidth;
    // The bubble grows with the available width, but never below the floor and never past the
    // kind's cap.
    return std::min(std::max(available * bubbleGrowFactor, bubbleGrowFloor), maxCapWidth);
}

double maxCapWidthFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Text:
    case MessageKind::Link: return 520;
    case MessageKind::Call: return 260;
    case MessageKind::Image:
    case MessageKind::Video: return 280;
    case MessageKind::Audio: return 310;
    case MessageKind::Pdf: return 320;
    case MessageKind::Archive: return 340;
    case MessageKind::DateHeader:
    case MessageKind::SystemNotice: break;
    }
    // Date headers and notices are not bubbles and have no cap; geometry sizes them by its own
    // rules.
    return 0;
}

bool isBubble(MessageKind kind) { return kind != MessageKind::DateHeader && kind != MessageKind::SystemNotice; }

LayoutFonts LayoutFonts::standard()
{
    LayoutFonts f;
    f.text = dovrinFont(14);
    f.name = dovrinFont(12, QFont::DemiBold);
    f.time = dovrinFont(10.5);
    f.notice = dovrinFont(12.5);
    f.date = dovrinFont(12, QFont::Medium);
    f.label = dovrinFont(13, QFont::DemiBold);
    f.caption = dovrinFont(11.5);
    return f;
}

MessageLayout::MessageLayout(LayoutFonts fonts)
    : fonts_(std::move(fonts))
    , textMeasurer_(fonts_.text)
    , noticeMeasurer_(fonts_.notice)
    , m_(std::make_unique<Metrics>())
{
    m_->nameHeight = lineOf(fonts_.name);
    m_->timeHeight = lineOf(fonts_.time);
    m_->labelHeight = lineOf(fonts_.label);
    m_->captionHeight = lineOf(fonts_.caption);
    // The date pill's whole row: its margins, its padding and one line of the date font.
    m_->dateHeight = 2 * dateMarginV + 2 * datePadY + lineOf(fonts_.date);
    const QFontMetricsF label(fonts_.label);
    const QFontMetricsF caption(fonts_.caption);
    m_->outgoingWidth = label.horizontalAdvance(QStringLiteral("Outgoing call"));
    m_->incomingWidth = label.horizontalAdvance(QStringLiteral("Incoming call"));
    m_->pdfCaptionWidth = caption.horizontalAdvance(QStringLiteral("Click to open PDF"));
    m_->archiveCaptionWidth = caption.horizontalAdvance(QStringLiteral("Click to save archive"));
    // Both tables start with a 0 sentinel, so item i spans entries i and i+1; atomsOf and
    // itemHeight read both ends.
    atomStart_.push_back(0);
    tops_.push_back(0);
}

MessageLayout::~MessageLayout() = default;

void MessageLayout::setList(std::shared_ptr<const MessageList> list)
{
    // The tables of a long chat (and that chat's list, when this held the last of it) are
    // given back on a worker: freeing hundreds of megabytes stalls the thread that does it.
    struct Old {
        std::shared_ptr<const MessageList> list;
        message_list::PagedVector<std::uint32_t> atomStart;
        message_list::PagedArena<TextAtom> atoms;
        message_list::PagedVector<std::int32_t> tops;
    };
    // The old list and tables move into one shared holder so they are freed together;
    // std::exchange installs the new list in the same step.
    auto old = std::make_shared<Old>(Old{std::exchange(list_, std::move(list)), std::move(atomStart_),
                                         std::move(atoms_), std::move(tops_)});
    // Only a long chat goes to the worker; otherwise the holder is freed when this function
    // returns.
    if (measured_ > 100000)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    measured_ = 0;
    // release empties the moved-from tables before the sentinel goes back, which restores the
    // constructor's state.
    atomStart_.release();
    atomStart_.push_back(0);
    atoms_.clear();
    measuring_ = {};
    nameWidths_.clear();
    locations_.clear();
    laidOut_ = 0;
    laidOutWidth_ = -1;
    tops_.release();
    tops_.push_back(0);
    cache_.clear();
    // Cached text paints from the previous list fail the generation check and are rebuilt.
    ++generation_;
}

QString MessageLayout::noticeText(QStringView text)
{
    QString out = text.toString();
    // Asterisks are removed from notice text before display.
    out.remove(u'*');
    forDisplay(out);
    return out;
}

QString MessageLayout::displayedText(int index) const
{
    const MessageItem& item = list_->at(index);
    if (item.kind == MessageKind::SystemNotice)
        return noticeText(list_->displayText(item));
    // Text and link items go through the same clickable-text builder used for painting, here
    // without highlights, so the measured atoms match the painted characters.
    if (isTextKind(item.kind))
        return _buildMacOSClickableText(list_->displayText(item), {}).text;
    return {};
}

void MessageLayout::measureAppended()
{
    if (!list_)
        return;
    const int total = int(list_->size());
    // Measuring is incremental: only items past measured_ are handled, so appending to the list
    // never measures old items again.
    for (int i = measured_; i < total; ++i) {
        const MessageItem& item = list_->at(i);
        // measuring_ is a scratch buffer reused for every item to avoid a new allocation each
        // time.
        measuring_.clear();
        if (item.kind == MessageKind::SystemNotice)
            noticeMeasurer_.measure(displayedText(i), measuring_);
        else if (isTextKind(item.kind))
            textMeasurer_.measure(displayedText(i), measuring_);
        // Every item appends, even one with no atoms, so atomStart_ keeps one entry per item plus
        // the sentinel.
        atoms_.append(measuring_);
        // Items arrive in order, so the list stays sorted by index.
        if (item.kind == MessageKind::Link)
            if (auto place = location::tryParse(item.rightSide, list_->text(item).toString()))
                locations_.emplace_back(i, std::move(*place));
        atomStart_.push_back(std::uint32_t(atoms_.size()));
    }
    measured_ = total;
}

std::span<const TextAtom> MessageLayout::atomsOf(int index) const
{
    const auto b = atomStart_[std::size_t(index)];
    const auto e = atomStart_[std::size_t(index) + 1];
    // Example: atomStart_ = [0, 4, 4, 9] gives item 1 no atoms and item 2 the atoms 4 to 8.
    return atoms_.view(b, e - b);
}

void MessageLayout::setWidth(double listWidth)
{
    // Only stores the width; ensureLayout notices the change on the next query and lays the list
    // out again.
    listWidth_ = listWidth;
}

double MessageLayout::availableWidth() const
{
    // The list's side padding is taken off both sides; an infinite width passes through unchanged
    // to bubbleMaxWidth.
    return std::isfinite(listWidth_) ? std::max(0.0, listWidth_ - 2 * listSidePadding) : listWidth_;
}

double MessageLayout::contentWidthLimit(const MessageItem& item) const
{
    if (item.kind == MessageKind::SystemNotice) {
        const double card = std::min(noticeMaxWidth, availableWidth());
        // The notice's text width is the card width less its horizontal padding and the icon with
        // its gap, never below zero.
        return std::max(0.0, card - 2 * noticePadX - noticeIcon - noticeIconGap);
    }
    return std::max(0.0, bubbleMaxWidth(availableWidth(), maxCapWidthFor(item.kind)) - 2 * padX);
}

double MessageLayout::bubbleHeight(double contentHeight) const
{
    // The same frame surrounds every bubble kind: gaps, padding, a name row, the content and a
    // time row. Only contentHeight varies.
    return 2 * gapV + padTop + m_->nameHeight + nameGap + contentHeight + timeGap + m_->timeHeight + padBottom;
}

int MessageLayout::computeHeight(int index) const
{
    const MessageItem& item = list_->at(index);
    double h = 0;
    switch (item.kind) {
    case MessageKind::DateHeader: h = m_->dateHeight; break;
    case MessageKind::SystemNotice: {
        // Notices and texts take their height from how many lines their atoms break into at the
        // current width limit.
        const int lines = breakLines(atomsOf(index), contentWidthLimit(item));
        h = 2 * noticeMarginV + 2 * noticePadY + lines * noticeMeasurer_.lineHeight();
        break;
    }
    case MessageKind::Text:
    case MessageKind::Link: {
        if (locationOf(index)) {
            h = bubbleHeight(LocationPreviewPainter::contentSize().height());
            break;
        }
        const int lines = breakLines(atomsOf(index), contentWidthLimit(item));
        h = bubbleHeight(lines * textMeasurer_.lineHeight());
        break;
    }
    case MessageKind::Call: h = bubbleHeight(callHeight); break;
    case MessageKind::Image: h = bubbleHeight(imageHeight); break;
    case MessageKind::Video: h = bubbleHeight(videoHeight); break;
    case MessageKind::Audio: h = bubbleHeight(audioHeight); break;
    case MessageKind::Pdf:
    case MessageKind::Archive: h = bubbleHeight(cardHeight); break;
    }
    // Rounded up so the tops table stays integral and no item is shorter than its painted content.
    return int(std::ceil(h));
}

void MessageLayout::ensureLayout()
{
    // A new width invalidates every top but the sentinel, so tops_ shrinks back to it and layout
    // starts over.
    if (laidOutWidth_ != listWidth_) {
        laidOutWidth_ = listWidth_;
        laidOut_ = 0;
        tops_.resize(1);
        // Broken lines and frames belong to the old width.
        ++generation_;
    }
    if (laidOut_ == measured_)
        return;
    tops_.resize(std::size_t(measured_) + 1);
    // Continues from the last laid-out top, so only newly measured items are summed. Example:
    // tops_ [0, 40] and an item 1 of height 55 give tops_ [0, 40, 95].
    std::int32_t y = tops_[std::size_t(laidOut_)];
    for (int i = laidOut_; i < measured_; ++i) {
        y += computeHeight(i);
        tops_[std::size_t(i) + 1] = y;
    }
    laidOut_ = measured_;
}

int MessageLayout::contentHeight()
{
    ensureLayout();
    // tops_.back() is the sum of all item heights.
    return int(listTopPadding + tops_.back() + listBottomPadding);
}

int MessageLayout::itemTop(int index)
{
    ensureLayout();
    return int(listTopPadding) + tops_[std::size_t(index)];
}

int MessageLayout::itemHeight(int index)
{
    ensureLayout();
    return tops_[std::size_t(index) + 1] - tops_[std::size_t(index)];
}

int MessageLayout::itemAt(double y)
{
    ensureLayout();
    if (measured_ == 0)
        return -1;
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
    return std::clamp(index, 0, measured_ - 1);
}

double MessageLayout::nameWidth(const MessageItem& item)
{
    if (item.sender == message_list::noIndex)
        return 0;
    // Widths are cached per sender index and the cache grows on demand; -1 marks a sender not yet
    // measured.
    if (nameWidths_.size() <= item.sender)
        nameWidths_.resize(std::size_t(item.sender) + 1, -1);
    double& w = nameWidths_[item.sender];
    if (w < 0)
        w = QFontMetricsF(fonts_.name).horizontalAdvance(list_->sender(item).toString());
    return w;
}

double MessageLayout::cardNaturalWidth(const MessageItem& item) const
{
    const double nameW = QFontMetricsF(fonts_.label).horizontalAdvance(list_->fileName(item));
    const double captionW = item.kind == MessageKind::Pdf ? m_->pdfCaptionWidth : m_->archiveCaptionWidth;
    // Padding, icon and gap, then the wider of the file name and the fixed caption, then the
    // closing padding.
    return cardPad + cardIcon + cardGap + std::max(nameW, captionW) + cardPad;
}

ItemGeometry MessageLayout::geometry(int index)
{
    ensureLayout();
    const MessageItem& item = list_->at(index);
    const double avail = availableWidth();
    const double left = listSidePadding;
    const double height = itemHeight(index);
    ItemGeometry g;

    if (item.kind == MessageKind::DateHeader) {
        const double w = QFontMetricsF(fonts_.date).horizontalAdvance(list_->text(item).toString()) + 2 * datePadX;
        const double h = height - 2 * dateMarginV;
        // The date pill is centred in the available width and inset by its vertical margin.
        g.frame = QRectF(left + (avail - w) / 2, dateMarginV, w, h);
        g.content = g.frame.adjusted(datePadX, datePadY, -datePadX, -datePadY);
        g.maxWidth = avail;
        return g;
    }
    if (item.kind == MessageKind::SystemNotice) {
        const TextPaint& tp = textPaint(index);
        // A notice card fits its text but never exceeds the notice maximum or the available width.
        const double w = std::min(std::min(noticeMaxWidth, avail),
                                  tp.width + 2 * noticePadX + noticeIcon + noticeIconGap);
        const double h = height - 2 * noticeMarginV;
        g.frame = QRectF(left + (avail - w) / 2, noticeMarginV, w, h);
        g.content = QRectF(g.frame.left() + noticePadX + noticeIcon + noticeIconGap, g.frame.top() + noticePadY,
                           tp.width, h - 2 * noticePadY);
        // The icon is centred vertically on the first text line.
        g.action = QRectF(g.frame.left() + noticePadX, g.content.top() + (noticeLineHeight() - noticeIcon) / 2,
                          noticeIcon, noticeIcon);
        g.maxWidth = std::min(noticeMaxWidth, avail);
        return g;
    }

    const double maxW = bubbleMaxWidth(avail, maxCapWidthFor(item.kind));
    const double cw = std::max(0.0, maxW - 2 * padX);
    double contentW = 0;
    double contentH = 0;
    switch (item.kind) {
    case MessageKind::Text:
    case MessageKind::Link: {
        if (locationOf(index)) {
            contentW = LocationPreviewPainter::contentSize().width();
            contentH = LocationPreviewPainter::contentSize().height();
            break;
        }
        const TextPaint& tp = textPaint(index);
        contentW = tp.width;
        contentH = double(tp.lines.size()) * textLineHeight();
        break;
    }
    case MessageKind::Call:
        // The call label's width depends on direction: the local user's own calls use the outgoing
        // text.
        contentW = callPad + callIcon + callGap + (item.own ? m_->outgoingWidth : m_->incomingWidth) + callPad;
        contentH = callHeight;
        break;
    case MessageKind::Image:
        contentW = imageWidth;
        contentH = imageHeight;
        break;
    case MessageKind::Video:
        contentW = videoWidth;
        contentH = videoHeight;
        break;
    case MessageKind::Audio:
        contentW = audioWidth;
        contentH = audioHeight;
        break;
    case MessageKind::Pdf:
    case MessageKind::Archive:
        contentW = cardNaturalWidth(item);
        contentH = cardHeight;
        break;
    default: break;
    }
    // Content never exceeds the bubble's content limit; longer text was already broken to that
    // limit.
    contentW = std::min(contentW, cw);
    const double timeW = QFontMetricsF(fonts_.time).horizontalAdvance(list_->shortTime(item).toString());
    const double needed = std::max({contentW, nameWidth(item), timeW}) + 2 * padX;
    // The bubble fits the widest of content, sender name and time. The upper bound is raised to at
    // least the minimum, so std::clamp never gets a lower bound above its upper one. Example: a
    // needed width of 87.3 becomes 88.
    const double w = std::clamp(std::ceil(needed), bubbleMinWidth, std::max(bubbleMinWidth, maxW));
    // Right-side items align to the right edge of the available width, all others to the left.
    const double x = item.rightSide ? left + avail - w : left;
    const double h = height - 2 * gapV;

    g.maxWidth = maxW;
    g.frame = QRectF(x, gapV, w, h);
    g.name = QRectF(x + padX, gapV + padTop, w - 2 * padX, m_->nameHeight);
    g.content = QRectF(x + padX, g.name.bottom() + nameGap, contentW, contentH);
    // The time sits right-aligned under the content.
    g.time = QRectF(x + w - padX - timeW, g.content.bottom() + timeGap, timeW, m_->timeHeight);
    switch (item.kind) {
    case MessageKind::Image:
    case MessageKind::Video:
    case MessageKind::Pdf:
    // Media and file cards are clickable over their whole content area.
    case MessageKind::Archive: g.action = g.content; break;
    case MessageKind::Link:
        if (locationOf(index))
            g.action = g.content;
        break;
    case MessageKind::Audio:
        // An audio item's action is only its play button, centred vertically and inset by the card
        // padding from the left.
        g.action = QRectF(g.content.left() + cardPad, g.content.center().y() - audioButton / 2, audioButton,
                          audioButton);
        break;
    default: break;
    }
    return g;
}

std::unique_ptr<TextPaint> MessageLayout::buildTextPaint(int index, double maxWidth) const
{
    auto tp = std::make_unique<TextPaint>();
    const MessageItem& item = list_->at(index);
    const bool notice = item.kind == MessageKind::SystemNotice;
    if (notice)
        tp->rich.text = noticeText(list_->displayText(item));
    else
        tp->rich = _buildMacOSClickableText(list_->displayText(item), highlightQuery_);

    // breakLines fills tp->lines from the measured atoms, so these lines match the height
    // computeHeight found for the same width.
    breakLines(atomsOf(index), maxWidth, &tp->lines);
    tp->maxWidth = maxWidth;
    for (const TextLine& l : tp->lines)
        tp->width = std::max(tp->width, l.width);
    // The width is the widest line, rounded up but capped at the limit.
    tp->width = std::min(std::ceil(tp->width), std::max(maxWidth, 0.0));

    const QFont& font = notice ? fonts_.notice : fonts_.text;
    const double lh = notice ? noticeMeasurer_.lineHeight() : textMeasurer_.lineHeight();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);

    struct Format {
        TextRange range;
        QTextCharFormat format;
    };
    std::vector<Format> formats;
    if (!notice) {
        const bool right = item.rightSide;
        for (const RichLink& link : tp->rich.links) {
            QTextCharFormat f;
            f.setForeground(right ? QColor::fromRgba(0xFFB3E5FC) : accentColor);
            f.setFontUnderline(true);
            formats.push_back({link.range, f});
        }
        for (const TextRange& r : tp->rich.highlights) {
            QTextCharFormat f;
            f.setBackground(QColor::fromRgba(0xFFFFEB3B));
            f.setForeground(QColor::fromRgba(0xFF4E342E));
            formats.push_back({r, f});
        }
    }

    // A layout per line holds exactly the characters the breaking gave that line, so what
    // is painted never differs from what the height was computed for.
    tp->lineLayouts.reserve(tp->lines.size());
    for (std::size_t i = 0; i < tp->lines.size(); ++i) {
        const TextLine& tl = tp->lines[i];
        int length = tl.length;
        // A trailing line separator belongs to the line's range but is not drawn, so it is left
        // out of the layout.
        if (length > 0 && tp->rich.text[tl.start + length - 1] == QChar::LineSeparator)
            --length;
        auto layout = std::make_unique<QTextLayout>(tp->rich.text.mid(tl.start, length), font);
        layout->setTextOption(option);
        QList<QTextLayout::FormatRange> lineFormats;
        // Each format is clipped to this line and shifted to line-relative positions. Example: a
        // link over 10 to 25, on a line starting at 20 with length 12, becomes a format at 0 of
        // length 5.
        for (const Format& f : formats) {
            const int from = std::max(f.range.start, tl.start);
            const int to = std::min(f.range.end(), tl.start + length);
            if (from < to)
                lineFormats.push_back({from - tl.start, to - from, f.format});
        }
        layout->setFormats(lineFormats);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        if (line.isValid()) {
            // Notices centre each line in their card; bubble texts start at the left.
            const double x = notice ? std::max(0.0, (tp->width - tl.width) / 2) : 0.0;
            // Lines are stacked at multiples of the line height, matching computeHeight's lines
            // times line height.
            line.setPosition(QPointF(x, double(i) * lh));
        }
        layout->endLayout();
        if (line.isValid()) {
            for (std::size_t k = 0; k < tp->rich.links.size(); ++k) {
                const TextRange& r = tp->rich.links[k].range;
                const int from = std::max(r.start, tl.start);
                const int to = std::min(r.end(), tl.start + length);
                if (from >= to)
                    continue;
                // Link rectangles are recorded per line in text coordinates, so a link wrapped
                // over two lines gets two rectangles; linkOfRect maps each one back to its link.
                const double x1 = line.x() + line.cursorToX(from - tl.start);
                const double x2 = line.x() + line.cursorToX(to - tl.start);
                tp->linkRects.push_back(QRectF(std::min(x1, x2), double(i) * lh, std::abs(x2 - x1), lh));
                tp->linkOfRect.push_back(int(k));
            }
        }
        tp->lineLayouts.push_back(std::move(layout));
    }
    return tp;
}

const TextPaint& MessageLayout::textPaint(int index)
{
    ensureLayout();
    const double maxWidth = contentWidthLimit(list_->at(index));
    ++useClock_;
    CacheEntry* oldest = nullptr;
    for (CacheEntry& e : cache_) {
        if (e.index == index) {
            // A cached paint built under another generation or width limit is stale and is rebuilt
            // in place.
            if (e.paint->generation != generation_ || e.paint->maxWidth != maxWidth) {
                e.paint = buildTextPaint(index, maxWidth);
                e.paint->generation = generation_;
            }
            e.lastUse = useClock_;
            return *e.paint;
        }
        // The least recently used entry is found in the same pass, ready for eviction if the index
        // is not cached.
        if (!oldest || e.lastUse < oldest->lastUse)
            oldest = &e;
    }
    // Until the cache is full a new slot is added; after that the least recently used entry is
    // reused.
    if (cache_.size() < cacheCapacity) {
        cache_.push_back({});
        oldest = &cache_.back();
    }
    oldest->index = index;
    oldest->lastUse = useClock_;
    oldest->paint = buildTextPaint(index, maxWidth);
    oldest->paint->generation = generation_;
    return *oldest->paint;
}

void MessageLayout::setHighlightQuery(const QString& query)
{
    if (query == highlightQuery_)
        return;
    highlightQuery_ = query;
    // Highlights are baked into the cached paints, so the generation counter is bumped to have
    // them rebuilt.
    ++generation_;
}

void MessageLayout::setAudioState(bool playing, const std::optional<QString>& path)
{
    audioPlaying_ = playing;
    // A missing path is stored as an empty string.
    audioPath_ = path.value_or(QString());
}

HitObject MessageLayout::hitTest(QPointF p)
{
    HitObject hit;
    const int index = itemAt(p.y());
    if (index < 0)
        return hit;
    const double top = itemTop(index);
    // itemAt clamps to the nearest item, so a point above or below the list has to be rejected
    // here.
    if (p.y() < top || p.y() >= top + itemHeight(index))
        return hit;
    const MessageItem& item = list_->at(index);
    if (!isBubble(item.kind))
        return hit;
    const ItemGeometry g = geometry(index);
    // Geometry is relative to the item's top, so the point is made relative to it before any test.
    const QPointF local(p.x(), p.y() - top);
    if (!g.frame.contains(local))
        return hit;
    auto toContent = [top](QRectF r) { return r.translated(0, top); };
    hit.item = index;

    // The time is checked first; its tooltip shows the full timestamp.
    if (g.time.contains(local)) {
        hit.kind = HitKind::Time;
        hit.tooltip = list_->timestamp(item).toString();
        hit.rect = toContent(g.time);
        return hit;
    }
    if (const location::ParsedLocation* place = locationOf(index)) {
        // A click anywhere on the map preview or its coordinates opens the link.
        if (!g.action.contains(local))
            return HitObject{};
        hit.kind = HitKind::Location;
        hit.url = place->mapUrl;
        hit.rect = toContent(g.action);
        return hit;
    }
    if (isTextKind(item.kind)) {
        if (!g.content.contains(local))
            return HitObject{};
        const TextPaint& tp = textPaint(index);
        const QPointF inText = local - g.content.topLeft();
        // Link rectangles are in text coordinates, so the point was made relative to the content's
        // top-left first.
        for (std::size_t r = 0; r < tp.linkRects.size(); ++r) {
            if (tp.linkRects[r].contains(inText)) {
                const int link = tp.linkOfRect[r];
                hit.kind = HitKind::Link;
                hit.link = link;
                hit.url = tp.rich.links[std::size_t(link)].url;
                hit.rect = toContent(tp.linkRects[r].translated(g.content.topLeft()));
                return hit;
            }
        }
        return HitObject{};
    }
    if (g.action.isEmpty() || !g.action.contains(local))
        return HitObject{};
    hit.rect = toContent(g.action);
    hit.path = list_->filePath(item);
    hit.fileName = list_->fileName(item);
    switch (item.kind) {
    case MessageKind::Image: hit.kind = HitKind::Image; break;
    case MessageKind::Video: hit.kind = HitKind::Video; break;
    case MessageKind::Audio:
        hit.kind = HitKind::AudioButton;
        // busy reports whether this file is the one currently playing.
        hit.busy = isAudioPlaying(hit.path);
        break;
    case MessageKind::Pdf: hit.kind = HitKind::Pdf; break;
    case MessageKind::Archive: hit.kind = HitKind::Archive; break;
    default: return HitObject{};
    }
    return hit;
}

const location::ParsedLocation* MessageLayout::locationOf(int index) const
{
    // locations_ is sorted by index because items are measured in order, so a binary search finds
    // the item's entry.
    auto it = std::lower_bound(locations_.begin(), locations_.end(), index,
                               [](const auto& entry, int i) { return entry.first < i; });
    return it != locations_.end() && it->first == index ? &it->second : nullptr;
}

std::size_t MessageLayout::memoryBytes() const
{
    // A capacity-based estimate of the layout tables; the cached text paints are not counted.
    return atomStart_.capacityBytes() + atoms_.capacityBytes() + measuring_.capacity() * sizeof(TextAtom)
           + tops_.capacityBytes() + nameWidths_.capacity() * sizeof(double)
           + locations_.capacity() * sizeof(locations_[0]);
}

} // namespace dovrin::chat_viewer
