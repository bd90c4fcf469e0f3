#pragma once
// The message kinds, a row each: what the layout needs to size the kind (width cap, how its
// content is measured, where a click lands and what it hits) beside the painter that draws
// it. A new kind is a new row here.

#include "model/message_layout.h"

class QPainter;

namespace dovrin::chat_viewer {

class BubblePainter;
struct PaintContext;

// One item as its kind's painter gets it; the painter's origin is at the item's top.
struct PaintedItem {
    int index;
    const model::MessageItem& item;
    const model::ItemGeometry& geometry;
    const PaintContext& context;
};

struct BubbleKind {
    model::MessageKind kind;
    model::BubbleMetrics metrics;
    void (*paint)(BubblePainter& painter, QPainter& p, const PaintedItem& item);
};

const BubbleKind& bubbleKind(model::MessageKind kind);
// The layout's part of every row, for MessageLayout's constructor.
const model::BubbleMetricsTable& bubbleMetrics();
// The look's colours of links and search hits in texts, for MessageLayout's constructor.
model::TextColors bubbleTextColors();

} // namespace dovrin::chat_viewer
