#include "model/item_measurer.h"

#include "framework/worker_inbox.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace dovrin::model {
namespace {

// Items measured per turn of the event loop when measuring catches up on its own.
constexpr int backlogSlice = 2000;

// Items measured aside: a batch goes to a worker at once while a worker is free, else it
// waits for one to land, unless this many items wait; and holds at most the larger count.
constexpr int asideBatchFloor = 256;
constexpr int asideBatchLimit = 4096;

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
struct ItemMeasurer::Batch {
    struct Entry {
        QStringView text;
        MessageKind kind = MessageKind::Text;
        TextRewrite rewrite = TextRewrite::None;
        bool rightSide = false;
    };
    int first = 0;
    int count = 0;
    bool longItem = false;  // a long text, measured through startLongText
    std::shared_ptr<const MessageList> list;
    std::vector<Entry> entries;
    std::atomic<bool> done{false};
    // The items' atoms packed one behind the other, for the layout's arena to take over
    // whole: copying them on the UI thread, into pages it touched first, held its loop for
    // tens of milliseconds a batch once the build ran ahead of the measuring.
    PreparedBuffer<PackedAtom> packed;
    std::vector<std::uint32_t> ends;  // per item, where its atoms end in `packed`
    // The items with an atom too wide to pack, by index, their atoms as measured.
    std::vector<std::pair<int, std::vector<TextAtom>>> wide;
    std::vector<std::pair<int, ParsedLocation>> locations;

    // On a worker: what measureItems does for these items.
    void measure(const QFont& textFont, const QFont& noticeFont, const std::atomic<bool>& cancel)
    {
        const TextMeasurer& text = threadMeasurer(textFont);
        const TextMeasurer& notice = threadMeasurer(noticeFont);
        ends.reserve(entries.size());
        // An atom for a few units of text.
        std::size_t units = 0;
        for (const Entry& e : entries)
            units += std::size_t(e.text.size());
        packed.reserve(units / 4 + entries.size());
        std::vector<TextAtom> atoms;
        std::vector<PackedAtom> packing;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (cancel.load(std::memory_order_relaxed))
                return;
            const Entry& e = entries[k];
            const bool rewritten = e.rewrite != TextRewrite::None;
            const QString placeholder = rewritten ? rewrittenText(e.rewrite) : QString();
            const QStringView shown = rewritten ? QStringView(placeholder) : e.text;
            atoms.clear();
            if (e.kind == MessageKind::SystemNotice)
                notice.measure(noticeText(shown), atoms);
            else if (isTextKind(e.kind))
                text.measure(_buildMacOSClickableText(shown, {}).text, atoms);
            if (std::all_of(atoms.begin(), atoms.end(), PackedAtom::fits)) {
                packing.clear();
                for (const TextAtom& a : atoms)
                    packing.push_back(PackedAtom::of(a));
                packed.append(packing.data(), packing.size());
            } else {
                wide.emplace_back(first + int(k), atoms);
            }
            if (e.kind == MessageKind::Link)
                if (auto place = tryParse(e.rightSide, e.text.toString()))
                    locations.emplace_back(first + int(k), std::move(*place));
            ends.push_back(std::uint32_t(packed.size()));
        }
        packed.fit();
        entries = {};
        list.reset();
    }
};

std::shared_ptr<const LongText> measureLongText(std::shared_ptr<const MessageList> list, QStringView text,
                                                const QFont& font, const std::atomic<bool>& cancel)
{
    auto out = std::make_shared<LongText>();
    out->list = std::move(list);
    out->shown = DisplayedText(text);
    if (cancel.load())
        return {};
    // In parts on several threads, a part for each but one, which the UI thread keeps:
    // finding a huge text's line breaks takes seconds on one, and each part measures its
    // distinct words anew.
    const DisplayedText& shown = out->shown;
    const qsizetype threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount() - 1);
    const qsizetype partUnits = std::max(longTextPartUnits, (shown.size() + threads - 1) / threads);
    if (!TextMeasurer::measureWordsInParts(
            font, shown.size(), [&shown](qsizetype from, qsizetype to) { return shown.mid(from, to - from); },
            out->words, &cancel, partUnits))
        return {};
    return out;
}

