/*
 * Builds the layout from its parts and answers the questions that need several of them: which
 * items paint text, laying out the lines of a visible band in steps bounded by time, and hit
 * testing a content point. The members are built in a fixed order, with each part taking the ones
 * built before it. The measurer asks the geometry for each item's line width through a callback.
 * setList resets every part together, so no measurement or layout outlives its list.
 */
#include "model/message_layout.h"

#include <utility>

namespace dovrin::model {

MessageLayout::MessageLayout(const BubbleMetricsTable& kinds, TextColors colors, LayoutFonts fonts)
    : kinds_(kinds)
    , fonts_(std::move(fonts))
    , colors_(std::move(colors))
    , items_(fonts_.text, fonts_.notice)
    , paints_(items_, fonts_, colors_)
    , geometry_(kinds_, fonts_, items_, paints_)
{
    // onChanged is the caller's, set after this and changed at will: read when it runs.
    items_.onChanged = [this] {
        if (onChanged)
            onChanged();
    };
    // The paint cache shares the same forwarding lambda, so changes from either part reach the one
    // caller callback.
    paints_.onChanged = items_.onChanged;
    // This is set here, after geometry_ exists; the measurer breaks lines at the width the
    // geometry allows for each item.
    items_.lineWidthOf = [this](const MessageItem& item) { return geometry_.contentWidthLimit(item); };
}

MessageLayout::~MessageLayout() = default;

void MessageLayout::setList(std::shared_ptr<const MessageList> list)
{
    items_.setList(std::move(list));
    paints_.reset();
    geometry_.reset();
}

bool MessageLayout::paintsText(int index) const
{
    const ContentMeasure measure = metricsOf(list()->at(index).kind).measure;
    // A link with a parsed location shows a map preview instead of text, so it is excluded even
    // when its kind measures as text.
    return (measure == ContentMeasure::Text || measure == ContentMeasure::Notice) && !locationOf(index);
}

bool MessageLayout::layOutLinesIn(double top, double bottom, const std::function<bool()>& timeUp)
{
    if (count() == 0 || bottom <= top)
        return true;
    // Starts at the item holding top and stops at the first item whose top reaches bottom.
    for (int i = itemAt(top); i < count(); ++i) {
        const double itemY = itemTop(i);
        if (itemY >= bottom)
            break;
        if (!paintsText(i))
            continue;
        const TextPaint& tp = textPaint(i);
        const double textY = itemY + geometry(i).content.top();
        // Turns the band into the text's own y. For example, an item top of 100, a content top of
        // 8 and a band of [120, 200) give [12, 92).
        const auto [first, last] = tp.linesIn(top - textY, bottom - textY);
        for (int line = first; line < last; ++line) {
            if (tp.isLaidOut(line))
                continue;
            // One line at least per call, so every call gets on.
            tp.lineLayout(line);
            // Returning false leaves the remaining lines for a later call.
            if (timeUp())
                return false;
        }
    }
    return true;
}

HitObject MessageLayout::hitTest(QPointF p)
{
    HitObject hit;
    const int index = itemAt(p.y());
    if (index < 0)
        return hit;
    const double top = itemTop(index);
    // itemAt gives the nearest item at either end, so the point must still fall within that item's
    // span.
    if (p.y() < top || p.y() >= top + itemHeight(index))
        return hit;
    const MessageList& list = *items_.list();
    const MessageItem& item = list.at(index);
    if (!isBubble(item.kind))
        return hit;
    const ItemGeometry g = geometry(index);
    // The point is made relative to the item's top; toContent shifts rectangles back to content y.
    const QPointF local(p.x(), p.y() - top);
    if (!g.frame.contains(local))
        return hit;
    auto toContent = [top](QRectF r) { return r.translated(0, top); };
    hit.item = index;

    if (g.time.contains(local)) {
        hit.kind = HitKind::Time;
        hit.tooltip = list.timestamp(item).toString();
        hit.rect = toContent(g.time);
        return hit;
    }
    if (const ParsedLocation* place = locationOf(index)) {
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
        // A band of almost no height picks out only the line under the point.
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
    // For media bubbles, only the action rectangle is a target.
    if (g.action.isEmpty() || !g.action.contains(local))
        return HitObject{};
    hit.rect = toContent(g.action);
    hit.path = list.filePath(item);
    hit.fileName = list.fileName(item);
    hit.kind = metricsOf(item.kind).hit;
    // The kind's metrics may name no hit kind, and then nothing is hit.
    if (hit.isNone())
        return HitObject{};
    hit.busy = hit.kind == HitKind::AudioButton && isAudioPlaying(hit.path);
    return hit;
}

} // namespace dovrin::model
