#pragma once
// A vertical list that builds item widgets only as they scroll into view and drops
// them once they are well out of it. Item heights are exact, given per width by the
// caller, and item tops are cumulative, so finding the visible items is a binary
// search and a width change relays out without building anything.
//
//   auto* list = new LazyListView(count, [](int i, int w) { return rowHeight(i, w); },
//                                 [](int i) { return buildRow(i); }, QMargins(1, 2, 1, 2));

#include <QAbstractScrollArea>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

namespace dovrin {

// A thin, quiet vertical scroll bar for the library's pages and the date sheet.
void useSlimScrollBar(QAbstractScrollArea* area);

class LazyListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Extent = std::function<int(int index, int width)>;
    using Builder = std::function<QWidget*(int index)>;

    LazyListView(int count, Extent extent, Builder builder, QMargins padding = {}, QWidget* parent = nullptr);

    int count() const { return count_; }
    // Where the item lies in the list's content, padding included (content coordinates).
    QRect itemRect(int index) const;
    int contentHeight() const;
    // The widget of a built item, or null while it is not built.
    QWidget* itemWidget(int index) const;
    std::vector<int> builtIndexes() const;
    void scrollToItem(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void placeItems();
    int itemWidth() const;
    int firstItemAt(int y) const;

    int count_;
    Extent extent_;
    Builder builder_;
    QMargins padding_;
    int layoutWidth_ = -1;
    std::vector<int> tops_;  // count_ + 1 entries, relative to the padding's top
    std::map<int, QPointer<QWidget>> built_;
};

} // namespace dovrin