ItemMeasurer::ItemMeasurer(const QFont& text, const QFont& notice)
    : textFont_(text)
    , asideText_(fontOfItsOwn(text))
    , asideNotice_(fontOfItsOwn(notice))
    , textMeasurer_(text)
    , noticeMeasurer_(notice)
    , context_(std::make_unique<WorkerInbox>())
{
    atomStart_.push_back(0);
}

ItemMeasurer::~ItemMeasurer()
{
    if (longJob_)
        longJob_->store(true);
    batchCancel_->store(true);
}

void ItemMeasurer::setList(std::shared_ptr<const MessageList> list)
{
    // The tables of a long chat (and that chat's list, when this held the last of it) are
    // given back on a worker: freeing hundreds of megabytes stalls the thread that does it.
    struct Old {
        std::shared_ptr<const MessageList> list;
        PagedVector<std::uint32_t> atomStart;
        PagedArena<PackedAtom> atoms;
    };
    auto old = std::make_shared<Old>(Old{std::exchange(list_, std::move(list)), std::move(atomStart_), std::move(atoms_)});
    if (measured_ > 100000)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    measured_ = 0;
    atomStart_.release();
    atomStart_.push_back(0);
    atoms_.clear();
    wideAtoms_.clear();
    measuring_ = {};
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
    context_ = std::make_unique<WorkerInbox>();
}

QString ItemMeasurer::noticeText(QStringView text)
{
    QString out = text.toString();
    out.remove(u'*');
    forDisplay(out);
    return out;
}

QString ItemMeasurer::displayedText(int index) const
{
    const MessageItem& item = list_->at(index);
    if (item.kind == MessageKind::SystemNotice)
        return noticeText(list_->displayText(item));
    if (isTextKind(item.kind)) {
        if (const LongText* t = longTextOf(index))
            return t->shown.mid(0, t->shown.size());
        return _buildMacOSClickableText(list_->displayText(item), {}).text;
    }
    return {};
}

bool ItemMeasurer::isLong(const MessageItem& item) const
{
    return isTextKind(item.kind) && item.rewrite == TextRewrite::None
           && qsizetype(item.text.length) >= longTextFrom;
}

const LongText* ItemMeasurer::longTextOf(int index) const
{
    auto it = std::lower_bound(longTexts_.begin(), longTexts_.end(), index,
                               [](const auto& entry, int i) { return entry.first < i; });
    return it != longTexts_.end() && it->first == index ? it->second.get() : nullptr;
}

void ItemMeasurer::measureAppended()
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

void ItemMeasurer::measureAppendedAside()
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

void ItemMeasurer::dispatchAside()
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
        // The inbox goes with the list (setList) and with the measurer: a late batch is
        // dropped, and `this` is only used on the UI thread.
        asidePool().start([batch, cancel = batchCancel_, text = asideText_, notice = asideNotice_,
                           inbox = context_->sender(), this] {
            batch->measure(text, notice, *cancel);
            batch->done.store(true, std::memory_order_release);
            inbox.post([this] { batchLanded(); });
        });
    }
}

void ItemMeasurer::batchLanded()
{
    --inFlight_;
    dispatchAside();
    // After the dispatch: a batch may have landed inside it.
    if (takeMeasured() && onChanged)
        onChanged();
}

bool ItemMeasurer::takeMeasured()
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
            const auto units = std::uint32_t(batch.packed.size());
            const std::uint32_t base = atoms_.adopt(PagedArena<PackedAtom>::Block(batch.packed.take(), units));
            for (const std::uint32_t end : batch.ends)
                atomStart_.push_back(base + end);
            // Items arrive in order, so these lists stay sorted by index.
            for (auto& item : batch.wide)
                wideAtoms_.push_back(std::move(item));
            for (auto& place : batch.locations)
                locations_.push_back(std::move(place));
        }
        measured_ = batch.first + batch.count;
        batches_.pop_front();
    }
    return measured_ != before;
}

