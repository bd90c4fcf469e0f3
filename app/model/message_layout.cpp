#include "model/message_layout.h"

#include "framework/worker_inbox.h"
#include "utils/theme.h"

#include <QCoreApplication>
#include <QTextCharFormat>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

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

double lineOf(const QFont& f) { return std::ceil(QFontMetricsF(f).lineSpacing()); }

// Items measured per turn of the event loop when measuring catches up on its own.
constexpr int backlogSlice = 2000;
// Laid-out lines a text keeps; a screen holds a few dozen.
constexpr std::size_t laidOutLineLimit = 512;

// Items measured aside: a batch goes to a worker at once while a worker is free, else it
// waits for one to land, unless this many items wait; and holds at most the larger count.
constexpr int asideBatchFloor = 256;
constexpr int asideBatchLimit = 4096;

// A font equal to `font` whose shared data is its own: a font caches its engine in that
// data, and threads that share it keep throwing each other's engine out.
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

// The workers that measure aside: a few, so the chat's build keeps a core of its own and
// each worker's font engines and width tables stay warm.
QThreadPool& asidePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
        // No measurement may outlive the application's fonts.
        qAddPostRoutine([] { asidePool().waitForDone(); });
        return p;
    }();
    return *pool;
}

// The measurer of this worker thread for `font`, made on first use from a copy only the
// workers read; its width table lives as long as the thread.
const TextMeasurer& threadMeasurer(const QFont& font)
{
    thread_local std::vector<std::unique_ptr<TextMeasurer>> measurers;
    for (const auto& m : measurers)
        if (m->font() == font)
            return *m;
    if (measurers.size() >= 4)
        measurers.erase(measurers.begin());
    measurers.push_back(std::make_unique<TextMeasurer>(fontOfItsOwn(font)));
    return *measurers.back();
}

} // namespace

// Items whose texts a worker measures: what it reads, taken on the UI thread (the texts
// are views into the list's store, whose runs never move, and the batch holds the list),
// and what it gives back.
struct MessageLayout::Batch {
    struct Entry {
        QStringView text;
        MessageKind kind = MessageKind::Text;
        message_list::TextRewrite rewrite = message_list::TextRewrite::None;
        bool rightSide = false;
    };
    int first = 0;
    int count = 0;
    bool longItem = false;  // a long text, measured through startLongText
    std::shared_ptr<const MessageList> list;
    std::vector<Entry> entries;
    std::atomic<bool> done{false};
    std::vector<TextAtom> atoms;
    std::vector<std::uint32_t> ends;  // per item, where its atoms end in `atoms`
    std::vector<std::pair<int, location::ParsedLocation>> locations;

    // On a worker: what measureItems does for these items.
    void measure(const QFont& textFont, const QFont& noticeFont, const std::atomic<bool>& cancel)
    {
        const TextMeasurer& text = threadMeasurer(textFont);
        const TextMeasurer& notice = threadMeasurer(noticeFont);
        ends.reserve(entries.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (cancel.load(std::memory_order_relaxed))
                return;
            const Entry& e = entries[k];
            const bool rewritten = e.rewrite != message_list::TextRewrite::None;
            const QString placeholder = rewritten ? message_list::rewrittenText(e.rewrite) : QString();
            const QStringView shown = rewritten ? QStringView(placeholder) : e.text;
            if (e.kind == MessageKind::SystemNotice)
                notice.measure(noticeText(shown), atoms);
            else if (isTextKind(e.kind))
                text.measure(_buildMacOSClickableText(shown, {}).text, atoms);
            if (e.kind == MessageKind::Link)
                if (auto place = location::tryParse(e.rightSide, e.text.toString()))
                    locations.emplace_back(first + int(k), std::move(*place));
            ends.push_back(std::uint32_t(atoms.size()));
        }
        entries = {};
        list.reset();
    }
};

struct MessageLayout::Metrics {
    double nameHeight = 0;
    double timeHeight = 0;
    double labelHeight = 0;
    double captionHeight = 0;
    double dateHeight = 0;
    double outgoingWidth = 0;
    double incomingWidth = 0;
    std::array<double, message_list::messageKindCount> captionWidth{};  // by kind
    double playingWidth = 0;
    double audioTitleWidth = 0;
};

