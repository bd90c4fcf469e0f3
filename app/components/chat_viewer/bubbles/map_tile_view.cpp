/*
 * Draws a static map widget. The setters that change which tiles are needed call restart(), which
 * bumps generation_, empties the loaded, pending and failed sets, and asks for tiles again.
 * requestTiles() does nothing while the widget is hidden or has an empty size, so showEvent and
 * resizeEvent call it again. It asks the store once for each key that is not yet loaded, pending
 * or failed. An answer is dropped if generation_ has changed since the request. Otherwise it fills
 * tiles_ or failed_, repaints and emits tilesChanged(). paintEvent draws only loaded tiles, then
 * the pin.
 */
#include "components/chat_viewer/bubbles/map_tile_view.h"

#include "model/location_parse.h"

#include <QPainter>
#include <QPainterPath>

namespace dovrin {

MapTileView::MapTileView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void MapTileView::setCenter(double latitude, double longitude)
{
    // When the centre is exactly the same, the tiles already held are kept and nothing is fetched.
    if (latitude == latitude_ && longitude == longitude_)
        return;
    latitude_ = latitude;
    longitude_ = longitude;
    restart();
}

void MapTileView::setZoom(int zoom)
{
    // Out-of-range zooms are clamped, so -3 becomes 0.
    zoom = std::clamp(zoom, 0, map_tiles::kMaxZoom);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    restart();
}

void MapTileView::setTileStore(map_tiles::TileStore* store)
{
    store_ = store;
    // This restarts even when the same store is set again.
    restart();
}

void MapTileView::setShowsMarker(bool shows)
{
    showsMarker_ = shows;
    update();
}

void MapTileView::setCornerRadius(qreal radius)
{
    cornerRadius_ = radius;
    update();
}

void MapTileView::restart()
{
    // Answers to earlier requests carry the old generation and are dropped.
    ++generation_;
    tiles_.clear();
    pending_.clear();
    failed_.clear();
    requestTiles();
    update();
}

void MapTileView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    requestTiles();
}

void MapTileView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestTiles();
}

void MapTileView::requestTiles()
{
    // Nothing is requested while hidden or empty. showEvent and resizeEvent call this again later.
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    const QString urlTemplate = model::MapSettings::tileUrlTemplate();
    if (urlTemplate != urlTemplate_) {
        urlTemplate_ = urlTemplate;
        // A new server also bumps the generation, so answers from the old server are ignored.
        ++generation_;
        tiles_.clear();
        pending_.clear();
        failed_.clear();
    }
    map_tiles::TileStore* store = store_ ? store_.data() : map_tiles::TileStore::shared();
    const auto view = map_tiles::tilesCovering(latitude_, longitude_, zoom_, size());
    for (const auto& placement : view.tiles) {
        const auto key = placement.key;
        if (tiles_.contains(key) || pending_.contains(key) || failed_.contains(key))
            continue;
        pending_.insert(key);
        // The generation is captured by value so the callback can tell whether a restart has
        // happened since this request.
        const int generation = generation_;
        store->request(urlTemplate_, key, this, [this, key, generation](const QImage& image) {
            if (generation != generation_)
                return;
            pending_.remove(key);
            if (image.isNull())
                failed_.insert(key);
            else
                tiles_.insert(key, QPixmap::fromImage(image));
            update();
            Q_EMIT tilesChanged();
        });
    }
}

void MapTileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip path is built only for a positive radius. A radius of 0 leaves square corners.
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), kBackground);
    const auto view = map_tiles::tilesCovering(latitude_, longitude_, zoom_, size());
    for (const auto& placement : view.tiles) {
        const auto it = tiles_.constFind(placement.key);
        if (it != tiles_.constEnd())
            painter.drawPixmap(QRect(placement.topLeft, QSize(map_tiles::kTileSize, map_tiles::kTileSize)), *it);
    }
    if (showsMarker_)
        paintPin(painter, view.centre);
}

// A location pin standing on its tip, which marks the point.
void MapTileView::paintPin(QPainter& painter, QPointF tip) const
{
    const qreal h = kPinHeight;
    const qreal r = h * 0.32;
    // The head circle's centre lies below the top by the radius plus 6 percent of the height. For
    // h = 36, r is 11.52 and c.y is tip.y - 22.32.
    const QPointF c(tip.x(), tip.y() - h + r + h * 0.06);
    QPainterPath pin;
    pin.moveTo(tip);
    pin.cubicTo(QPointF(tip.x() - r * 0.35, tip.y() - h * 0.25), QPointF(c.x() - r, c.y() + r * 0.9),
                QPointF(c.x() - r, c.y()));
    pin.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, -180);
    pin.cubicTo(QPointF(c.x() + r, c.y() + r * 0.9), QPointF(tip.x() + r * 0.35, tip.y() - h * 0.25), tip);
    pin.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, r * 0.42, r * 0.42);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPinColor);
    // Subtracting the small circle cuts a hole through the head, so the map shows through it.
    painter.drawPath(pin.subtracted(hole));
}

} // namespace dovrin
