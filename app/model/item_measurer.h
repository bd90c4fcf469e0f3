#pragma once
// Measures the texts of the chat list's items as they arrive and keeps what it found: each
// item's atoms (packed where they fit), the long texts' word tables and the link items
// shown as location bubbles.
//
// Texts are measured on the calling thread (measureAppended) or, while a list is built, on
// worker threads whose results are taken in list order (measureAppendedAside); a long text
// always on a worker, and the items after it wait for it, so every height the list knows
// stays exact. Workers' results come in through an inbox that goes with the list.

#include "model/layout_metrics.h"
#include "model/location_parse.h"
#include "model/paged_storage.h"
#include "model/rich_text.h"
#include "model/text_lines.h"

#include <QFont>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace dovrin {
class WorkerInbox;
}

namespace dovrin::model {

// A text too long to measure between two frames, measured on a worker into its word
// table. Its item waits (and the items after it) until the table is there.
struct LongText {
    // The displayed form, without highlight, made a part at a time from the text where the
    // list keeps it (the list is held here for it).
    std::shared_ptr<const MessageList> list;
    DisplayedText shown;
    WordTable words;
};

// Texts from this many UTF-16 units on are measured on a worker.
inline constexpr qsizetype longTextFrom = 8192;
// A longer text than this is measured in parts (of at least this size) on several threads.
inline constexpr qsizetype longTextPartUnits = qsizetype(1) << 20;

// Measures a text item's text for the list (worker threads): its displayed form and word
// table in `font`. Null when `cancel` turned true on the way.
std::shared_ptr<const LongText> measureLongText(std::shared_ptr<const MessageList> list, QStringView text,
                                                const QFont& font, const std::atomic<bool>& cancel);

class ItemMeasurer {
public:
    // Runs when count() grew on a worker's result or a later turn of the event loop.
    std::function<void()> onChanged;
    // The width a text item's lines are broken at now; a long text is broken at it on its
    // worker, so its arrival costs the UI no pass.
    std::function<double(const MessageItem&)> lineWidthOf;

    ItemMeasurer(const QFont& text, const QFont& notice);
    ~ItemMeasurer();
    ItemMeasurer(const ItemMeasurer&) = delete;
    ItemMeasurer& operator=(const ItemMeasurer&) = delete;

    // A new list: drops every measurement, and what is on its way for the old one.
    void setList(std::shared_ptr<const MessageList> list);
    const std::shared_ptr<const MessageList>& list() const { return list_; }
    void measureAppended();
    void measureAppendedAside();
    int count() const { return measured_; }
    bool isComplete() const { return list_ && measured_ == int(list_->size()); }
    bool isMeasuring() const { return bool(longJob_); }

    // The item's atoms; valid until the next call.
    std::span<const TextAtom> atomsOf(int index) const;
    const LongText* longTextOf(int index) const;
    const ParsedLocation* locationOf(int index) const;
    // The lines of a long text at `width`, broken once for its height and its paint.
    const std::vector<TextLine>& longLines(int index, double width) const;
    // Hands them over to the paint, which keeps them from then on.
    std::vector<TextLine> takeLongLines(int index, double width) const;

    QString displayedText(int index) const;
    static QString noticeText(QStringView text);
    double textLineHeight() const { return textMeasurer_.lineHeight(); }
    double noticeLineHeight() const { return noticeMeasurer_.lineHeight(); }
    // Heap bytes of the measurements.
    std::size_t memoryBytes() const;

private:
    struct Batch;
    void storeAtoms(std::span<const TextAtom> atoms);
    bool isLong(const MessageItem& item) const;
    // Measures items from measured_ on, at most `budget` of them; false when a long text
    // stopped it.
    bool measureItems(int budget);
    void startLongText(int index);
    void takeLongText(int index, const std::shared_ptr<std::atomic<bool>>& cancel, std::shared_ptr<const LongText> text,
                      std::optional<ParsedLocation> place, std::vector<TextLine> lines, double width);
    std::vector<TextLine>& brokenLines(int index, double width) const;
    void measureBacklog();
    // Hands the items from dispatched_ on to the workers, as far as they are free.
    void dispatchAside();
    // Takes the measured batches at the front, in order; true when count() grew.
    bool takeMeasured();
    void batchLanded();

    // Copies of the text and notice fonts that only the workers read, each making a font
    // of its own from them: a font caches its engine in data that its copies share.
    QFont textFont_;
    QFont asideText_;
    QFont asideNotice_;
    TextMeasurer textMeasurer_;
    TextMeasurer noticeMeasurer_;

    std::shared_ptr<const MessageList> list_;
    int measured_ = 0;
    // Paged, so a chat of a million messages grows them without copying what is measured.
    PagedVector<std::uint32_t> atomStart_;  // measured_ + 1 entries
    PagedArena<PackedAtom> atoms_;
    // The few texts with an atom too wide to pack, by item index; they hold no packed atoms.
    std::vector<std::pair<int, std::vector<TextAtom>>> wideAtoms_;
    std::vector<TextAtom> measuring_;  // one item's atoms on their way into atoms_
    std::vector<PackedAtom> packing_;         // one item's atoms as they go into atoms_
    mutable std::vector<TextAtom> unpacked_;  // what atomsOf gave last
    // The long texts, by item index.
    std::vector<std::pair<int, std::shared_ptr<const LongText>>> longTexts_;
    std::shared_ptr<std::atomic<bool>> longJob_;  // the running measurement's cancel flag
    bool backlogQueued_ = false;
    // Measuring aside: the batches in list order, a long text a batch of its own.
    bool aside_ = false;
    int dispatched_ = 0;  // items handed on (measured_ <= dispatched_)
    int inFlight_ = 0;    // batches on the workers
    std::deque<std::shared_ptr<Batch>> batches_;
    std::shared_ptr<std::atomic<bool>> batchCancel_ = std::make_shared<std::atomic<bool>>(false);
    // A long text's lines at one width, kept from its height until its paint takes them
    // (a million lines take a while to break).
    struct BrokenText {
        int index = -1;
        double width = -1;
        std::vector<TextLine> lines;
    };
    mutable std::vector<BrokenText> longLines_;
    // Receives the workers' results and the measurer's own later turns; a new one per list.
    std::unique_ptr<WorkerInbox> context_;
    // Only the few link items that are location bubbles, by item index.
    std::vector<std::pair<int, ParsedLocation>> locations_;
};

} // namespace dovrin::model
