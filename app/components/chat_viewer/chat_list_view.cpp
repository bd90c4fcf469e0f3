/*
 * Draws the chat's message list as a QAbstractScrollArea over a MessageLayout, with BubblePainter
 * painting only the dirty part of the viewport. The vertical scroll bar's value is the content
 * offset: a viewport point plus scrollY() is a content point, and the two helpers convert between
 * them. Three timers share the work: a delayed tooltip for times, a zero-interval shaping turn
 * restarted after each paint or layout change, and a spinner tick that runs while audio plays. A
 * requested jump is kept in pendingJump_ until the view is shown, sized and holds the item, and is
 * retried on show, resize, appends and layout changes. Hover and press each keep the hit object
 * under the mouse, and a click reaches onActivate only when both hit the same object.
 */
#include "components/chat_viewer/chat_list_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace dovrin::chat_viewer {

ChatListView::ChatListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("ChatMessageList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the list's width never flips with its content's height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(48);

    tooltipTimer_.setSingleShot(true);
    tooltipTimer_.setInterval(tooltipDelayMs);
    // The tooltip appears only if the cursor still rests on a time when the delay ends; passing
    // the time's rect lets Qt hide the tooltip once the cursor leaves it.
    connect(&tooltipTimer_, &QTimer::timeout, this, [this] {
        if (hover_.kind == model::HitKind::Time)
            QToolTip::showText(viewport()->mapToGlobal(hoverPos_), hover_.tooltip, viewport(),
                               QRect(viewportPointOf(hover_.rect.topLeft()), hover_.rect.size().toSize()));
    });
    shapeTimer_.setSingleShot(true);
    // With a zero interval, shapeAhead runs in the next turn of the event loop; a restart while
    // the timer is pending still gives a single run, so several starts in one turn cost one
    // shaping turn.
    shapeTimer_.setInterval(0);
    connect(&shapeTimer_, &QTimer::timeout, this, &ChatListView::shapeAhead);
    spinnerTimer_.setInterval(40);
    connect(&spinnerTimer_, &QTimer::timeout, this, &ChatListView::tickSpinner);
    connect(&thumbnails_, &ThumbnailCache::ready, this, [this] { viewport()->update(); });
    connect(&painter_.locationPainter(), &LocationPreviewPainter::changed, this, [this] { viewport()->update(); });
    layout_.setWidth(viewport()->width());
    // A long text measured on a worker brings its item, and those after it, on its own;
    // its highlights, found on a worker too, arrive the same way.
    layout_.onChanged = [this] {
        updateScrollRange();
        applyPendingJump();
        viewport()->update();
        shapeTimer_.start();
        if (layout_.isComplete())
            Q_EMIT measured();
    };
}

ChatListView::~ChatListView() = default;