double bubbleMaxWidth(double available, double maxCapWidth)
{
    if (!std::isfinite(available))
        return maxCapWidth;
    return std::min(std::max(available * bubbleGrowFactor, bubbleGrowFloor), maxCapWidth);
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

MessageLayout::MessageLayout(const BubbleMetricsTable& kinds, LayoutFonts fonts)
    : kinds_(kinds)
    , fonts_(std::move(fonts))
    , textMeasurer_(fonts_.text)
    , noticeMeasurer_(fonts_.notice)
    , m_(std::make_unique<Metrics>())
{
    m_->nameHeight = lineOf(fonts_.name);
    m_->timeHeight = lineOf(fonts_.time);
    m_->labelHeight = lineOf(fonts_.label);
    m_->captionHeight = lineOf(fonts_.caption);
    m_->dateHeight = 2 * dateMarginV + 2 * datePadY + lineOf(fonts_.date);
    const QFontMetricsF label(fonts_.label);
    const QFontMetricsF caption(fonts_.caption);
    m_->outgoingWidth = label.horizontalAdvance(QStringLiteral("Outgoing call"));
    m_->incomingWidth = label.horizontalAdvance(QStringLiteral("Incoming call"));
    for (std::size_t k = 0; k < kinds_.size(); ++k)
        if (kinds_[k].caption)
            m_->captionWidth[k] = caption.horizontalAdvance(QString::fromUtf16(kinds_[k].caption));
    atomStart_.push_back(0);
    tops_.push_back(0);
    context_ = std::make_unique<WorkerInbox>();
    asideText_ = fontOfItsOwn(fonts_.text);
    asideNotice_ = fontOfItsOwn(fonts_.notice);
}

MessageLayout::~MessageLayout()
{
    if (longJob_)
        longJob_->store(true);
    highlightJobs_->store(true);
    batchCancel_->store(true);
}

void MessageLayout::setList(std::shared_ptr<const MessageList> list)
{
    // The tables of a long chat (and that chat's list, when this held the last of it) are
    // given back on a worker: freeing hundreds of megabytes stalls the thread that does it.
    struct Old {
        std::shared_ptr<const MessageList> list;
        message_list::PagedVector<std::uint32_t> atomStart;
        message_list::PagedArena<PackedAtom> atoms;
        message_list::PagedVector<std::int32_t> tops;
    };
    auto old = std::make_shared<Old>(Old{std::exchange(list_, std::move(list)), std::move(atomStart_),
                                         std::move(atoms_), std::move(tops_)});
    if (measured_ > 100000)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    measured_ = 0;
    atomStart_.release();
    atomStart_.push_back(0);
    atoms_.clear();
    wideAtoms_.clear();
    measuring_ = {};
    nameWidths_.clear();
    locations_.clear();
    // What was measured for the old list no longer arrives.
    if (longJob_)
        longJob_->store(true);
    longJob_.reset();
    longTexts_.clear();
    longLines_.clear();
    backlogQueued_ = false;
    batchCancel_->store(true);
    batchCancel_ = std::make_shared<std::atomic<bool>>(false);
    batches_.clear();
    aside_ = false;
    dispatched_ = 0;
    inFlight_ = 0;
    dropLongHighlights();
    context_ = std::make_unique<WorkerInbox>();
    laidOut_ = 0;
    laidOutWidth_ = -1;
    tops_.release();
    tops_.push_back(0);
    cache_.clear();
    ++generation_;
}

QString MessageLayout::noticeText(QStringView text)
{
    QString out = text.toString();
    out.remove(u'*');
    forDisplay(out);
    return out;
}

QString MessageLayout::displayedText(int index) const
{
    const MessageItem& item = list_->at(index);
    if (item.kind == MessageKind::SystemNotice)
        return noticeText(list_->displayText(item));
    if (isTextKind(item.kind)) {
        if (const LongText* t = longTextOf(index))
            return t->rich.text;
        return _buildMacOSClickableText(list_->displayText(item), {}).text;
    }
    return {};
}

std::shared_ptr<const LongText> measureLongText(QStringView text, const QFont& font,
                                                const std::atomic<bool>& cancel)
{
    auto out = std::make_shared<LongText>();
    out->rich = _buildMacOSClickableText(text, {});
    if (cancel.load())
        return {};
    const TextMeasurer measurer(font);
    if (!measurer.measureWords(out->rich.text, out->words, &cancel))
        return {};
    return out;
}

bool MessageLayout::isLong(const MessageItem& item) const
{
    return isTextKind(item.kind) && item.rewrite == message_list::TextRewrite::None
           && qsizetype(item.text.length) >= longTextFrom;
}

const LongText* MessageLayout::longTextOf(int index) const
{
    auto it = std::lower_bound(longTexts_.begin(), longTexts_.end(), index,
                               [](const auto& entry, int i) { return entry.first < i; });
    return it != longTexts_.end() && it->first == index ? it->second.get() : nullptr;
}

void MessageLayout::measureAppended()
{
    // While a long text is measured, or its followers are caught up with in slices, the
    // new items wait their turn.
    if (aside_) {
        measureAppendedAside();
        return;
    }
    if (!list_ || longJob_ || backlogQueued_)
        return;
    measureItems(std::numeric_limits<int>::max());
}

void MessageLayout::measureAppendedAside()
{
    if (!list_)
        return;
    if (!aside_) {
        // Whatever was measured here goes on from where it stands.
        aside_ = true;
        dispatched_ = measured_;
        if (longJob_ || backlogQueued_) {
            // The long text in hand, or the backlog behind it, is taken aside from now on.
            backlogQueued_ = false;
            if (longJob_) {
                auto batch = std::make_shared<Batch>();
                batch->first = measured_;
                batch->count = 1;
                batch->longItem = true;
                batches_.push_back(std::move(batch));
                dispatched_ = measured_ + 1;
            }
        }
    }
    dispatchAside();
    // After the dispatch: a batch may have landed inside it.
    if (takeMeasured() && onChanged)
        onChanged();
}

void MessageLayout::dispatchAside()
{
    const int total = int(list_->size());
    const int workers = asidePool().maxThreadCount();
    while (dispatched_ < total) {
        if (isLong(list_->at(dispatched_))) {
            auto batch = std::make_shared<Batch>();
            batch->first = dispatched_++;
            batch->count = 1;
            batch->longItem = true;
            batches_.push_back(std::move(batch));
            continue;
        }
        // Few items and every worker busy: they wait for the next worker to land.
        if (inFlight_ >= workers && total - dispatched_ < asideBatchFloor)
            break;
        auto batch = std::make_shared<Batch>();
        batch->first = dispatched_;
        batch->list = list_;
        int end = dispatched_;
        while (end < total && end - dispatched_ < asideBatchLimit && !isLong(list_->at(end))) {
            const MessageItem& item = list_->at(end);
            batch->entries.push_back({list_->text(item), item.kind, item.rewrite, item.rightSide});
            ++end;
        }
        batch->count = end - dispatched_;
        dispatched_ = end;
        batches_.push_back(batch);
        ++inFlight_;
        // The inbox goes with the list (setList) and with the layout: a late batch is
        // dropped, and `this` is only used on the UI thread.
        asidePool().start([batch, cancel = batchCancel_, text = asideText_, notice = asideNotice_,
                           inbox = context_->sender(), this] {
            batch->measure(text, notice, *cancel);
            batch->done.store(true, std::memory_order_release);
            inbox.post([this] { batchLanded(); });
        });
    }
}

void MessageLayout::batchLanded()
{
    --inFlight_;
    dispatchAside();
    // After the dispatch: a batch may have landed inside it.
    if (takeMeasured() && onChanged)
        onChanged();
}

bool MessageLayout::takeMeasured()
{
    const int before = measured_;
    while (!batches_.empty()) {
        Batch& batch = *batches_.front();
        if (batch.longItem) {
            if (!longTextOf(batch.first)) {
                if (!longJob_)
                    startLongText(batch.first);
                break;
            }
            // Its word table holds its measurement (and takeLongText its map link).
            atomStart_.push_back(atoms_.size());
        } else {
            if (!batch.done.load(std::memory_order_acquire))
                break;
            const std::span<const TextAtom> atoms(batch.atoms);
            std::uint32_t from = 0;
            for (const std::uint32_t end : batch.ends) {
                storeAtoms(atoms.subspan(from, end - from));
                from = end;
            }
            // Items arrive in order, so the list stays sorted by index.
            for (auto& place : batch.locations)
                locations_.push_back(std::move(place));
        }
        measured_ = batch.first + batch.count;
        batches_.pop_front();
    }
    return measured_ != before;
}

bool MessageLayout::measureItems(int budget)
{
    const int total = int(list_->size());
    const int end = int(std::min<std::int64_t>(total, std::int64_t(measured_) + budget));
    for (int i = measured_; i < end; ++i) {
        const MessageItem& item = list_->at(i);
        if (isLong(item) && !longTextOf(i)) {
            startLongText(i);
            return false;
        }
        const bool measuredAside = isLong(item);  // on the worker, map link included
        measuring_.clear();
        if (!measuredAside && item.kind == MessageKind::SystemNotice)
            noticeMeasurer_.measure(displayedText(i), measuring_);
        else if (!measuredAside && isTextKind(item.kind))
            textMeasurer_.measure(displayedText(i), measuring_);
        storeAtoms(measuring_);
        // Items arrive in order, so the list stays sorted by index.
        if (item.kind == MessageKind::Link && !measuredAside)
            if (auto place = location::tryParse(item.rightSide, list_->text(item).toString()))
                locations_.emplace_back(i, std::move(*place));
        measured_ = i + 1;
    }
    return true;
}

void MessageLayout::startLongText(int index)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    longJob_ = cancel;
    const MessageItem& item = list_->at(index);
    const QFont font = fonts_.text;
    const bool link = item.kind == MessageKind::Link;
    const bool right = item.rightSide;
    struct Measured {
        std::shared_ptr<const LongText> text;
        std::optional<location::ParsedLocation> place;
        std::vector<TextLine> lines;
        double width = 0;
    };
    // Broken at the width of the moment too, so its arrival costs the UI no pass.
    const double width = contentWidthLimit(item);
    // The worker reads the text where the list keeps it (its runs never move, and the
    // job holds the list). The inbox goes with the list (setList) and with the layout: a
    // late result is dropped. It is taken on a turn of the event loop of its own.
    QThreadPool::globalInstance()->start([list = list_, text = list_->text(item), font, cancel, link, right, width,
                                          index, inbox = context_->sender(), this] {
        Measured m;
        m.text = measureLongText(text, font, *cancel);
        if (m.text && link)
            m.place = location::tryParse(right, text.toString());
        if (m.text && !cancel->load())
            breakLines(m.text->words, width, &m.lines);
        m.width = width;
        inbox.post([this, index, cancel, m = std::move(m)]() mutable {
            takeLongText(index, cancel, std::move(m.text), std::move(m.place), std::move(m.lines), m.width);
        });
    });
}

