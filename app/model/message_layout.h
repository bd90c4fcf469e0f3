#pragma once
// Geometry of the chat list, without a widget: every item's height at the list's width,
// the items' tops as running sums, the bubble frame of each item, and hit testing.
//
// Made of one part per concern: the measuring of the items' texts as they arrive
// (ItemMeasurer, with its workers), where the items stand at the width (LayoutGeometry),
// the broken texts kept for painting (TextPaintCache) and the file shown as playing
// (AudioState). Texts are measured once, when their items arrive; a new width then only
// re-runs the line breaking (setWidth). Items are addressed by their index in the
// MessageList; y coordinates are content coordinates (0 at the top of the list, the
// list's top padding included), x runs over the whole list width.

#include "model/audio_state.h"
#include "model/item_measurer.h"
#include "model/layout_geometry.h"
#include "model/layout_metrics.h"
#include "model/location_parse.h"
#include "model/message_items.h"
#include "model/text_paint.h"

#include <QPointF>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace dovrin::model {

class MessageLayout {
public:
    // Runs when a worker's result arrived: count() grew without a call to measureAppended
    // (a long text was measured), or a long text's highlights are in (paint again).
    std::function<void()> onChanged;

    // `kinds` holds a row per MessageKind, in the enum's order.
    MessageLayout(const BubbleMetricsTable& kinds, TextColors colors, LayoutFonts fonts = LayoutFonts::standard());
    ~MessageLayout();
    MessageLayout(const MessageLayout&) = delete;
    MessageLayout& operator=(const MessageLayout&) = delete;

    // A new list: drops every measurement and the layout.
    void setList(std::shared_ptr<const MessageList> list);
    const std::shared_ptr<const MessageList>& list() const { return items_.list(); }
    // Measures the items the list gained since the last call; their texts must still be
    // valid (call before the list grows again). A long text goes to a worker: count()
    // then stops before it, and grows (onChanged) once it is measured.
    void measureAppended() { items_.measureAppended(); }
    // measureAppended for a list being built: the new items' texts are measured on worker
    // threads while the caller goes on building. count() grows in list order as their
    // results are taken, here or on a later turn of the event loop (onChanged); a new list
    // drops whatever is still on its way. Once used for a list, measureAppended does this.
    void measureAppendedAside() { items_.measureAppendedAside(); }
    int count() const { return items_.count(); }
    // Whether every item of the list is measured.
    bool isComplete() const { return items_.isComplete(); }
    // Whether a long text is being measured, holding back the items from it on.
    bool isMeasuring() const { return items_.isMeasuring(); }

    // The list's full width (viewport width); items get it less the side padding.
    void setWidth(double listWidth) { geometry_.setWidth(listWidth); }
    double listWidth() const { return geometry_.listWidth(); }
    double availableWidth() const { return geometry_.availableWidth(); }

    // Brings the tops up to date with the width and the measured items.
    void ensureLayout() { geometry_.ensureLayout(); }
    int contentHeight() { return geometry_.contentHeight(); }
    int itemTop(int index) { return geometry_.itemTop(index); }  // content y of the item's top
    int itemHeight(int index) { return geometry_.itemHeight(index); }
    // The item whose span holds content y, the nearest one at either end; -1 when empty.
    int itemAt(double y) { return geometry_.itemAt(y); }

    ItemGeometry geometry(int index) { return geometry_.geometry(index); }
    HitObject hitTest(QPointF contentPoint);

    // The query that text bubbles highlight (trimmed); the heights do not change.
    void setHighlightQuery(const QString& query) { paints_.setHighlightQuery(query); }
    const QString& highlightQuery() const { return paints_.highlightQuery(); }
    void setAudioState(bool playing, const std::optional<QString>& path) { audio_.set(playing, path); }
    bool isAudioPlaying(const QString& path) const { return audio_.isPlaying(path); }

    // The laid-out text of a text, link or notice item at the current width.
    const TextPaint& textPaint(int index) { return geometry_.textPaint(index); }
    // Whether the item paints broken text (a text, a link without a map preview, a notice).
    bool paintsText(int index) const;
    // Lays out the lines of the texts that meet the band [top, bottom) of content y, as
    // painting them would, until `timeUp` says so. Returns whether every one of them is.
    bool layOutLinesIn(double top, double bottom, const std::function<bool()>& timeUp);

    const LayoutFonts& fonts() const { return fonts_; }
    const TextColors& colors() const { return colors_; }
    const BubbleMetrics& metricsOf(MessageKind kind) const { return kinds_[std::size_t(kind)]; }
    double textLineHeight() const { return items_.textLineHeight(); }
    double noticeLineHeight() const { return items_.noticeLineHeight(); }

    // The map link with coordinates a link item shows as a location bubble; null for a
    // link shown as text and for every other kind.
    const ParsedLocation* locationOf(int index) const { return items_.locationOf(index); }

    // What a text, link or notice item shows, in display form.
    QString displayedText(int index) const { return items_.displayedText(index); }
    static QString noticeText(QStringView text) { return ItemMeasurer::noticeText(text); }
    // Heap bytes of the measurements and tops (the per-item cost of the layout).
    std::size_t memoryBytes() const { return items_.memoryBytes() + geometry_.memoryBytes(); }

    // Fixed content sizes.
    static constexpr double imageWidth = 240, imageHeight = 220;
    static constexpr double videoWidth = 240, videoHeight = 155;
    static constexpr double audioWidth = 230, audioHeight = 52;
    static constexpr double cardHeight = 56;
    static constexpr double callHeight = 40;

private:
    const BubbleMetricsTable kinds_;
    const LayoutFonts fonts_;
    const TextColors colors_;
    ItemMeasurer items_;
    TextPaintCache paints_;
    LayoutGeometry geometry_;
    AudioState audio_;
};

} // namespace dovrin::model