void ChatListView::setList(std::shared_ptr<const model::MessageList> list)
{
    layout_.setList(std::move(list));
    layout_.measureAppended();
    // A jump aimed at an index of the old list would land on the wrong item, and a stale press
    // could match a release on the new list.
    pendingJump_.reset();
    hover_ = {};
    pressed_ = {};
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void ChatListView::itemsAppended()
{
    layout_.measureAppendedAside();
    if (!isVisible()) {
        // Hidden while its chat is built: only the tops keep up (so showing it costs no
        // pass over the whole list); the scroll bar follows when it is shown. The first
        // screen's lines are shaped meanwhile (here and as measured items join), so the
        // first picture of the list costs only its painting.
        layout_.ensureLayout();
        shapeTimer_.start();
    } else {
        updateScrollRange();
        applyPendingJump();
        viewport()->update();
    }
    // This fires on every append that finds the layout complete, so measured() can be emitted more
    // than once.
    if (layout_.isComplete())
        Q_EMIT measured();
}

void ChatListView::setHighlightQuery(const QString& query)
{
    if (query == layout_.highlightQuery())
        return;
    layout_.setHighlightQuery(query);
    viewport()->update();
}

void ChatListView::setAudioState(bool playing, const std::optional<QString>& path)
{
    layout_.setAudioState(playing, path);
    if (playing) {
        spinnerClock_.start();
        spinnerTimer_.start();
    } else {
        spinnerTimer_.stop();
    }
    viewport()->update();
    // A null hoverPos_ means the cursor is outside the viewport; otherwise the hit and the cursor
    // shape are worked out again under the new audio state.
    if (!hoverPos_.isNull())
        updateHover(hoverPos_);
}

int ChatListView::scrollY() const { return verticalScrollBar()->value(); }

QPoint ChatListView::viewportPointOf(QPointF contentPoint) const
{
    // For example, content point (10.4, 530.6) at scrollY 500 gives viewport point (10, 31).
    return QPoint(int(std::lround(contentPoint.x())), int(std::lround(contentPoint.y())) - scrollY());
}

model::HitObject ChatListView::hitAt(QPoint viewportPos)
{
    if (layout_.count() == 0)
        return {};
    // The hit test uses the pixel's centre: viewport (5, 20) at scrollY 100 is tested at content
    // (5.5, 120.5).
    return layout_.hitTest(QPointF(viewportPos.x() + 0.5, viewportPos.y() + scrollY() + 0.5));
}

void ChatListView::jumpTo(int index, double alignment)
{
    if (index < 0)
        return;
    // Storing the jump before trying it lets a later show, resize or layout change apply it if it
    // cannot land now.
    pendingJump_ = std::make_pair(index, alignment);
    applyPendingJump();
}

void ChatListView::applyPendingJump()
{
    if (!pendingJump_ || viewport()->height() <= 0 || !isVisible())
        return;
    const auto [index, alignment] = *pendingJump_;
    if (index >= layout_.count())
        return;  // the item has not arrived yet
    pendingJump_.reset();
    // The range is refreshed first so that the clamp below uses the current content height.
    updateScrollRange();
    // For example, itemTop 1000, alignment 0.5 and a 600-pixel viewport give 700.
    const int target = int(std::lround(layout_.itemTop(index) - alignment * viewport()->height()));
    verticalScrollBar()->setValue(std::clamp(target, 0, verticalScrollBar()->maximum()));
    viewport()->update();
}

void ChatListView::updateScrollRange()
{
    const int viewportHeight = viewport()->height();
    // A content height of 5000 in a 600-pixel viewport gives a maximum of 4400; content shorter
    // than the viewport gives 0.
    const int maximum = std::max(0, layout_.contentHeight() - viewportHeight);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewportHeight));
    bar->setRange(0, maximum);
}

void ChatListView::relayout(bool keepAnchor)
{
    const double width = viewport()->width();
    // An unchanged width leaves every item height as it was, and only the range needs to follow
    // the viewport's height.
    if (width == layout_.listWidth()) {
        updateScrollRange();
        return;
    }
    int anchor = -1;
    double fraction = 0;
    const int y = scrollY();
    if (keepAnchor && y > 0 && layout_.count() > 0) {
        anchor = layout_.itemAt(y);
        // Clamping to 1 keeps a zero-height item from dividing by zero.
        const int h = std::max(1, layout_.itemHeight(anchor));
        // For example, y 950 on an item at top 900 with height 200 gives 0.25; if the new width
        // moves that item to top 1200 with height 300, the scroll lands at 1275.
        fraction = double(y - layout_.itemTop(anchor)) / h;
    }
    layout_.setWidth(width);
    updateScrollRange();
    // The item at the top stays at the top, at the same share of its (new) height.
    if (anchor >= 0)
        verticalScrollBar()->setValue(
            int(std::lround(layout_.itemTop(anchor) + fraction * layout_.itemHeight(anchor))));
}

void ChatListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Dropping the cached backdrop makes the next paint rebuild it at the new size.
    backdrop_ = QPixmap();
    relayout(true);
    applyPendingJump();
}

void ChatListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    relayout(true);
    applyPendingJump();
}

void ChatListView::scrollContentsBy(int, int)
{
    // The backdrop stands still while the items move: repaint rather than blit.
    viewport()->update();
    if (!hoverPos_.isNull())
        updateHover(hoverPos_);
}

