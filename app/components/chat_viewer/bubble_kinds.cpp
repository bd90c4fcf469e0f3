/*
 * Holds the constant table that pairs each message kind with its layout metrics and the painter
 * call that draws it. A compile-time check ties each row's place to its kind's enum value, so
 * bubbleKind() is a plain index. bubbleMetrics() copies the metrics of every row into the table
 * the model's layout is built with, and bubbleTextColors() supplies the layout's link and
 * highlight colours.
 */
#include "components/chat_viewer/bubble_kinds.h"

#include "components/chat_viewer/bubble_painter.h"

#include "ui_kit/style.h"

#include <array>

namespace dovrin::chat_viewer {

// The table lives with the viewer, not with the model: the painters need the viewer's
// thumbnails, icons and map tiles, which the widget-free model below may not include. The
// model's layout gets the rows' metrics handed in instead (bubbleMetrics()).
struct BubbleKinds {
    using L = model::MessageLayout;
    using Paint = const PaintedItem&;

    // Fields left out of a designated initialiser keep their defaults, so DateHeader and
    // SystemNotice set only how they are measured. Rows must stay one per kind in MessageKind
    // order; a missing trailing row would be value-initialised with a null painter, which the
    // check below also rejects.
    static constexpr std::array<BubbleKind, model::messageKindCount> rows{{
        {model::MessageKind::DateHeader,
         {.measure = model::ContentMeasure::DatePill},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildDateHeader(p, x.item, x.geometry); }},
        {model::MessageKind::SystemNotice,
         {.measure = model::ContentMeasure::Notice},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildSystemMessageBubble(p, x.index, x.geometry); }},
        {model::MessageKind::Call,
         {.maxCapWidth = 260, .measure = model::ContentMeasure::CallLabel, .contentHeight = L::callHeight},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildCallBubble(p, x.item, x.geometry); }},
        {model::MessageKind::Text,
         {.maxCapWidth = 520, .measure = model::ContentMeasure::Text, .hit = model::HitKind::Link},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildTextBubble(p, x.index, x.item, x.geometry); }},
        {model::MessageKind::Link,
         {.maxCapWidth = 520, .measure = model::ContentMeasure::Text, .hit = model::HitKind::Link},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildLinkBubble(p, x.index, x.item, x.geometry); }},
        {model::MessageKind::Image,
         {.maxCapWidth = 280,
          .contentWidth = L::imageWidth,
          .contentHeight = L::imageHeight,
          .action = model::ActionArea::Content,
          .hit = model::HitKind::Image},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildImageBubble(p, x.item, x.geometry, x.context); }},
        {model::MessageKind::Video,
         {.maxCapWidth = 280,
          .contentWidth = L::videoWidth,
          .contentHeight = L::videoHeight,
          .action = model::ActionArea::Content,
          .hit = model::HitKind::Video},
         [](BubblePainter& b, QPainter& p, Paint x) {
             // The video painter does not draw the shell, so this row draws it first; the other
             // bubble painters call the shell themselves.
             b._buildMacOSBubbleShell(p, x.item, x.geometry);
             b._buildVideoBubble(p, x.geometry);
         }},
        {model::MessageKind::Audio,
         {.maxCapWidth = 310,
          .contentWidth = L::audioWidth,
          .contentHeight = L::audioHeight,
          .action = model::ActionArea::LeadingButton,
          .hit = model::HitKind::AudioButton},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildAudioBubble(p, x.item, x.geometry, x.context); }},
        {model::MessageKind::Pdf,
         {.maxCapWidth = 320,
          .measure = model::ContentMeasure::FileCard,
          .contentHeight = L::cardHeight,
          .action = model::ActionArea::Content,
          .hit = model::HitKind::Pdf,
          .caption = u"Click to open PDF"},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildPdfBubble(p, x.item, x.geometry); }},
        {model::MessageKind::Archive,
         {.maxCapWidth = 340,
          .measure = model::ContentMeasure::FileCard,
          .contentHeight = L::cardHeight,
          .action = model::ActionArea::Content,
          .hit = model::HitKind::Archive,
          .caption = u"Click to save archive"},
         [](BubblePainter& b, QPainter& p, Paint x) { b._buildArchiveBubble(p, x.item, x.geometry); }},
    }};
};

// A row's place is its kind, so a lookup is an index.
static_assert([] {
    // Runs at compile time: each row's kind must equal its index, and each painter must be set.
    for (std::size_t k = 0; k < BubbleKinds::rows.size(); ++k)
        if (BubbleKinds::rows[k].kind != model::MessageKind(k) || !BubbleKinds::rows[k].paint)
            return false;
    return true;
}(), "a row per MessageKind, in the enum's order");

// A direct index, valid because the check above ties row k to kind k.
const BubbleKind& bubbleKind(model::MessageKind kind) { return BubbleKinds::rows[std::size_t(kind)]; }

const model::BubbleMetricsTable& bubbleMetrics()
{
    // Built on the first call in a function-local static, whose initialisation C++ runs once even
    // across threads; later calls return the same table.
    static const model::BubbleMetricsTable metrics = [] {
        model::BubbleMetricsTable out;
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = BubbleKinds::rows[k].metrics;
        return out;
    }();
    return metrics;
}

// Positional initialiser: the four colours must follow the order of TextColors' members.
model::TextColors bubbleTextColors() { return {ui_kit::style::accent, ui_kit::style::linkOnAccent, ui_kit::style::highlight, ui_kit::style::highlightText}; }

} // namespace dovrin::chat_viewer
