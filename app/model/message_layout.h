#pragma once
// Geometry of the chat list, without a widget: every item's height at the list's width,
// the items' tops as running sums, the bubble frame of each item, and hit testing.
//
// Texts are measured once, when their items arrive: on the calling thread
// (measureAppended) or, while a list is built, on worker threads whose results are taken
// in list order (measureAppendedAside); a long text always on a worker. A new width then
// only re-runs the line breaking (setWidth). Heights are exact:
// the painter lays out each line with the characters the breaking gave it, and only the
// lines in view. Items are addressed by their index in the MessageList; y coordinates
// are content coordinates (0 at the top of the list, the list's top padding included),
// x runs over the whole list width.

#include "model/location_parse.h"
#include "model/message_items.h"
#include "model/rich_text.h"
#include "model/text_lines.h"

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovrin {
class WorkerInbox;
}

namespace dovrin::chat_viewer {

using message_list::MessageItem;
using message_list::MessageKind;
using message_list::MessageList;

// Space around the items inside the list.
inline constexpr double listSidePadding = 24;
inline constexpr double listTopPadding = 16;
inline constexpr double listBottomPadding = 24;

inline constexpr double bubbleMinWidth = 105;
inline constexpr double bubbleGrowFactor = 0.72;
inline constexpr double bubbleGrowFloor = 160;
inline constexpr double bubbleRadius = 16;
inline constexpr double bubbleTailRadius = 4;
inline constexpr double noticeMaxWidth = 480;

// How wide a bubble may grow: 0.72 of the available width, not below 160 and not above
// the kind's cap; the cap alone when the available width is not finite.
double bubbleMaxWidth(double available, double maxCapWidth);

bool isBubble(MessageKind kind);
// Kinds whose content is rendered text with links and the highlight.
inline bool isTextKind(MessageKind kind) { return kind == MessageKind::Text || kind == MessageKind::Link; }

// What a point of the list is over.
enum class HitKind : std::uint8_t {
    None,
    Link,         // `url`
    Image,        // `path`
    Video,        // `path`
    AudioButton,  // `path`; `busy` while that file plays (the button then ignores clicks)
    Pdf,          // `path`
    Archive,      // `path` and `fileName`
    Time,         // `tooltip` holds the whole timestamp
    Location,     // `url`: the map link of a location bubble
};

struct HitObject {
    HitKind kind = HitKind::None;
    int item = -1;
    int link = -1;  // index among the item's links
    QString url;
    QString path;
    QString fileName;
    QString tooltip;
    bool busy = false;
    QRectF rect;  // the object's area, content coordinates

    bool isNone() const { return kind == HitKind::None; }
    // Whether the pointer becomes a pointing hand over it.
    bool isClickable() const { return kind != HitKind::None && kind != HitKind::Time && !busy; }
};

// How the layout finds the size of a kind's content.
enum class ContentMeasure : std::uint8_t {
    DatePill,   // the day label in a centred pill, without a frame
    Notice,     // the notice's lines in a centred card, without a frame
    Text,       // the text's lines, or the map preview of a location link
    CallLabel,  // call arrow and label, `contentHeight` high
    FileCard,   // icon, file name and `caption`, `contentHeight` high
    Fixed,      // `contentWidth` by `contentHeight`
};

// The part of a bubble's content that a click acts on.
enum class ActionArea : std::uint8_t {
    None,
    Content,        // all of it
    LeadingButton,  // the round button at its left
};

// What the layout needs to know of one kind. The rows come from the viewer's table of
// kinds, where each stands beside its kind's painter.
struct BubbleMetrics {
    double maxCapWidth = 0;  // 0 for the centred items without a frame
    ContentMeasure measure = ContentMeasure::Fixed;
    double contentWidth = 0;
    double contentHeight = 0;
    ActionArea action = ActionArea::None;
    HitKind hit = HitKind::None;        // what its action area, or a link in its text, is
    const char16_t* caption = nullptr;  // file cards: the line below the file name
};
using BubbleMetricsTable = std::array<BubbleMetrics, message_list::messageKindCount>;

// Where the parts of one item stand, in item coordinates: x over the list width, y from
// the item's top.
struct ItemGeometry {
    QRectF frame;    // the bubble, card or pill
    QRectF name;     // sender's name (bubbles)
    QRectF content;  // the kind's content
    QRectF time;     // short time (bubbles)
    QRectF action;   // the clickable part of a media bubble
    double maxWidth = 0;  // how wide the frame could grow
};

// A text too long to measure between two frames, measured on a worker into its word
// table. Its item waits (and the items after it) until the table is there, so every
// height the list knows stays exact.
struct LongText {
    RichText rich;  // the displayed form, without highlight
    WordTable words;
};

// Texts from this many UTF-16 units on are measured on a worker.
inline constexpr qsizetype longTextFrom = 8192;

// Measures a text item's text for the list (worker threads): its displayed form and word
// table in `font`. Null when `cancel` turned true on the way.
std::shared_ptr<const LongText> measureLongText(QStringView text, const QFont& font,
                                                const std::atomic<bool>& cancel);

// The broken text of one item at one width. The lines are all known; each line is laid
// out (shaped) only when it is painted or hit-tested, so a text of a million lines costs
// what the few lines on screen cost.
class TextPaint {
public:
    RichText rich;
    std::vector<TextLine> lines;
    double maxWidth = 0;   // the width it was broken at
    double width = 0;      // its widest line
    double lineHeight = 0;
    std::uint64_t generation = 0;
    std::uint64_t highlightGeneration = 0;