bool ItemMeasurer::measureItems(int budget)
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
            if (auto place = tryParse(item.rightSide, list_->text(item).toString()))
                locations_.emplace_back(i, std::move(*place));
        measured_ = i + 1;
    }
    return true;
}

void ItemMeasurer::startLongText(int index)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    longJob_ = cancel;
    const MessageItem& item = list_->at(index);
    const QFont font = textFont_;
    const bool link = item.kind == MessageKind::Link;
    const bool right = item.rightSide;
    struct Measured {
        std::shared_ptr<const LongText> text;
        std::optional<ParsedLocation> place;
        std::vector<TextLine> lines;
        double width = 0;
    };
    // Broken at the width of the moment too, so its arrival costs the UI no pass.
    const double width = lineWidthOf(item);
    // The worker reads the text where the list keeps it (its runs never move, and the
    // job holds the list). The inbox goes with the list (setList) and with the measurer:
    // a late result is dropped. It is taken on a turn of the event loop of its own.
    QThreadPool::globalInstance()->start([list = list_, text = list_->text(item), font, cancel, link, right, width,
                                          index, inbox = context_->sender(), this] {
        Measured m;
        m.text = measureLongText(list, text, font, *cancel);
        if (m.text && link)
            m.place = tryParse(right, text.toString());
        if (m.text && !cancel->load()) {
            // Counted first, so the lines of a huge text take their room once.
            m.lines.reserve(std::size_t(breakLines(m.text->words, width)));
            breakLines(m.text->words, width, &m.lines);
        }
        m.width = width;
        inbox.post([this, index, cancel, m = std::move(m)]() mutable {
            takeLongText(index, cancel, std::move(m.text), std::move(m.place), std::move(m.lines), m.width);
        });
    });
}

void ItemMeasurer::takeLongText(int index, const std::shared_ptr<std::atomic<bool>>& cancel,
                                 std::shared_ptr<const LongText> text, std::optional<ParsedLocation> place,
                                 std::vector<TextLine> lines, double width)
{
    if (longJob_ != cancel || !text)
        return;
    longJob_.reset();
    longTexts_.emplace_back(index, std::move(text));
    // Lines broken at a width the list no longer has are of no use.
    if (!lines.empty() && width == lineWidthOf(list_->at(index)))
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

std::vector<TextLine>& ItemMeasurer::brokenLines(int index, double width) const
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

void ItemMeasurer::measureBacklog()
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

void ItemMeasurer::storeAtoms(std::span<const TextAtom> atoms)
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

std::span<const TextAtom> ItemMeasurer::atomsOf(int index) const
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

const std::vector<TextLine>& ItemMeasurer::longLines(int index, double width) const
{
    return brokenLines(index, width);
}

std::vector<TextLine> ItemMeasurer::takeLongLines(int index, double width) const
{
    // Taken from the height's pass; a later height at this width breaks them again.
    std::vector<TextLine> lines = std::move(brokenLines(index, width));
    std::erase_if(longLines_, [index](const BrokenText& b) { return b.index == index; });
    return lines;
}

const ParsedLocation* ItemMeasurer::locationOf(int index) const
{
    auto it = std::lower_bound(locations_.begin(), locations_.end(), index,
                               [](const auto& entry, int i) { return entry.first < i; });
    return it != locations_.end() && it->first == index ? &it->second : nullptr;
}

std::size_t ItemMeasurer::memoryBytes() const
{
    std::size_t wide = wideAtoms_.capacity() * sizeof(wideAtoms_[0]);
    for (const auto& [index, atoms] : wideAtoms_)
        wide += atoms.capacity() * sizeof(TextAtom);
    return atomStart_.capacityBytes() + atoms_.capacityBytes() + wide + measuring_.capacity() * sizeof(TextAtom)
           + locations_.capacity() * sizeof(locations_[0]);
}

} // namespace dovrin::model