void MessageLayout::takeLongText(int index, const std::shared_ptr<std::atomic<bool>>& cancel,
                                 std::shared_ptr<const LongText> text, std::optional<location::ParsedLocation> place,
                                 std::vector<TextLine> lines, double width)
{
    if (longJob_ != cancel || !text)
        return;
    longJob_.reset();
    longTexts_.emplace_back(index, std::move(text));
    // Lines broken at a width the list no longer has are of no use.
    if (!lines.empty() && width == contentWidthLimit(list_->at(index)))
        longLines_.push_back({index, width, std::move(lines)});
    if (place)
        locations_.emplace_back(index, std::move(*place));
    if (!aside_) {
        measureBacklog();
        return;
    }
    dispatchAside();
    // After the dispatch: a batch may have landed inside it.
    if (takeMeasured() && onChanged)
        onChanged();
}

void MessageLayout::dropLongHighlights()
{
    highlightJobs_->store(true);
    highlightJobs_ = std::make_shared<std::atomic<bool>>(false);
    longHighlights_.clear();
    longHighlightsPending_.clear();
}

std::vector<TextLine>& MessageLayout::longLines(int index, double width) const
{
    auto it = std::find_if(longLines_.begin(), longLines_.end(), [index](const BrokenText& b) { return b.index == index; });
    if (it == longLines_.end()) {
        longLines_.push_back({index, -1, {}});
        it = longLines_.end() - 1;
    }
    if (it->width != width) {
        it->lines.clear();
        breakLines(longTextOf(index)->words, width, &it->lines);
        it->width = width;
    }
    return it->lines;
}

