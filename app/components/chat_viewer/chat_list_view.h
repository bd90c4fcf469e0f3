#pragma once
// The chat's message list: a scroll area of our own over MessageLayout. Only the items in
// view are painted; heights are exact and item tops are running sums, so a jump goes
// straight to an item and scrolling through 100,000 messages costs what one screen costs.
// The texts in view and a screen ahead are shaped in short turns of the event loop after
// a paint, so a Page Down finds its lines shaped; then nothing runs while the list is
// idle (the spinner of a playing audio bubble ticks only while that bubble is in view).

#include "components/chat_viewer/bubble_kinds.h"
#include "components/chat_viewer/bubble_painter.h"
#include "components/chat_viewer/thumbnail_cache.h"
#include "model/message_layout.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace dovrin::chat_viewer {

class ChatListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ChatListView(QWidget* parent = nullptr);
    ~ChatListView() override;

    // A new list (possibly still growing): scrolls back to the top.
    void setList(std::shared_ptr<const model::MessageList> list);
    // The list grew: measures the new items on worker threads; they join the list in
    // order as they are measured.
    void itemsAppended();
    // Whether every item of the list is measured (measured() once it is).
    bool isMeasured() const { return layout_.isComplete(); }
    const std::shared_ptr<const model::MessageList>& list() const { return layout_.list(); }

    void setHighlightQuery(const QString& query);
    void setAudioState(bool playing, const std::optional<QString>& path);

    // Scrolls without animation so that the item's top stands at `alignment` of the
    // visible height from the top. Before the list has a size the jump waits for it.
    void jumpTo(int index, double alignment);

    // Runs for a click on a link or a media bubble.
    std::function<void(const model::HitObject&)> onActivate;

    model::MessageLayout& messageLayout() { return layout_; }
    ThumbnailCache& thumbnails() { return thumbnails_; }
    int scrollY() const;
    model::HitObject hitAt(QPoint viewportPos);
    QPoint viewportPointOf(QPointF contentPoint) const;

    static constexpr int tooltipDelayMs = 400;
    // The longest a turn of shaping ahead runs.
    static constexpr qint64 shapeSliceNs = 3'000'000;

Q_SIGNALS:
    // Every item of the list is measured (it may grow again).
    void measured();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout(bool keepAnchor);
    void updateScrollRange();
    void applyPendingJump();
    void updateHover(QPoint viewportPos);
    void tickSpinner();
    // Shapes the lines of the texts about the view for a few ms; goes on in a later turn
    // while some are left.
    void shapeAhead();
    void repaintAudioBubbles();

    model::MessageLayout layout_{bubbleMetrics(), bubbleTextColors()};
    BubblePainter painter_{layout_};
    ThumbnailCache thumbnails_;
    std::optional<std::pair<int, double>> pendingJump_;
    model::HitObject hover_;
    model::HitObject pressed_;
    QPoint hoverPos_;
    QTimer tooltipTimer_;
    QTimer spinnerTimer_;
    QTimer shapeTimer_;
    QElapsedTimer spinnerClock_;
    QPixmap backdrop_;
};

// The handle the viewer state keeps to make its list jump (`_itemScrollController`).
class ItemScrollController {
public:
    void attach(ChatListView* view) { view_ = view; }
    void jumpTo(int index, double alignment)
    {
        if (view_)
            view_->jumpTo(index, alignment);
    }

private:
    QPointer<ChatListView> view_;
};

} // namespace dovrin::chat_viewer
