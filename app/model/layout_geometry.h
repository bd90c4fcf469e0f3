#pragma once
// Where the chat list's measured items stand at the list's width: every item's height,
// their tops as running sums, and the frame of each item's parts.
//
// A new width only re-runs the line breaking over the measured atoms. Heights are exact:
// the painter lays out each line with the characters the breaking gave it. y coordinates
// are content coordinates (0 at the top of the list, the list's top padding included),
// x runs over the whole list width.

#include "model/item_measurer.h"
#include "model/layout_metrics.h"
#include "model/paged_storage.h"
#include "model/text_paint.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace dovrin::model {

class LayoutGeometry {
public:
    LayoutGeometry(const BubbleMetricsTable& kinds, const LayoutFonts& fonts, const ItemMeasurer& items,
                   TextPaintCache& paints);
    ~LayoutGeometry();
    LayoutGeometry(const LayoutGeometry&) = delete;
    LayoutGeometry& operator=(const LayoutGeometry&) = delete;

    // A new list: drops the tops and what was measured of the senders' names.
    void reset();

    void setWidth(double listWidth) { listWidth_ = listWidth; }
    double listWidth() const { return listWidth_; }
    double availableWidth() const;
    // The width a kind's content is broken at in the current list width.
    double contentWidthLimit(const MessageItem& item) const;

    // Brings the tops up to date with the width and the measured items.
    void ensureLayout();
    int contentHeight();
    int itemTop(int index);
    int itemHeight(int index);
    int itemAt(double y);
    ItemGeometry geometry(int index);
    // The laid-out text of a text, link or notice item at the current width.
    const TextPaint& textPaint(int index);

    const BubbleMetrics& metricsOf(MessageKind kind) const { return kinds_[std::size_t(kind)]; }
    // Heap bytes of the tops and the name widths.
    std::size_t memoryBytes() const;

private:
    struct Metrics;
    double bubbleHeight(double contentHeight) const;
    int computeHeight(int index) const;
    double nameWidth(const MessageItem& item);
    double cardNaturalWidth(const MessageItem& item) const;

    const BubbleMetricsTable& kinds_;
    const LayoutFonts& fonts_;
    const ItemMeasurer& items_;
    TextPaintCache& paints_;
    std::unique_ptr<Metrics> m_;

    std::vector<double> nameWidths_;  // per sender, -1 until measured
    double listWidth_ = std::numeric_limits<double>::infinity();
    double laidOutWidth_ = -1;
    int laidOut_ = 0;
    PagedVector<std::int32_t> tops_;  // laidOut_ + 1 entries, item tops below the top padding
    // Changes when the broken lines and frames of before no longer hold.
    std::uint64_t generation_ = 1;
};

} // namespace dovrin::model