const std::vector<TextRange>* MessageLayout::longHighlightsOf(int index) const
{
    for (const auto& [i, ranges] : longHighlights_)
        if (i == index)
            return &ranges;
    return nullptr;
}

void MessageLayout::findLongHighlights(int index)
{
    if (std::find(longHighlightsPending_.begin(), longHighlightsPending_.end(), index) != longHighlightsPending_.end())
        return;
    longHighlightsPending_.push_back(index);
    const auto cancel = highlightJobs_;
    const QString query = highlightQuery_;
    // Read where the list keeps it, as a long text is measured; taken on a turn of the
    // event loop of its own, never inside the paint that asked.
    QThreadPool::globalInstance()->start([list = list_, text = list_->text(list_->at(index)), query, cancel, index,
                                          inbox = context_->sender(), this] {
        std::vector<TextRange> found = highlightRanges(text, query, cancel.get());
        inbox.post([this, index, cancel, ranges = std::move(found)]() mutable {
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

void MessageLayout::measureBacklog()
{
    if (aside_)
        return;  // the items are measured aside now
    backlogQueued_ = false;
    const int before = measured_;
    const bool open = measureItems(backlogSlice);
    if (open && measured_ < int(list_->size())) {
        backlogQueued_ = true;
        QTimer::singleShot(0, context_.get(), [this] { measureBacklog(); });
    }
    if (measured_ != before && onChanged)
        onChanged();
}

void MessageLayout::storeAtoms(std::span<const TextAtom> atoms)
{
    const int index = int(atomStart_.size()) - 1;
    if (std::all_of(atoms.begin(), atoms.end(), PackedAtom::fits)) {
        packing_.clear();
        for (const TextAtom& a : atoms)
            packing_.push_back(PackedAtom::of(a));
        atoms_.append(packing_);
    } else {
        // Items arrive in order, so the table stays sorted by index.
        wideAtoms_.emplace_back(index, std::vector<TextAtom>(atoms.begin(), atoms.end()));
    }
    atomStart_.push_back(atoms_.size());
}

std::span<const TextAtom> MessageLayout::atomsOf(int index) const
{
    const auto b = atomStart_[std::size_t(index)];
    const auto e = atomStart_[std::size_t(index) + 1];
    if (b == e) {
        auto it = std::lower_bound(wideAtoms_.begin(), wideAtoms_.end(), index,
                                   [](const auto& entry, int i) { return entry.first < i; });
        if (it != wideAtoms_.end() && it->first == index)
            return it->second;
        return {};
    }
    unpacked_.clear();
    for (const PackedAtom& a : atoms_.view(b, e - b))
        unpacked_.push_back(a.unpacked());
    return unpacked_;
}

void MessageLayout::setWidth(double listWidth)
{
    listWidth_ = listWidth;
}

double MessageLayout::availableWidth() const
{
    return std::isfinite(listWidth_) ? std::max(0.0, listWidth_ - 2 * listSidePadding) : listWidth_;
}

double MessageLayout::contentWidthLimit(const MessageItem& item) const
{
    const BubbleMetrics& kind = metricsOf(item.kind);
    if (kind.measure == ContentMeasure::Notice) {
        const double card = std::min(noticeMaxWidth, availableWidth());
        return std::max(0.0, card - 2 * noticePadX - noticeIcon - noticeIconGap);
    }
    return std::max(0.0, bubbleMaxWidth(availableWidth(), kind.maxCapWidth) - 2 * padX);
}

double MessageLayout::bubbleHeight(double contentHeight) const
{
    return 2 * gapV + padTop + m_->nameHeight + nameGap + contentHeight + timeGap + m_->timeHeight + padBottom;
}

int MessageLayout::computeHeight(int index) const
{
    const MessageItem& item = list_->at(index);
    const BubbleMetrics& kind = metricsOf(item.kind);
    double h = 0;
    switch (kind.measure) {
    case ContentMeasure::DatePill: h = m_->dateHeight; break;
    case ContentMeasure::Notice: {
        const int lines = breakLines(atomsOf(index), contentWidthLimit(item));
        h = 2 * noticeMarginV + 2 * noticePadY + lines * noticeMeasurer_.lineHeight();
        break;
    }
    case ContentMeasure::Text: {
        if (locationOf(index)) {
            h = bubbleHeight(location::previewContentSize().height());
            break;
        }
        const int lines = longTextOf(index) ? int(longLines(index, contentWidthLimit(item)).size())
                                            : breakLines(atomsOf(index), contentWidthLimit(item));
        h = bubbleHeight(lines * textMeasurer_.lineHeight());
        break;
    }
    case ContentMeasure::CallLabel:
    case ContentMeasure::FileCard:
    case ContentMeasure::Fixed: h = bubbleHeight(kind.contentHeight); break;
    }
    return int(std::ceil(h));
}

void MessageLayout::ensureLayout()
{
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
    const double captionW = m_->captionWidth[std::size_t(item.kind)];
    return cardPad + cardIcon + cardGap + std::max(nameW, captionW) + cardPad;
}

ItemGeometry MessageLayout::geometry(int index)
{
    ensureLayout();
    const MessageItem& item = list_->at(index);
    const double avail = availableWidth();
    const double left = listSidePadding;
    const double height = itemHeight(index);
    const BubbleMetrics& kind = metricsOf(item.kind);
    ItemGeometry g;

    if (kind.measure == ContentMeasure::DatePill) {
        const double w = QFontMetricsF(fonts_.date).horizontalAdvance(list_->text(item).toString()) + 2 * datePadX;
        const double h = height - 2 * dateMarginV;
        g.frame = QRectF(left + (avail - w) / 2, dateMarginV, w, h);
        g.content = g.frame.adjusted(datePadX, datePadY, -datePadX, -datePadY);
        g.maxWidth = avail;
        return g;
    }
    if (kind.measure == ContentMeasure::Notice) {
        const TextPaint& tp = textPaint(index);
        const double w = std::min(std::min(noticeMaxWidth, avail),
                                  tp.width + 2 * noticePadX + noticeIcon + noticeIconGap);
        const double h = height - 2 * noticeMarginV;
        g.frame = QRectF(left + (avail - w) / 2, noticeMarginV, w, h);
        g.content = QRectF(g.frame.left() + noticePadX + noticeIcon + noticeIconGap, g.frame.top() + noticePadY,
                           tp.width, h - 2 * noticePadY);
        g.action = QRectF(g.frame.left() + noticePadX, g.content.top() + (noticeLineHeight() - noticeIcon) / 2,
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
        if (locationOf(index)) {
            map = true;
            contentW = location::previewContentSize().width();
            contentH = location::previewContentSize().height();
            break;
        }
        const TextPaint& tp = textPaint(index);
        contentW = tp.width;
        contentH = double(tp.lines.size()) * textLineHeight();
        break;
    }
    case ContentMeasure::CallLabel:
        contentW = callPad + callIcon + callGap + (item.own ? m_->outgoingWidth : m_->incomingWidth) + callPad;
        break;
    case ContentMeasure::FileCard: contentW = cardNaturalWidth(item); break;
    default: break;
    }
    contentW = std::min(contentW, cw);
    const double timeW = QFontMetricsF(fonts_.time).horizontalAdvance(list_->shortTime(item).toString());
    const double needed = std::max({contentW, nameWidth(item), timeW}) + 2 * padX;
    const double w = std::clamp(std::ceil(needed), bubbleMinWidth, std::max(bubbleMinWidth, maxW));
    const double x = item.rightSide ? left + avail - w : left;
    const double h = height - 2 * gapV;

    g.maxWidth = maxW;
    g.frame = QRectF(x, gapV, w, h);
    g.name = QRectF(x + padX, gapV + padTop, w - 2 * padX, m_->nameHeight);
    g.content = QRectF(x + padX, g.name.bottom() + nameGap, contentW, contentH);
    g.time = QRectF(x + w - padX - timeW, g.content.bottom() + timeGap, timeW, m_->timeHeight);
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

std::unique_ptr<TextPaint> MessageLayout::buildTextPaint(int index, double maxWidth) const
{
    auto tp = std::make_unique<TextPaint>();
    const MessageItem& item = list_->at(index);
    const bool notice = item.kind == MessageKind::SystemNotice;
    const LongText* longText = notice ? nullptr : longTextOf(index);
    if (notice)
        tp->rich.text = noticeText(list_->displayText(item));
    else if (longText)
        tp->rich = longText->rich;
    else
        tp->rich = _buildMacOSClickableText(list_->displayText(item), {});

    if (longText) {
        // Taken from the height's pass; a later height at this width breaks them again.
        std::vector<TextLine>& broken = longLines(index, maxWidth);
        tp->lines = std::move(broken);
        broken.clear();
        std::erase_if(longLines_, [index](const BrokenText& b) { return b.index == index; });
    } else {
        breakLines(atomsOf(index), maxWidth, &tp->lines);
    }
    tp->maxWidth = maxWidth;
    for (const TextLine& l : tp->lines)
        tp->width = std::max(tp->width, l.width);
    tp->width = std::min(std::ceil(tp->width), std::max(maxWidth, 0.0));
    tp->font_ = notice ? fonts_.notice : fonts_.text;
    tp->lineHeight = notice ? noticeMeasurer_.lineHeight() : textMeasurer_.lineHeight();
    tp->centred_ = notice;
    highlight(*tp, index);
    return tp;
}

void MessageLayout::highlight(TextPaint& tp, int index) const
{
    const MessageItem& item = list_->at(index);
    tp.laidOut_.clear();
    tp.highlightGeneration = highlightGeneration_;
    if (item.kind == MessageKind::SystemNotice)
        return;
    // The text and its breaks do not depend on the query: only the marked ranges change.
    tp.rich.highlights.clear();
    if (!highlightQuery_.isEmpty()) {
        if (longTextOf(index)) {
            // Found on a worker (textPaint asks for them); until then the text shows none.
            if (const std::vector<TextRange>* found = longHighlightsOf(index))
                tp.rich.highlights = *found;
        } else {
            tp.rich.highlights = _buildMacOSClickableText(list_->displayText(item), highlightQuery_).highlights;
        }
    }
    // One format each for all links and all highlights: a text can hold a great many.
    tp.formatted_ = true;
    tp.linkFormat_ = QTextCharFormat();
    tp.linkFormat_.setForeground(item.rightSide ? QColor::fromRgba(0xFFB3E5FC) : accentColor);
    tp.linkFormat_.setFontUnderline(true);
    tp.highlightFormat_ = QTextCharFormat();
    tp.highlightFormat_.setBackground(QColor::fromRgba(0xFFFFEB3B));
    tp.highlightFormat_.setForeground(QColor::fromRgba(0xFF4E342E));
}

namespace {

// The ranges of an ascending, non-overlapping list that meet [from, to).
template <class T, class RangeOf>
std::pair<std::size_t, std::size_t> meeting(std::span<const T> items, int from, int to, RangeOf range)
{
    auto first = std::partition_point(items.begin(), items.end(),
                                      [&](const T& x) { return range(x).end() <= from; });
    auto last = std::partition_point(first, items.end(), [&](const T& x) { return range(x).start < to; });
    return {std::size_t(first - items.begin()), std::size_t(last - items.begin())};
}

} // namespace

const QTextLayout& TextPaint::lineLayout(int i) const
{
    if (auto it = laidOut_.find(i); it != laidOut_.end())
        return *it->second;
    if (laidOut_.size() >= laidOutLineLimit)
        laidOut_.clear();
    const TextLine& tl = lines[std::size_t(i)];
    int length = tl.length;
    if (length > 0 && rich.text[tl.start + length - 1] == QChar::LineSeparator)
        --length;
    // A layout per line holds exactly the characters the breaking gave that line, so what
    // is painted never differs from what the height was computed for.
    auto layout = std::make_unique<QTextLayout>(rich.text.mid(tl.start, length), font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> lineFormats;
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
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        const double x = centred_ ? std::max(0.0, (width - tl.width) / 2) : 0.0;
        line.setPosition(QPointF(x, double(i) * lineHeight));
    }
    layout->endLayout();
    return *laidOut_.emplace(i, std::move(layout)).first->second;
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
            const double x1 = line.x() + line.cursorToX(from - tl.start);
            const double x2 = line.x() + line.cursorToX(to - tl.start);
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

const TextPaint& MessageLayout::textPaint(int index)
{
    ensureLayout();
    const double maxWidth = contentWidthLimit(list_->at(index));
    if (!highlightQuery_.isEmpty() && longTextOf(index) && !longHighlightsOf(index))
        findLongHighlights(index);
    ++useClock_;
    CacheEntry* oldest = nullptr;
    for (CacheEntry& e : cache_) {
        if (e.index == index) {
            if (e.paint->generation != generation_ || e.paint->maxWidth != maxWidth) {
                e.paint = buildTextPaint(index, maxWidth);
                e.paint->generation = generation_;
            } else if (e.paint->highlightGeneration != highlightGeneration_) {
                highlight(*e.paint, index);
            }
            e.lastUse = useClock_;
            return *e.paint;
        }
        if (!oldest || e.lastUse < oldest->lastUse)
            oldest = &e;
    }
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
    dropLongHighlights();
    ++highlightGeneration_;
}

void MessageLayout::setAudioState(bool playing, const std::optional<QString>& path)
{
    audioPlaying_ = playing;
    audioPath_ = path.value_or(QString());
}

HitObject MessageLayout::hitTest(QPointF p)
{
    HitObject hit;
    const int index = itemAt(p.y());
    if (index < 0)
        return hit;
    const double top = itemTop(index);
    if (p.y() < top || p.y() >= top + itemHeight(index))
        return hit;
    const MessageItem& item = list_->at(index);
    if (!isBubble(item.kind))
        return hit;
    const ItemGeometry g = geometry(index);
    const QPointF local(p.x(), p.y() - top);
    if (!g.frame.contains(local))
        return hit;
    auto toContent = [top](QRectF r) { return r.translated(0, top); };
    hit.item = index;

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
        const auto [first, last] = tp.linesIn(inText.y(), inText.y() + 1e-3);
        for (const auto& [rect, link] : tp.linkAreas(first, last)) {
            if (rect.contains(inText)) {
                hit.kind = metricsOf(item.kind).hit;
                hit.link = link;
                hit.url = tp.rich.links[std::size_t(link)].url;
                hit.rect = toContent(rect.translated(g.content.topLeft()));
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
    hit.kind = metricsOf(item.kind).hit;
    if (hit.isNone())
        return HitObject{};
    hit.busy = hit.kind == HitKind::AudioButton && isAudioPlaying(hit.path);
    return hit;
}

const location::ParsedLocation* MessageLayout::locationOf(int index) const
{
    auto it = std::lower_bound(locations_.begin(), locations_.end(), index,
                               [](const auto& entry, int i) { return entry.first < i; });
    return it != locations_.end() && it->first == index ? &it->second : nullptr;
}

std::size_t MessageLayout::memoryBytes() const
{
    std::size_t wide = wideAtoms_.capacity() * sizeof(wideAtoms_[0]);
    for (const auto& [index, atoms] : wideAtoms_)
        wide += atoms.capacity() * sizeof(TextAtom);
    return atomStart_.capacityBytes() + atoms_.capacityBytes() + wide + measuring_.capacity() * sizeof(TextAtom)
           + tops_.capacityBytes() + nameWidths_.capacity() * sizeof(double)
           + locations_.capacity() * sizeof(locations_[0]);
}

} // namespace dovrin::chat_viewer
