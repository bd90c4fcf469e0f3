#include "components/chat_viewer/viewer_widgets.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace dovrin::chat_viewer {

// Paints the fade's frames above the pages.
class CrossFadeStack::Layer : public QWidget {
public:
    explicit Layer(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QPixmap behind;    // what the stack's ancestors paint under it, unless paintBehind does
    std::function<void(QPainter&, const QRect&)> paintBehind;
    QPixmap outgoing;  // the old page as it last looked, where it paints
    QRect outgoingArea;
    bool outgoingWithBehind = false;  // what lies behind is in it too, and around it
    QPixmap incoming;  // the new page, when it fades in from a picture
    bool fromPicture = false;
    double t = 0;

    void setFromPicture(bool on)
    {
        fromPicture = on;
        // Opaque while it shows the new page's picture, so the page under it is not painted.
        setAttribute(Qt::WA_OpaquePaintEvent, on);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const QRect dirty = event->rect();
        auto draw = [&](const QPixmap& pm, const QRect& area, const QRect& at) {
            const QRect part = area & at;
            if (part.isEmpty())
                return;
            const qreal dpr = pm.devicePixelRatio();
            p.drawPixmap(QRectF(part), pm,
                         QRectF(QPointF(part.topLeft() - at.topLeft()) * dpr, QSizeF(part.size()) * dpr));
        };
        auto drawBehind = [&](const QRect& area) {
            if (paintBehind) {
                p.save();
                p.setClipRect(area, Qt::IntersectClip);
                paintBehind(p, area);
                p.restore();
            } else {
                draw(behind, area, rect());
            }
        };
        if (fromPicture) {
            // Behind, the new page at t and the old one at 1 - t over it: what opacities on
            // the two pages would show.
            drawBehind(dirty);
            p.setOpacity(t);
            draw(incoming, dirty, rect());
        } else {
            // The new page has painted itself over what lies behind; lending that back
            // 1 - t of what lies behind gives the new page at an opacity of t.
            p.setOpacity(1 - t);
            drawBehind(dirty);
        }
        p.setOpacity(1 - t);
        // Where the old page paints nothing, its picture from the window would have been
        // what lies behind.
        if (outgoingWithBehind)
            for (const QRect& around : QRegion(dirty).subtracted(outgoingArea))
                drawBehind(around);
        draw(outgoing, dirty, outgoingArea);
    }
};

CrossFadeStack::CrossFadeStack(QWidget* parent) : QWidget(parent), layer_(new Layer(this))
{
    animation_.setDuration(fadeMs);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onFrame(v.toDouble()); });
    connect(&animation_, &QVariantAnimation::finished, this, &CrossFadeStack::finishFade);
}

CrossFadeStack::~CrossFadeStack()
{
    if (isFading())
        qApp->removeEventFilter(this);
}

int CrossFadeStack::addPage(QWidget* page, FadeIn fadeIn, Paints paints)
{
    page->setParent(this);
    page->setGeometry(rect());
    page->setVisible(pages_.empty());
    page->installEventFilter(this);
    pages_.push_back({page, fadeIn, paints, false});
    if (current_ < 0)
        current_ = 0;
    layer_->raise();
    return int(pages_.size()) - 1;
}

QWidget* CrossFadeStack::page(int index) const
{
    return index >= 0 && index < int(pages_.size()) ? pages_[std::size_t(index)].widget.data() : nullptr;
}

QWidget* CrossFadeStack::currentPage() const { return page(current_); }

namespace {

// The part of a page that differs from what lies behind it.
QRect paintedArea(const QWidget* page, CrossFadeStack::Paints paints)
{
    if (paints == CrossFadeStack::Paints::Itself)
        return page->rect();
    for (const QObject* child : page->children())
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->graphicsEffect())
            return page->rect();  // an effect paints beyond its widget
    return page->childrenRect() & page->rect();
}

} // namespace

QPixmap CrossFadeStack::pictureOf(QWidget* old, bool painted, const QRect& area, bool* withBehind) const
{
    *withBehind = false;
    // What the window last showed of the page: a copy, where grabbing would paint the whole
    // page again (a long chat's list costs a frame or more).
    QBackingStore* store = painted && old->isVisible() ? old->backingStore() : nullptr;
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image) {
        const QImage& image = *static_cast<QImage*>(device);
        const qreal dpr = old->devicePixelRatioF();
        auto inWindow = [&](const QRect& r) {
            const QPoint at = old->mapTo(old->window(), r.topLeft());
            return QRect(QPoint(int(std::lround(at.x() * dpr)), int(std::lround(at.y() * dpr))),
                         (QSizeF(r.size()) * dpr).toSize());
        };
        if (!image.isNull() && image.rect().contains(inWindow(old->rect()))) {
            *withBehind = true;
            if (area.isEmpty())
                return QPixmap();
            QPixmap out = QPixmap::fromImage(image.copy(inWindow(area)));
            out.setDevicePixelRatio(dpr);
            return out;
        }
    }
    return area.isEmpty() ? QPixmap() : old->grab(area);
}