void ChatListView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect vp = viewport()->rect();
    const qreal dpr = viewport()->devicePixelRatioF();
    // Sizes are compared in device pixels, so a change of device pixel ratio also rebuilds the
    // backdrop.
    if (backdrop_.size() != vp.size() * dpr) {
        backdrop_ = QPixmap(vp.size() * dpr);
        backdrop_.setDevicePixelRatio(dpr);
        QPainter bp(&backdrop_);
        paintViewerBackdrop(bp, QRectF(QPointF(0, 0), QSizeF(vp.size())));
    }
    const QRect dirty = event->rect();
    // The source rect is scaled to device pixels because the pixmap is stored at that resolution.
    p.drawPixmap(dirty.topLeft(), backdrop_, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
    if (layout_.count() == 0)
        return;

    // Only a full frame says which pending pictures are still wanted.
    const bool fullFrame = dirty.contains(vp);
    if (fullFrame)
        thumbnails_.beginFrame();
    PaintContext ctx;
    ctx.thumbnails = &thumbnails_;
    ctx.devicePixelRatio = dpr;
    // The phase is the fraction of a 1.2-second cycle: 3000 ms elapsed gives 2.5, so the phase is
    // 0.5.
    ctx.spinnerPhase = spinnerClock_.isValid() ? std::fmod(spinnerClock_.elapsed() / 1200.0, 1.0) : 0;
    const double y = scrollY();
    p.setClipRect(dirty);
    // The dirty rect is moved into content coordinates, and y is passed so the painter can map its
    // items back.
    painter_.paintRange(p, QRectF(dirty).translated(0, y), y, ctx);
    if (fullFrame)
        thumbnails_.endFrame();
    shapeTimer_.start();
}

void ChatListView::shapeAhead()
{
    const int height = viewport()->height();
    if (layout_.count() == 0 || height <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    const auto timeUp = [&] { return clock.nsecsElapsed() >= shapeSliceNs; };
    // The view and a whole screen below for the next Page Down first, then half a screen
    // above for a step back.
    const double y = scrollY();
    // Because of short-circuiting, the band above is shaped only once the view and the screen
    // below are done; the timer restarts while either band is unfinished.
    if (!layout_.layOutLinesIn(y, y + 2.0 * height, timeUp) || !layout_.layOutLinesIn(y - height / 2.0, y, timeUp))
        shapeTimer_.start();
}

void ChatListView::updateHover(QPoint pos)
{
    hoverPos_ = pos;
    const model::HitObject hit = hitAt(pos);
    // The rect is left out of the comparison, so moving within one time keeps its tooltip delay
    // running.
    const bool sameObject = hit.kind == hover_.kind && hit.item == hover_.item && hit.link == hover_.link;
    hover_ = hit;
    viewport()->setCursor(hit.isClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!sameObject) {
        tooltipTimer_.stop();
        QToolTip::hideText();
        if (hit.kind == model::HitKind::Time)
            tooltipTimer_.start();
    }
}

void ChatListView::mouseMoveEvent(QMouseEvent* event)
{
    updateHover(event->position().toPoint());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ChatListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = hitAt(event->position().toPoint());
    QAbstractScrollArea::mousePressEvent(event);
}

void ChatListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const model::HitObject hit = hitAt(event->position().toPoint());
        // Pressing on one object and releasing on another activates nothing, and the press is
        // cleared either way.
        const bool same = hit.kind == pressed_.kind && hit.item == pressed_.item && hit.link == pressed_.link;
        pressed_ = {};
        if (same && hit.isClickable() && onActivate)
            onActivate(hit);
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ChatListView::leaveEvent(QEvent* event)
{
    hover_ = {};
    // Resetting hoverPos_ to null stops scrolling and audio changes from working out the hover
    // again.
    hoverPos_ = {};
    tooltipTimer_.stop();
    QAbstractScrollArea::leaveEvent(event);
}

bool ChatListView::viewportEvent(QEvent* event)
{
    // The time's tooltip keeps its own delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    if (event->type() == QEvent::Leave) {
        hover_ = {};
        hoverPos_ = {};
        tooltipTimer_.stop();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ChatListView::tickSpinner()
{
    repaintAudioBubbles();
}

void ChatListView::repaintAudioBubbles()
{
    if (layout_.count() == 0)
        return;
    const int y = scrollY();
    const int bottom = y + viewport()->height();
    // The loop starts at the item at the top of the view and stops at the first item whose top is
    // at or below the viewport's bottom.
    for (int i = layout_.itemAt(y); i < layout_.count() && layout_.itemTop(i) < bottom; ++i) {
        const model::MessageItem& item = layout_.list()->at(i);
        if (item.kind != model::MessageKind::Audio || !layout_.isAudioPlaying(layout_.list()->filePath(item)))
            continue;
        const QRectF r = painter_.audioSpinnerRect(i).translated(0, layout_.itemTop(i) - y);
        viewport()->update(r.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

} // namespace dovrin::chat_viewer
