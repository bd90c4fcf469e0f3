/*
 * Keeps a table of cumulative item tops and uses it to size the scroll bar and to place item
 * widgets. The table is rebuilt only when the usable width or the item count no longer matches it.
 * relayout runs on resize, on show and from scrollToItem, then calls placeItems, which also runs
 * on every scroll. placeItems builds widgets for the visible range plus half a viewport on each
 * side and deletes the rest. Built widgets are children of the viewport and are held through
 * QPointer, so a widget destroyed elsewhere is dropped on the next pass.
 */
#include "components/chat_viewer/lazy_list_view.h"

#include "ui_kit/style.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace dovrin {

// Only the vertical bar is styled; the handle colours come from the ui_kit style palette.
void useSlimScrollBar(QAbstractScrollArea* area)
{
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }"
            "QScrollBar::handle:vertical:hover { background: %2; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(ui_kit::style::css(ui_kit::style::scrollHandle), ui_kit::style::css(ui_kit::style::scrollHandleHover)));
}

// A negative count is clamped to zero, so an empty list gets a single top entry and never builds
// anything.
LazyListView::LazyListView(int count, Extent extent, Builder builder, QMargins padding, QWidget* parent)
    : QAbstractScrollArea(parent), count_(std::max(0, count)), extent_(std::move(extent)),
      builder_(std::move(builder)), padding_(padding)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    useSlimScrollBar(this);
}

// Padding is taken off both sides and the result is floored at zero, so an extent is never asked
// for a negative width.
int LazyListView::itemWidth() const { return std::max(0, viewport()->width() - padding_.left() - padding_.right()); }

void LazyListView::relayout()
{
    const int width = itemWidth();
    // The count check also covers the first call, when tops_ is empty and layoutWidth_ still holds
    // -1. Example: heights 20, 30 and 10 give tops 0, 20, 50, 60. Negative extents count as zero.
    if (width != layoutWidth_ || int(tops_.size()) != count_ + 1) {
        layoutWidth_ = width;
        tops_.assign(size_t(count_) + 1, 0);
        for (int i = 0; i < count_; ++i)
            tops_[size_t(i) + 1] = tops_[size_t(i)] + std::max(0, extent_(i, width));
    }
    QScrollBar* bar = verticalScrollBar();
    // The range is the content height minus one viewport, so scrolling stops with the last item at
    // the bottom edge. Content shorter than the viewport gives a range of 0.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    bar->setPageStep(viewport()->height());
    placeItems();
}

int LazyListView::contentHeight() const
{
    // An empty tops_ before the first relayout counts as no items, so only the padding is left.
    const int items = tops_.empty() ? 0 : tops_.back();
    return padding_.top() + items + padding_.bottom();
}

QRect LazyListView::itemRect(int index) const
{
    // Returns an empty rect for indexes out of range, or before tops_ matches the count;
    // scrollToItem tests for this with isValid.
    if (index < 0 || index >= count_ || int(tops_.size()) != count_ + 1)
        return {};
    const int top = padding_.top() + tops_[size_t(index)];
    return QRect(padding_.left(), top, layoutWidth_, tops_[size_t(index) + 1] - tops_[size_t(index)]);
}

int LazyListView::firstItemAt(int y) const
{
    // The last item whose top is at or above y.
    const int rel = y - padding_.top();
    // The search stops short of the final entry, which is the content end, so a y past the end
    // still lands on the last item. Example: with tops 0, 20, 50, 60 and rel 25, upper_bound finds
    // 50 at position 2, which gives item 1. A y above the first top gives item 0.
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, rel);
    return std::max(0, int(it - tops_.begin()) - 1);
}

void LazyListView::placeItems()
{
    // Nothing is placed until relayout has matched tops_ to the count and the viewport has a
    // height.
    if (count_ == 0 || int(tops_.size()) != count_ + 1 || viewport()->height() <= 0)
        return;
    const int offset = verticalScrollBar()->value();
    const int h = viewport()->height();
    // Build half a screen beyond each edge so short scrolls find their items ready.
    const int from = offset - h / 2;
    const int to = offset + h + h / 2;
    // Example: offset 100 and height 200 give from 0 and to 400 in content coordinates.
    const int first = firstItemAt(std::max(0, from));
    int last = first;
    while (last + 1 < count_ && padding_.top() + tops_[size_t(last) + 1] < to)
        ++last;

    // Removes widgets outside first..last, and also entries whose QPointer went null because the
    // widget was deleted elsewhere. deleteLater leaves the actual destruction to the event loop.
    for (auto it = built_.begin(); it != built_.end();) {
        if (it->first < first || it->first > last || !it->second) {
            if (QWidget* w = it->second.data()) {
                w->hide();
                w->deleteLater();
            }
            it = built_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        // operator[] inserts a null entry for an index that has not been built yet.
        QPointer<QWidget>& entry = built_[i];
        if (!entry) {
            QWidget* w = builder_ ? builder_(i) : nullptr;
            // When the builder returns null, or no builder is set, the entry is erased so
            // itemWidget and builtIndexes never see it. The next pass asks the builder again.
            if (!w) {
                built_.erase(i);
                continue;
            }
            w->setParent(viewport());
            entry = w;
        }
        // Shifting content coordinates by the scroll offset gives viewport coordinates.
        QRect r = itemRect(i);
        r.translate(0, -offset);
        entry->setGeometry(r);
        entry->show();
    }
}

QWidget* LazyListView::itemWidget(int index) const
{
    auto it = built_.find(index);
    return it == built_.end() ? nullptr : it->second.data();
}

std::vector<int> LazyListView::builtIndexes() const
{
    std::vector<int> out;
    for (const auto& [i, w] : built_)
        if (w)
            out.push_back(i);
    return out;
}

void LazyListView::scrollToItem(int index)
{
    // Relayout runs first so tops_ and the range match the current width. setValue clamps to the
    // range, so items near the end may not reach the top.
    relayout();
    const QRect r = itemRect(index);
    if (r.isValid())
        verticalScrollBar()->setValue(r.top());
}

void LazyListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void LazyListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
}

// The deltas are ignored: each scroll places every built item again from the bar's current value.
void LazyListView::scrollContentsBy(int, int) { placeItems(); }

bool LazyListView::viewportEvent(QEvent* event)
{
    // The viewport can change size on its own, for example when the as-needed scroll bar appears
    // or hides.
    if (event->type() == QEvent::Resize)
        relayout();
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace dovrin