    // The laid-out line i, holding exactly that line's characters (a forced break's
    // separator left out), positioned at y = i * lineHeight.
    const QTextLayout& lineLayout(int i) const;
    // The lines that meet the band [top, bottom) of the text block's y.
    std::pair<int, int> linesIn(double top, double bottom) const;
    // Link areas on lines [first, last), content coordinates of the text block, with the
    // index of the link each belongs to.
    std::vector<std::pair<QRectF, int>> linkAreas(int first, int last) const;
    // All link areas (small texts; tests).
    std::vector<QRectF> linkRects() const;
    // Highlights meeting [from, to) of the text, ascending.
    std::span<const TextRange> highlightsIn(int from, int to) const;
    // How many lines are laid out at the moment.
    std::size_t laidOutLines() const { return laidOut_.size(); }

private:
    friend class MessageLayout;
    QFont font_;
    bool centred_ = false;  // notices centre each line in their card
    bool formatted_ = false;  // links and highlights get their formats (not in notices)
    QTextCharFormat linkFormat_;
    QTextCharFormat highlightFormat_;
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> laidOut_;
};

struct LayoutFonts {
    QFont text;    // message texts
    QFont name;    // sender's name
    QFont time;    // short time
    QFont notice;  // system notices
    QFont date;    // date headers
    QFont label;   // labels inside media bubbles
    QFont caption; // second lines inside media bubbles

    static LayoutFonts standard();
};

class MessageLayout {
public:
    // Runs when a worker's result arrived: count() grew without a call to measureAppended
    // (a long text was measured), or a long text's highlights are in (paint again).
    std::function<void()> onChanged;

    // `kinds` holds a row per MessageKind, in the enum's order.
    explicit MessageLayout(const BubbleMetricsTable& kinds, LayoutFonts fonts = LayoutFonts::standard());
    ~MessageLayout();
    MessageLayout(const MessageLayout&) = delete;
    MessageLayout& operator=(const MessageLayout&) = delete;

    // A new list: drops every measurement and the layout.
    void setList(std::shared_ptr<const MessageList> list);
    const std::shared_ptr<const MessageList>& list() const { return list_; }
    // Measures the items the list gained since the last call; their texts must still be
    // valid (call before the list grows again). A long text goes to a worker: count()
    // then stops before it, and grows (onChanged) once it is measured.
    void measureAppended();
    // measureAppended for a list being built: the new items' texts are measured on worker
    // threads while the caller goes on building. count() grows in list order as their
    // results are taken, here or on a later turn of the event loop (onChanged); a new list
    // drops whatever is still on its way. Once used for a list, measureAppended does this.
    void measureAppendedAside();
    int count() const { return measured_; }
    // Whether every item of the list is measured.
    bool isComplete() const { return list_ && measured_ == int(list_->size()); }
    // Whether a long text is being measured, holding back the items from it on.
    bool isMeasuring() const { return bool(longJob_); }

    // The list's full width (viewport width); items get it less the side padding.
    void setWidth(double listWidth);
    double listWidth() const { return listWidth_; }
    double availableWidth() const;

    // Brings the tops up to date with the width and the measured items.
    void ensureLayout();
    int contentHeight();
    int itemTop(int index);  // content y of the item's top
    int itemHeight(int index);
    // The item whose span holds content y, the nearest one at either end; -1 when empty.
    int itemAt(double y);

    ItemGeometry geometry(int index);
    HitObject hitTest(QPointF contentPoint);

    // The query that text bubbles highlight (trimmed); the heights do not change.
    void setHighlightQuery(const QString& query);
    const QString& highlightQuery() const { return highlightQuery_; }
    void setAudioState(bool playing, const std::optional<QString>& path);
    bool isAudioPlaying(const QString& path) const { return audioPlaying_ && audioPath_ == path; }

    // The laid-out text of a text, link or notice item at the current width.
    const TextPaint& textPaint(int index);

    const LayoutFonts& fonts() const { return fonts_; }
    const BubbleMetrics& metricsOf(MessageKind kind) const { return kinds_[std::size_t(kind)]; }
    double textLineHeight() const { return textMeasurer_.lineHeight(); }
    double noticeLineHeight() const { return noticeMeasurer_.lineHeight(); }

    // The map link with coordinates a link item shows as a location bubble; null for a
    // link shown as text and for every other kind.
    const location::ParsedLocation* locationOf(int index) const;