QPixmap CrossFadeStack::behind() const
{
    const qreal dpr = devicePixelRatioF();
    QPixmap out((QSizeF(size()) * dpr).toSize());
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    std::vector<QWidget*> ancestors;
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        ancestors.push_back(w);
    // Outermost first, each without its children, as the window paints them.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        QWidget* a = *it;
        const QRect mine(mapTo(a, QPoint(0, 0)), size());
        const QWidget::RenderFlags flags = a->isWindow() || a->autoFillBackground()
                                               ? QWidget::RenderFlags(QWidget::DrawWindowBackground)
                                               : QWidget::RenderFlags();
        a->render(&out, QPoint(), QRegion(mine), flags);
    }
    return out;
}

void CrossFadeStack::setCurrentIndex(int index)
{
    if (index == current_ || !page(index))
        return;
    finishFade();
    QWidget* old = currentPage();
    const bool oldPainted = old && pages_[std::size_t(current_)].painted;
    const Paints oldPaints = old ? pages_[std::size_t(current_)].paints : Paints::Itself;
    QWidget* next = page(index);
    current_ = index;
    next->setGeometry(rect());
    if (!isVisible() || !old || size().isEmpty()) {
        if (old)
            old->hide();
        next->show();
        return;
    }
    layer_->outgoingArea = paintedArea(old, oldPaints);
    layer_->outgoing = pictureOf(old, oldPainted, layer_->outgoingArea, &layer_->outgoingWithBehind);
    old->hide();
    layer_->paintBehind = paintBehind_;
    layer_->behind = paintBehind_ ? QPixmap() : behind();
    layer_->t = 0;
    layer_->incoming = QPixmap();
    const bool fromPicture = pages_[std::size_t(index)].fadeIn == FadeIn::FromPicture;
    layer_->setFromPicture(fromPicture);
    layer_->setGeometry(rect());
    next->show();
    layer_->show();
    layer_->raise();
    if (fromPicture)
        qApp->installEventFilter(this);
    animation_.start();
}

void CrossFadeStack::onFrame(double t)
{
    // The new page's picture is taken once it begins to show, a turn of the event loop
    // after it was shown, so that what that turn did to it (a jump to an item, say) is in it.
    if (layer_->fromPicture && layer_->incoming.isNull() && t > 0)
        if (QWidget* next = currentPage())
            layer_->incoming = next->grab();
    layer_->t = t;
    layer_->update();
}

void CrossFadeStack::finishFade()
{
    const bool fading = animation_.state() == QAbstractAnimation::Running;
    if (fading)
        animation_.stop();
    if (layer_->fromPicture)
        qApp->removeEventFilter(this);
    if (fading || layer_->isVisible()) {
        // The window's picture of the pages holds the fade until they paint again.
        for (Page& p : pages_)
            p.painted = false;
    }
    layer_->hide();
    layer_->setFromPicture(false);
    layer_->behind = layer_->outgoing = layer_->incoming = QPixmap();
    layer_->paintBehind = nullptr;
}

void CrossFadeStack::setBehind(std::function<void(QPainter&, const QRect&)> paint)
{
    finishFade();
    paintBehind_ = std::move(paint);
}

void CrossFadeStack::pageChanged(QWidget* page)
{
    if (isFading() && layer_->fromPicture && !layer_->incoming.isNull() && page == currentPage())
        finishFade();
}

bool CrossFadeStack::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Hide:
        for (Page& p : pages_)
            if (p.widget == watched)
                p.painted = event->type() == QEvent::Paint;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // Input to a page fading in from its picture: the page shows as it is now.
        if (layer_->fromPicture && watched->isWidgetType()) {
            QWidget* next = currentPage();
            auto* w = static_cast<QWidget*>(watched);
            if (next && (w == next || next->isAncestorOf(w)))
                finishFade();
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void CrossFadeStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The fade's pictures are of the old size.
    finishFade();
    for (auto& p : pages_)
        if (p.widget)
            p.widget->setGeometry(rect());
    layer_->setGeometry(rect());
}

} // namespace dovrin::chat_viewer
