#pragma once
// The broken texts the chat list paints and hit-tests, kept for the items last asked for,
// with the links and the current query's highlights marked on them.

#include "model/item_measurer.h"
#include "model/layout_metrics.h"
#include "model/rich_text.h"
#include "model/text_lines.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovrin {
class WorkerInbox;
}

namespace dovrin::model {

// The broken text of one item at one width. The lines are all known; each line is laid
// out (shaped) only when it is painted or hit-tested, so a text of a million lines costs
// what the few lines on screen cost.
class TextPaint {
public:
    // A long text's displayed form is not held here (rich.text stays empty; its links
    // and highlights are): each line's characters come from the measured text.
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
    // How many lines are laid out at the moment, and whether line i is.
    std::size_t laidOutLines() const { return laidOut_.size(); }
    bool isLaidOut(int i) const { return laidOut_.contains(i); }

private:
    friend class TextPaintCache;
    // The characters [start, start + length) of the displayed form.
    QString shownText(int start, int length) const;
    const LongText* long_ = nullptr;  // kept by the measurer until the cache is reset
    QFont font_;
    bool centred_ = false;  // notices centre each line in their card
    bool formatted_ = false;  // links and highlights get their formats (not in notices)
    QTextCharFormat linkFormat_;
    QTextCharFormat highlightFormat_;
    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> laidOut_;
};

class TextPaintCache {
public:
    // Runs when a long text's highlights are in (paint again).
    std::function<void()> onChanged;

    TextPaintCache(const ItemMeasurer& items, const LayoutFonts& fonts, const TextColors& colors);
    ~TextPaintCache();
    TextPaintCache(const TextPaintCache&) = delete;
    TextPaintCache& operator=(const TextPaintCache&) = delete;

    // A new list: drops every text kept and the highlights on their way.
    void reset();
    // The text of a text, link or notice item broken at `maxWidth`; `generation` changes
    // when the lines it was broken into no longer hold (a new width).
    const TextPaint& paint(int index, double maxWidth, std::uint64_t generation);

    // The query that text bubbles highlight (trimmed); the heights do not change.
    void setHighlightQuery(const QString& query);
    const QString& highlightQuery() const { return highlightQuery_; }

private:
    std::unique_ptr<TextPaint> build(int index, double maxWidth) const;
    // Marks the highlights of the current query (and the links) on a broken text.
    void highlight(TextPaint& tp, int index) const;
    const std::vector<TextRange>* longHighlightsOf(int index) const;
    void findLongHighlights(int index);
    void dropLongHighlights();

    const ItemMeasurer& items_;
    const LayoutFonts& fonts_;
    const TextColors& colors_;

    QString highlightQuery_;
    std::uint64_t highlightGeneration_ = 1;
    // The long texts' highlights for highlightQuery_, found on a worker, by item index.
    std::vector<std::pair<int, std::vector<TextRange>>> longHighlights_;
    std::vector<int> longHighlightsPending_;
    std::shared_ptr<std::atomic<bool>> highlightJobs_ = std::make_shared<std::atomic<bool>>(false);
    // Receives the highlights found on workers; a new one per list.
    std::unique_ptr<WorkerInbox> context_;

    struct CacheEntry {
        int index = -1;
        std::uint64_t lastUse = 0;
        std::unique_ptr<TextPaint> paint;
    };
    std::vector<CacheEntry> cache_;
    std::uint64_t useClock_ = 0;
    static constexpr std::size_t cacheCapacity = 192;
};

} // namespace dovrin::model