    // What a text, link or notice item shows, in display form.
    QString displayedText(int index) const;
    static QString noticeText(QStringView text);
    // Heap bytes of the measurements and tops (the per-item cost of the layout).
    std::size_t memoryBytes() const;

    // Fixed content sizes.
    static constexpr double imageWidth = 240, imageHeight = 220;
    static constexpr double videoWidth = 240, videoHeight = 155;
    static constexpr double audioWidth = 230, audioHeight = 52;
    static constexpr double cardHeight = 56;
    static constexpr double callHeight = 40;

private:
    struct Metrics;
    // The item's atoms; valid until the next call.
    std::span<const TextAtom> atomsOf(int index) const;
    // Appends the next item's atoms, packed where they fit.
    void storeAtoms(std::span<const TextAtom> atoms);
    double contentWidthLimit(const MessageItem& item) const;
    double bubbleHeight(double contentHeight) const;
    int computeHeight(int index) const;
    double nameWidth(const MessageItem& item);
    double cardNaturalWidth(const MessageItem& item) const;
    std::unique_ptr<TextPaint> buildTextPaint(int index, double maxWidth) const;
    // Marks the highlights of the current query (and the links) on a broken text.
    void highlight(TextPaint& tp, int index) const;
    const LongText* longTextOf(int index) const;
    bool isLong(const MessageItem& item) const;
    // Measures items from measured_ on, at most `budget` of them; false when a long text
    // stopped it.
    bool measureItems(int budget);
    void startLongText(int index);
    void takeLongText(int index, const std::shared_ptr<std::atomic<bool>>& cancel, std::shared_ptr<const LongText> text,
                      std::optional<location::ParsedLocation> place, std::vector<TextLine> lines, double width);
    const std::vector<TextRange>* longHighlightsOf(int index) const;
    // The lines of a long text at `width`, broken once for its height and its paint.
    std::vector<TextLine>& longLines(int index, double width) const;
    void findLongHighlights(int index);
    void dropLongHighlights();
    void measureBacklog();
    struct Batch;
    // Hands the items from dispatched_ on to the workers, as far as they are free.
    void dispatchAside();
    // Takes the measured batches at the front, in order; true when count() grew.
    bool takeMeasured();
    void batchLanded();

    BubbleMetricsTable kinds_;
    LayoutFonts fonts_;
    // Copies of the text and notice fonts that only the workers read, each making a font
    // of its own from them: a font caches its engine in data that its copies share.
    QFont asideText_;
    QFont asideNotice_;
    TextMeasurer textMeasurer_;
    TextMeasurer noticeMeasurer_;
    std::unique_ptr<Metrics> m_;

    std::shared_ptr<const MessageList> list_;
    int measured_ = 0;
    // Paged, so a chat of a million messages grows them without copying what is measured.
    message_list::PagedVector<std::uint32_t> atomStart_;  // measured_ + 1 entries
    message_list::PagedArena<PackedAtom> atoms_;
    // The few texts with an atom too wide to pack, by item index; they hold no packed atoms.
    std::vector<std::pair<int, std::vector<TextAtom>>> wideAtoms_;
    std::vector<TextAtom> measuring_;  // one item's atoms on their way into atoms_
    std::vector<PackedAtom> packing_;         // one item's atoms as they go into atoms_
    mutable std::vector<TextAtom> unpacked_;  // what atomsOf gave last
    std::vector<double> nameWidths_;  // per sender, -1 until measured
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
    // The long texts' highlights for highlightQuery_, found on a worker, by item index.
    std::vector<std::pair<int, std::vector<TextRange>>> longHighlights_;
    std::vector<int> longHighlightsPending_;
    // A long text's lines at one width, kept from its height until its paint takes them
    // (a million lines take a while to break).
    struct BrokenText {
        int index = -1;
        double width = -1;
        std::vector<TextLine> lines;
    };
    mutable std::vector<BrokenText> longLines_;
    std::shared_ptr<std::atomic<bool>> highlightJobs_ = std::make_shared<std::atomic<bool>>(false);
    // Receives the workers' results and the layout's own later turns; a new one per list.
    std::unique_ptr<WorkerInbox> context_;
    // Only the few link items that are location bubbles, by item index.
    std::vector<std::pair<int, location::ParsedLocation>> locations_;

    double listWidth_ = std::numeric_limits<double>::infinity();
    double laidOutWidth_ = -1;
    int laidOut_ = 0;
    message_list::PagedVector<std::int32_t> tops_;  // laidOut_ + 1 entries, item tops below the top padding

    QString highlightQuery_;
    std::uint64_t generation_ = 1;
    std::uint64_t highlightGeneration_ = 1;
    bool audioPlaying_ = false;
    QString audioPath_;

    struct CacheEntry {
        int index = -1;
        std::uint64_t lastUse = 0;
        std::unique_ptr<TextPaint> paint;
    };
    std::vector<CacheEntry> cache_;
    std::uint64_t useClock_ = 0;
    static constexpr std::size_t cacheCapacity = 192;
};

} // namespace dovrin::chat_viewer
