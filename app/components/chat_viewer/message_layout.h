#pragma once
// Geometry of the chat list, without a widget: every item's height at the list's width,
// the items' tops as running sums, the bubble frame of each item, and hit testing.
//
// Texts are measured once, when their items arrive (measureAppended); a new width then
// only re-runs the line breaking (setWidth). Heights are exact: the painter lays out each
// line with the characters the breaking gave it. Items are addressed by their index in
// the MessageList; y coordinates are content coordinates (0 at the top of the list,
// the list's top padding included), x runs over the whole list width.

#include "components/chat_viewer/location_parse.h"
#include "components/chat_viewer/message_items.h"
#include "components/chat_viewer/rich_text.h"
#include "components/chat_viewer/text_lines.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

// The width cap of each bubble kind (0 for the centred items without a frame).
double maxCapWidthFor(MessageKind kind);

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

// The laid-out text of one visible item, kept while it is likely to be painted again.
struct TextPaint {
    RichText rich;
    std::vector<TextLine> lines;
    // One layout per line, holding exactly that line's characters (a forced break's
    // separator left out), positioned at y = i * lineHeight.
    std::vector<std::unique_ptr<QTextLayout>> lineLayouts;
    std::vector<QRectF> linkRects;        // content coordinates of the text block
    std::vector<int> linkOfRect;          // which link each rect belongs to
    double maxWidth = 0;                  // the width it was broken at
    double width = 0;                     // its widest line
    std::uint64_t generation = 0;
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
    explicit MessageLayout(LayoutFonts fonts = LayoutFonts::standard());
    ~MessageLayout();
    MessageLayout(const MessageLayout&) = delete;
    MessageLayout& operator=(const MessageLayout&) = delete;

    // A new list: drops every measurement and the layout.
    void setList(std::shared_ptr<const MessageList> list);
    const std::shared_ptr<const MessageList>& list() const { return list_; }
    // Measures the items the list gained since the last call; their texts must still be
    // valid (call before the list grows again).
    void measureAppended();
    int count() const { return measured_; }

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
    std::span<const TextAtom> atomsOf(int index) const;
    double contentWidthLimit(const MessageItem& item) const;
    double bubbleHeight(double contentHeight) const;
    int computeHeight(int index) const;
    double nameWidth(const MessageItem& item);
    double cardNaturalWidth(const MessageItem& item) const;
    std::unique_ptr<TextPaint> buildTextPaint(int index, double maxWidth) const;

    LayoutFonts fonts_;
    TextMeasurer textMeasurer_;
    TextMeasurer noticeMeasurer_;
    std::unique_ptr<Metrics> m_;

    std::shared_ptr<const MessageList> list_;
    int measured_ = 0;
    // Paged, so a chat of a million messages grows them without copying what is measured.
    message_list::PagedVector<std::uint32_t> atomStart_;  // measured_ + 1 entries
    message_list::PagedArena<TextAtom> atoms_;
    std::vector<TextAtom> measuring_;  // one item's atoms on their way into atoms_
    std::vector<double> nameWidths_;  // per sender, -1 until measured
    // Only the few link items that are location bubbles, by item index.
    std::vector<std::pair<int, location::ParsedLocation>> locations_;

    double listWidth_ = std::numeric_limits<double>::infinity();
    double laidOutWidth_ = -1;
    int laidOut_ = 0;
    message_list::PagedVector<std::int32_t> tops_;  // laidOut_ + 1 entries, item tops below the top padding

    QString highlightQuery_;
    std::uint64_t generation_ = 1;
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
