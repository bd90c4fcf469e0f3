#pragma once
// What the chat list's layout is made of and hands out: the list's paddings and the
// bubbles' bounds, the fonts, a kind's row of metrics, where an item's parts stand and
// what a point is over.

#include "model/message_items.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>

namespace dovrin::model {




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
using BubbleMetricsTable = std::array<BubbleMetrics, messageKindCount>;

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

// The colours the layout marks texts with; the look's, handed in by the viewer.
struct TextColors {
    QColor link;          // links in the other side's bubbles
    QColor linkOnAccent;  // links in the own side's, on the accent
    QColor highlight;     // behind a search hit
    QColor highlightText; // a search hit's text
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

} // namespace dovrin::model
