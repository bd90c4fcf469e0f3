#include "framework/navigator.h"

#include "framework/backdrop_blur.h"
#include "framework/notices.h"
#include "framework/painting.h"
#include "framework/route_observer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace dovrin {

// Marks a route widget whose route has left the stack; StillShown reads it.
extern const char* const kRouteRemovedProperty;
const char* const kRouteRemovedProperty = "_dovrinRouteRemoved";

namespace {

bool g_animationsEnabled = true;
int g_durationScale = 1;

// Posted so that a continuation never runs inside the pop that completed it.
void postToLoop(std::function<void()> fn)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace

// ---------------------------------------------------------------------------------------
// RouteCompletion

struct RouteCompletion::State {
    bool done = false;
    bool delivered = false;
    QVariant value;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void(const QVariant&)>> callbacks;

    void complete(const QVariant& v, const std::shared_ptr<State>& self)
    {
        if (done)
            return;
        done = true;
        value = v;
        postToLoop([self] { self->deliver(); });
    }
    void deliver()
    {
        delivered = true;
        auto ws = std::move(waiters);
        auto cbs = std::move(callbacks);
        waiters.clear();
        callbacks.clear();
        for (auto& cb : cbs)
            cb(value);
        for (auto h : ws)
            h.resume();
    }
};

QVariant RouteCompletion::value() const { return state_->value; }

void RouteCompletion::then(std::function<void(const QVariant&)> fn) const
{
    if (!fn)
        return;
    if (state_->delivered) {
        auto s = state_;
        postToLoop([s, fn] { fn(s->value); });
        return;
    }
    state_->callbacks.push_back(std::move(fn));
}

bool RouteCompletion::await_ready() const noexcept { return state_->done; }
void RouteCompletion::await_suspend(std::coroutine_handle<> waiter) const { state_->waiters.push_back(waiter); }
QVariant RouteCompletion::await_resume() const { return state_->value; }

// ---------------------------------------------------------------------------------------
// Route

Route::Route(Kind kind, Navigator* navigator, QWidget* content, QWidget* widget, QString name)
    : QObject(navigator), kind_(kind), navigator_(navigator), content_(content), widget_(widget),
      name_(std::move(name)), completion_(std::make_shared<RouteCompletion::State>())
{
}

void Route::complete(const QVariant& result)
{
    if (!active_)
        return;
    active_ = false;
    if (widget_)
        widget_->setProperty(kRouteRemovedProperty, true);
    completion_->complete(result, completion_);
    Q_EMIT removed(result);
}

bool Route::isCurrent() const { return active_ && navigator_ && navigator_->currentRoute() == this; }

bool Route::isFirst() const
{
    if (!active_ || !navigator_)
        return false;
    auto stack = navigator_->routeStack();
    return !stack.empty() && stack.front() == this;
}

Route* Route::of(const QWidget* w)
{
    for (const QWidget* cur = w; cur; cur = cur->parentWidget()) {
        auto* nav = qobject_cast<const Navigator*>(cur->parentWidget());
        if (!nav)
            continue;
        for (Route* r : nav->routeStack())
            if (r->widget() == cur)
                return r;
        // A route widget in its closing transition is no longer on the stack.
        for (QObject* child : nav->children())
            if (auto* r = qobject_cast<Route*>(child); r && r->widget() == cur)
                return r;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// DialogLayer: the barrier (tint and blurred backdrop) with the content placed on it.

class DialogLayer : public QWidget {
public:
    DialogLayer(Navigator* nav, QWidget* content, const DialogOptions& options)
        : QWidget(nav), nav_(nav), content_(content), options_(options)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        // A blurred backdrop covers every pixel, so the routes below need not paint
        // under it (and a frosted child need not render them again).
        setAttribute(Qt::WA_OpaquePaintEvent, options.blurSigma > 0);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(options.barrierLabel);
        content->setParent(this);
        content->show();
    }

    void setRoute(Route* r) { route_ = r; }
    QWidget* content() const { return content_; }

    QRect contentRect() const
    {
        const QRect avail = rect().marginsRemoved(options_.insets);
        if (!content_ || avail.isEmpty())
            return QRect(avail.topLeft(), QSize(0, 0));
        if (options_.placement == DialogPlacement::Fill)
            return avail;
        const QSize hint = content_->sizeHint().expandedTo(content_->minimumSizeHint());
        int w = options_.maxSize.width() > 0 ? options_.maxSize.width() : hint.width();
        w = std::max(0, std::min(w, avail.width()));
        int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : hint.height();
        if (h < 0)
            h = hint.height();
        if (options_.maxSize.height() > 0)
            h = std::min(h, options_.maxSize.height());
        h = std::max(0, std::min(h, avail.height()));
        return QRect(avail.x() + (avail.width() - w) / 2, avail.y() + (avail.height() - h) / 2, w, h);
    }

    void relayout()
    {
        if (content_)
            content_->setGeometry(contentRect());
    }

    void invalidateBackdrop() { backdrop_.invalidate(); }

    // Takes what lies behind ahead of the first paint, so that paint only draws it.
    void prepareBackdrop()
    {
        if (options_.blurSigma > 0)
            backdrop_.prepare(this, rect(), options_.blurSigma);
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent*) override
    {
        backdrop_.invalidate();
        relayout();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (options_.blurSigma > 0)
            backdrop_.paint(p, this, rect(), options_.blurSigma);
        p.fillRect(rect(), options_.barrierColor);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        pressedOnBarrier_ = e->button() == Qt::LeftButton && !contentRect().contains(e->position().toPoint());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        e->accept();
        const bool onBarrier = pressedOnBarrier_ && e->button() == Qt::LeftButton &&
                               !contentRect().contains(e->position().toPoint()) && rect().contains(e->position().toPoint());
        pressedOnBarrier_ = false;
        if (onBarrier)
            dismiss();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (isDismissKey(e)) {
            dismiss();
            e->accept();
            return;
        }
        // Keys the dialog leaves unhandled stop here rather than reaching the pages below.
        e->accept();
    }
    bool focusNextPrevChild(bool next) override
    {
        // Keep Tab inside the dialog.
        std::vector<QWidget*> chain;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                chain.push_back(w);
        if (chain.empty())
            return true;
        QWidget* cur = QApplication::focusWidget();
        auto it = std::find(chain.begin(), chain.end(), cur);
        QWidget* target;
        if (it == chain.end())
            target = next ? chain.front() : chain.back();
        else if (next)
            target = (it + 1 == chain.end()) ? chain.front() : *(it + 1);
        else
            target = (it == chain.begin()) ? chain.back() : *(it - 1);
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

public:
    static bool isDismissKey(const QKeyEvent* e)
    {
        return e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier;
    }

    void dismiss()
    {
        if (!options_.barrierDismissible || !route_ || !route_->isCurrent())
            return;
        nav_->maybePop();
    }

private:
    Navigator* nav_;
    QPointer<QWidget> content_;
    DialogOptions options_;
    QPointer<Route> route_;
    BackdropSampler backdrop_;
    bool pressedOnBarrier_ = false;
};

// ---------------------------------------------------------------------------------------
// Transition: animates a snapshot of a route's widget; the live widget waits hidden.

namespace {

// The picture of the last transition that ended, kept per navigator for the next one of
// the same size: a window's worth of fresh memory costs tens of ms on first touch on some
// machines, and a leaving route, taken at once, would pay it in one turn.
std::unordered_map<const QWidget*, QPixmap>& sparePictures()
{
    static std::unordered_map<const QWidget*, QPixmap> spares;
    return spares;
}

// The navigator's spare picture when it has `pixels`' size and nothing else holds it;
// otherwise a fresh one of that size. Its content is stale either way.
QPixmap takePicture(const QWidget* nav, QSize pixels)
{
    auto& spares = sparePictures();
    auto it = spares.find(nav);
    if (it != spares.end()) {
        QPixmap spare = std::move(it->second);
        spares.erase(it);
        if (spare.size() == pixels && spare.isDetached())
            return spare;
    }
    return QPixmap(pixels);
}

void keepPicture(const QWidget* nav, QPixmap picture)
{
    if (picture.isNull())
        return;
    static const bool dropsAtExit = [] {
        // Pictures go with the application object, not after it.
        qAddPostRoutine([] { sparePictures().clear(); });
        return true;
    }();
    Q_UNUSED(dropsAtExit);
    sparePictures()[nav] = std::move(picture);
}

void dropPicture(const QWidget* nav) { sparePictures().erase(nav); }

// The widget as grab() paints it, into a picture that may have been used before.
QPixmap grabInto(QWidget* w, const QWidget* nav)
{
    const double dpr = w->devicePixelRatioF();
    QPixmap picture = takePicture(nav, (QSizeF(w->size()) * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    w->render(&picture, QPoint(), QRegion(w->rect()),
              QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return picture;
}

class TransitionOverlay : public QWidget {
public:
    TransitionOverlay(QWidget* parent, QPixmap snapshot, RouteTransition t)
        : QWidget(parent), snapshot_(std::move(snapshot)), transition_(std::move(t))
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setValue(double v)
    {
        value_ = v;
        update();
    }
    void setSnapshot(QPixmap snapshot)
    {
        snapshot_ = std::move(snapshot);
        update();
    }
    QPixmap takeSnapshot() { return std::exchange(snapshot_, QPixmap()); }

protected:
    // Nothing below is clickable while a route moves.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double v = std::clamp(value_, 0.0, 1.0);
        const QRectF r = rect();
        switch (transition_.kind) {
        case RouteTransition::Kind::None:
            p.drawPixmap(r, snapshot_, snapshot_.rect());
            break;
        case RouteTransition::Kind::Slide: {
            const double x = (1.0 - v) * r.width();
            // The edge shadow that sets the incoming page apart from the one it covers.
            QLinearGradient edge(x - 12, 0, x, 0);
            edge.setColorAt(0, shadowTint(0));
            edge.setColorAt(1, shadowTint(int(40 * v)));
            p.fillRect(QRectF(x - 12, 0, 12, r.height()), edge);
            p.drawPixmap(QRectF(x, 0, r.width(), r.height()), snapshot_, snapshot_.rect());
            break;
        }
        case RouteTransition::Kind::Fade:
            p.setOpacity(v);
            p.drawPixmap(r, snapshot_, snapshot_.rect());
            break;
        case RouteTransition::Kind::FadeScale: {
            p.setOpacity(v);
            const double s = transition_.scaleFrom + (1.0 - transition_.scaleFrom) * v;
            p.translate(r.center());
            p.scale(s, s);
            p.translate(-r.center());
            p.drawPixmap(r, snapshot_, snapshot_.rect());
            break;
        }
        }
    }

private:
    QPixmap snapshot_;
    RouteTransition transition_;
    double value_ = 0;
};

} // namespace

class Navigator::Transition : public QObject {
public:
    Transition(Navigator* nav, Route* route, bool entering, std::function<void()> done)
        : QObject(nav), nav_(nav), route_(route), entering_(entering), done_(std::move(done))
    {
        const RouteTransition& t = route->transition();
        QWidget* w = route->widget();
        // A leaving route is taken as it stands. An entering one has never painted: with
        // its building, its layout, a dialog's backdrop and its first paint in one turn of
        // the loop, the window would stand still for more than a frame, so they are spread
        // over the turns that follow the push (prepareSnapshot). Until then the overlay
        // shows what the animation's first frame shows: nothing.
        overlay_ = new TransitionOverlay(nav, entering ? QPixmap() : grabInto(w, nav), t);
        overlay_->setGeometry(w->geometry());
        w->hide();
        overlay_->show();
        overlay_->raise();
        nav->raiseOverlays();
        anim_ = new QVariantAnimation(this);
        anim_->setDuration(std::max(1, t.durationMs * g_durationScale));
        anim_->setStartValue(entering ? 0.0 : 1.0);
        anim_->setEndValue(entering ? 1.0 : 0.0);
        const QEasingCurve curve = t.curve;
        overlay_->setValue(curve.valueForProgress(entering ? 0.0 : 1.0));
        connect(anim_, &QVariantAnimation::valueChanged, this, [this, curve](const QVariant& v) {
            if (overlay_)
                overlay_->setValue(curve.valueForProgress(v.toDouble()));
        });
        connect(anim_, &QVariantAnimation::finished, this, [this] { finish(); });
        if (!entering) {
            anim_->start();
            return;
        }
        // Started by a timer rather than posted: what the push's caller posted runs in
        // the loop's next pass over posted events, and a posted start would run in that
        // same stretch; after a timer the loop has turned (and painted) in between.
        QTimer::singleShot(1, this, [this] { prepareSnapshot(); });
    }
    ~Transition() override { delete overlay_; }

    Route* route() const { return route_; }
    bool entering() const { return entering_; }

private:
    // A turn of its own: the route laid out as a grab would lay it out and a dialog's
    // backdrop.
    void prepareSnapshot()
    {
        QWidget* w = route_ ? route_->widget() : nullptr;
        if (finished_ || !w || !overlay_) {
            finish();
            return;
        }
        sendPendingResizes(w);
        if (auto* layer = dynamic_cast<DialogLayer*>(w))
            layer->prepareBackdrop();
        snapshot_ = takePicture(nav_, (QSizeF(w->size()) * w->devicePixelRatioF()).toSize());
        snapshot_.setDevicePixelRatio(1.0);
        clearedRows_ = 0;
        QTimer::singleShot(0, this, [this] { clearSnapshot(); });
    }

    // The picture's memory is fresh: its pages cost on first touch, on some machines a
    // window's worth takes tens of ms. It is cleared a few ms a turn until it all is.
    void clearSnapshot()
    {
        if (finished_ || !overlay_) {
            finish();
            return;
        }
        constexpr qint64 kBudgetNs = 4'000'000;
        constexpr int kRowsAtOnce = 16;
        QElapsedTimer spent;
        spent.start();
        {
            QPainter p(&snapshot_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            while (clearedRows_ < snapshot_.height() && spent.nsecsElapsed() < kBudgetNs) {
                const int rows = std::min(kRowsAtOnce, snapshot_.height() - clearedRows_);
                p.fillRect(QRect(0, clearedRows_, snapshot_.width(), rows), Qt::transparent);
                clearedRows_ += rows;
            }
        }
        if (clearedRows_ < snapshot_.height()) {
            QTimer::singleShot(0, this, [this] { clearSnapshot(); });
            return;
        }
        QWidget* w = route_ ? route_->widget() : nullptr;
        snapshot_.setDevicePixelRatio(w ? w->devicePixelRatioF() : 1.0);
        QTimer::singleShot(0, this, [this] { takeSnapshot(); });
    }

    // The next: the route's first paint, into that picture.
    void takeSnapshot()
    {
        QWidget* w = route_ ? route_->widget() : nullptr;
        if (finished_ || !w || !overlay_) {
            finish();
            return;
        }
        if (snapshot_.deviceIndependentSize() == QSizeF(w->size())) {
            sendPendingResizes(w);
            w->render(&snapshot_, QPoint(), QRegion(w->rect()),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
        } else {
            snapshot_ = grabInto(w, nav_);
        }
        overlay_->setSnapshot(std::move(snapshot_));
        snapshot_ = QPixmap();
        anim_->start();
    }

    // A hidden widget's children get their sizes only when it is shown; grab() sends
    // them their resize events first, and so must a render standing for it.
    static void sendPendingResizes(QWidget* w)
    {
        if (!w->testAttribute(Qt::WA_PendingResizeEvent) && w->testAttribute(Qt::WA_WState_Created))
            return;
        sendResizes(w);
    }
    static void sendResizes(QWidget* w)
    {
        QResizeEvent resize(w->size(), QSize());
        QCoreApplication::sendEvent(w, &resize);
        for (QObject* o : w->children())
            if (auto* child = qobject_cast<QWidget*>(o);
                child && !child->isWindow() && child->testAttribute(Qt::WA_PendingResizeEvent))
                sendResizes(child);
    }

public:
    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        anim_->stop();
        if (overlay_)
            keepPicture(nav_, overlay_->takeSnapshot());
        keepPicture(nav_, std::exchange(snapshot_, QPixmap()));
        delete overlay_;
        overlay_ = nullptr;
        auto& list = nav_->transitions_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        auto done = std::move(done_);
        deleteLater();
        if (done)
            done();
    }

private:
    Navigator* nav_;
    QPointer<Route> route_;
    bool entering_;
    std::function<void()> done_;
    QPointer<TransitionOverlay> overlay_;
    QPixmap snapshot_;
    int clearedRows_ = 0;
    QVariantAnimation* anim_;
    bool finished_ = false;
};

// ---------------------------------------------------------------------------------------
// Navigator

Navigator::Navigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    // Escape belongs to the top dialog wherever the focus went (see eventFilter).
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    // The focus can leave a dialog without the user moving it: the focused button hides
    // while the dialog works, and the focus falls to a page below or to nothing. Keys then
    // go there, past the dialog layer. Escape is taken back to the top dialog here, and a
    // shortcut on Escape below it is kept from firing first.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!DialogLayer::isDismissKey(key) || !watched->isWidgetType())
        return false;
    Route* top = currentRoute();
    auto* layer = top && top->isDialog() ? dynamic_cast<DialogLayer*>(top->widget()) : nullptr;
    auto* target = static_cast<QWidget*>(watched);
    if (!layer || !layer->isVisible() || target->window() != window())
        return false;
    // Inside the dialog the key takes its usual way: a control may use it, and what it
    // leaves reaches the layer.
    if (target == layer || layer->isAncestorOf(target))
        return false;
    // Within a nested navigator its own top dialog comes first.
    if (Navigator* inner = Navigator::of(target); inner && inner != this && isAncestorOf(inner) &&
                                                  inner->currentRoute() && inner->currentRoute()->isDialog())
        return false;
    event->accept();
    if (type == QEvent::KeyPress)
        layer->dismiss();
    return true;
}

Navigator::~Navigator()
{
    for (auto* t : std::vector<Transition*>(transitions_))
        t->finish();
    for (Route* r : std::vector<Route*>(stack_))
        r->complete(QVariant());
    stack_.clear();
    dropPicture(this);
}

Navigator* Navigator::of(const QWidget* w)
{
    for (const QWidget* cur = w; cur; cur = cur->parentWidget())
        if (auto* nav = qobject_cast<const Navigator*>(cur))
            return const_cast<Navigator*>(nav);
    return nullptr;
}

Navigator* Navigator::rootOf(const QWidget* w)
{
    Navigator* found = nullptr;
    for (const QWidget* cur = w; cur; cur = cur->parentWidget())
        if (auto* nav = qobject_cast<const Navigator*>(cur))
            found = const_cast<Navigator*>(nav);
    return found;
}

std::unique_ptr<QWidget> Navigator::buildNamed(const QString& name) const
{
    auto it = routes_.find(name);
    if (it == routes_.end() || !it->second)
        return nullptr;
    return it->second();
}

void Navigator::addObserver(RouteObserver* observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Navigator::setAnimationsEnabled(bool enabled) { g_animationsEnabled = enabled; }
bool Navigator::animationsEnabled() { return g_animationsEnabled; }
void Navigator::setDurationScaleForTesting(int factor) { g_durationScale = std::max(1, factor); }

bool Navigator::isAnimating() const { return !transitions_.empty(); }

void Navigator::finishTransitions()
{
    while (!transitions_.empty())
        transitions_.front()->finish();
}

Route* Navigator::currentRoute() const { return stack_.empty() ? nullptr : stack_.back(); }

std::vector<Route*> Navigator::routeStack() const { return stack_; }

bool Navigator::canPop() const { return stack_.size() > 1; }

Route* Navigator::insertRoute(Route* route)
{
    finishTransitions();
    Route* previous = currentRoute();
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) {
        route->focusBefore_ = f;
        f->clearFocus();
    }
    stack_.push_back(route);
    QWidget* w = route->widget();
    w->setParent(this);
    layoutRoute(route);
    w->raise();
    raiseOverlays();
    BackdropSampler::invalidateAll();
    notifyPushed(route, previous);
    return route;
}

void Navigator::layoutRoute(Route* route)
{
    if (QWidget* w = route->widget()) {
        w->setGeometry(rect());
        if (auto* layer = dynamic_cast<DialogLayer*>(w))
            layer->relayout();
    }
}

void Navigator::raiseOverlays()
{
    // Notices float above every route.
    for (QObject* c : children())
        if (auto* w = qobject_cast<QWidget*>(c); w && w->property("_dovrinNoticeHost").toBool())
            w->raise();
}

void Navigator::updateVisibility()
{
    bool covered = false;
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        Route* r = *it;
        QWidget* w = r->widget();
        if (!w)
            continue;
        const bool entering = std::any_of(transitions_.begin(), transitions_.end(),
                                          [r](Transition* t) { return t->route() == r && t->entering(); });
        if (covered) {
            w->hide();
            continue;
        }
        if (entering) {
            // Its snapshot stands for it; what lies below stays visible, except a page
            // it replaces, which keeps covering the rest until the swap is done.
            if (r->replaced_ && !r->replaced_->isDialog())
                covered = true;
            continue;
        }
        w->show();
        if (!r->isDialog())
            covered = true;
    }
}

void Navigator::startEnter(Route* route, std::function<void()> done)
{
    const RouteTransition& t = route->transition();
    auto finishEnter = [this, route = QPointer<Route>(route), done = std::move(done)] {
        updateVisibility();
        if (route && route->isActive() && route->widget()) {
            if (route->isDialog()) {
                QWidget* target = route->content();
                if (target && !(target->focusPolicy() & Qt::TabFocus)) {
                    QWidget* next = target->nextInFocusChain();
                    target = nullptr;
                    for (QWidget* w = next; w && w != route->widget(); w = w->nextInFocusChain())
                        if (route->widget()->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
                            w->isEnabled()) {
                            target = w;
                            break;
                        }
                }
                (target ? target : route->widget())->setFocus(Qt::OtherFocusReason);
            }
        }
        if (done)
            done();
        Q_EMIT stackChanged();
    };
    if (!g_animationsEnabled || t.kind == RouteTransition::Kind::None || t.durationMs <= 0 || !isVisible()) {
        finishEnter();
        return;
    }
    transitions_.push_back(new Transition(this, route, true, std::move(finishEnter)));
    updateVisibility();
}

void Navigator::startExit(Route* route)
{
    QWidget* w = route->widget();
    const RouteTransition& t = route->transition();
    auto dispose = [route = QPointer<Route>(route)] {
        if (!route)
            return;
        if (QWidget* w = route->widget())
            w->deleteLater();
        route->deleteLater();
    };
    if (!w || !w->isVisible() || !g_animationsEnabled || t.kind == RouteTransition::Kind::None ||
        t.durationMs <= 0 || !isVisible()) {
        if (w)
            w->hide();
        dispose();
        return;
    }
    transitions_.push_back(new Transition(this, route, false, std::move(dispose)));
}

void Navigator::notifyPushed(Route* route, Route* previous)
{
    for (auto& o : std::vector<QPointer<RouteObserver>>(observers_))
        if (o)
            o->didPush(route, previous);
}

void Navigator::notifyPopped(Route* route, Route* previous)
{
    for (auto& o : std::vector<QPointer<RouteObserver>>(observers_))
        if (o)
            o->didPop(route, previous);
}

Route* Navigator::push(std::unique_ptr<QWidget> owned, RouteTransition transition, const QString& name)
{
    if (!owned)
        return nullptr;
    QWidget* page = owned.release();
    auto* route = new Route(Route::Kind::Page, this, page, page, name);
    route->transition_ = std::move(transition);
    insertRoute(route);
    startEnter(route, {});
    return route;
}

Route* Navigator::pushNamed(const QString& name, RouteTransition transition)
{
    std::unique_ptr<QWidget> page = buildNamed(name);
    return page ? push(std::move(page), std::move(transition), name) : nullptr;
}

Route* Navigator::pushReplacement(std::unique_ptr<QWidget> owned, RouteTransition transition, const QVariant& result,
                                  const QString& name)
{
    if (!owned)
        return nullptr;
    QWidget* page = owned.release();
    finishTransitions();
    QPointer<Route> old = currentRoute();
    auto* route = new Route(Route::Kind::Page, this, page, page, name);
    route->transition_ = std::move(transition);
    route->replaced_ = old;
    insertRoute(route);
    // The replaced route leaves the stack now (its guard says false at once) and its
    // widget stays under the new page until that one has entered.
    if (old) {
        stack_.erase(std::remove(stack_.begin(), stack_.end(), old.data()), stack_.end());
        old->complete(result);
    }
    startEnter(route, [old] {
        if (!old)
            return;
        if (QWidget* w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        old->deleteLater();
    });
    return route;
}

Route* Navigator::pushDialog(std::unique_ptr<QWidget> owned, const DialogOptions& options)
{
    if (!owned)
        return nullptr;
    QWidget* content = owned.release();
    auto* layer = new DialogLayer(this, content, options);
    auto* route = new Route(Route::Kind::Dialog, this, content, layer, options.name);
    route->transition_ = options.transition;
    route->dialogOptions_ = options;
    layer->setRoute(route);
    layer->hide();
    insertRoute(route);
    startEnter(route, {});
    return route;
}

void Navigator::retire(Route* route, const QVariant& result)
{
    QPointer<QWidget> focusBefore = route->focusBefore_;
    stack_.erase(std::remove(stack_.begin(), stack_.end(), route), stack_.end());
    route->complete(result);
    updateVisibility();
    // What lies behind a leaving route has not changed: its picture is taken with the
    // blurred backdrop it holds, and only then are the others' made stale.
    startExit(route);
    BackdropSampler::invalidateAll();
    if (focusBefore && focusBefore->isVisible())
        focusBefore->setFocus(Qt::OtherFocusReason);
    Q_EMIT stackChanged();
}

bool Navigator::pop(const QVariant& result)
{
    if (stack_.size() <= 1)
        return false;
    finishTransitions();
    Route* route = stack_.back();
    Route* previous = stack_[stack_.size() - 2];
    retire(route, result);
    notifyPopped(route, previous);
    return true;
}

bool Navigator::maybePop(const QVariant& result)
{
    Route* top = currentRoute();
    if (!top)
        return false;
    if (!top->canPopNow()) {
        if (top->onPopBlocked_)
            top->onPopBlocked_();
        return true;
    }
    return pop(result);
}

void Navigator::popUntil(const std::function<bool(Route*)>& pred)
{
    while (stack_.size() > 1 && !pred(stack_.back()))
        pop();
}

void Navigator::removeRoute(Route* route, const QVariant& result)
{
    if (!route || !route->isActive() || route->navigator() != this)
        return;
    if (route == currentRoute()) {
        pop(result);
        return;
    }
    finishTransitions();
    auto it = std::find(stack_.begin(), stack_.end(), route);
    Route* previous = it == stack_.begin() ? nullptr : *(it - 1);
    stack_.erase(it);
    route->complete(result);
    if (QWidget* w = route->widget()) {
        w->hide();
        w->deleteLater();
    }
    route->deleteLater();
    updateVisibility();
    BackdropSampler::invalidateAll();
    notifyPopped(route, previous);
    Q_EMIT stackChanged();
}

bool Route::close(const QVariant& result)
{
    if (!active_ || !navigator_)
        return false;
    navigator_->removeRoute(this, result);
    return !active_;
}

bool Navigator::closeRouteOf(const QWidget* w, const QVariant& result)
{
    Route* route = Route::of(w);
    return route && route->close(result);
}

bool Navigator::closeDialogOf(const QWidget* w, const QVariant& result)
{
    Route* route = Route::of(w);
    return route && route->isDialog() && route->close(result);
}

void Navigator::resizeEvent(QResizeEvent*)
{
    for (QObject* c : children()) {
        auto* w = qobject_cast<QWidget*>(c);
        if (!w)
            continue;
        if (w->property("_dovrinNoticeHost").toBool())
            continue;  // positions itself
        w->setGeometry(rect());
    }
    BackdropSampler::invalidateAll();
}

// ---------------------------------------------------------------------------------------
// Dialog helpers

namespace {

QCoro::Task<QVariant> awaitCompletion(RouteCompletion completion)
{
    co_return co_await completion;
}

} // namespace

// Not a coroutine itself, so its arguments never meet the g++ 12 pitfall in
// framework/awaited.h; only the completion is carried over.
QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, const DialogOptions& options)
{
    Navigator* nav = Navigator::rootOf(context);
    Route* route = nav ? nav->pushDialog(std::unique_ptr<QWidget>(content), options) : nullptr;
    if (!route) {
        if (!nav)
            delete content;
        auto state = std::make_shared<RouteCompletion::State>();
        state->done = true;
        return awaitCompletion(RouteCompletion(std::move(state)));
    }
    return awaitCompletion(route->completion());
}

Route* showDialog(QWidget* context, QWidget* content, const DialogOptions& options,
                  std::function<void(const QVariant&)> onClosed)
{
    Navigator* nav = Navigator::rootOf(context);
    if (!nav) {
        delete content;
        return nullptr;
    }
    Route* route = nav->pushDialog(std::unique_ptr<QWidget>(content), options);
    if (route && onClosed)
        route->completion().then(std::move(onClosed));
    return route;
}

QColor withOpacity(const QColor& color, double opacity)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

} // namespace dovrin
