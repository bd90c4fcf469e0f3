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
    if (latitude == m_latitude && longitude == m_longitude)
        return;
    m_latitude = latitude;
    m_longitude = longitude;
    restart();
}

void MapTileView::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 0, map_tiles::kMaxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    restart();
}

void MapTileView::setTileStore(map_tiles::TileStore* store)
{
    m_store = store;
    restart();
}

void MapTileView::setShowsMarker(bool shows)
{
    m_showsMarker = shows;
    update();
}

void MapTileView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void MapTileView::restart()
{
    // Answers to earlier requests carry the old generation and are dropped.
    ++m_generation;
    m_tiles.clear();
    m_pending.clear();
    m_failed.clear();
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
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    const QString urlTemplate = location::MapSettings::tileUrlTemplate();
    if (urlTemplate != m_urlTemplate) {
        m_urlTemplate = urlTemplate;
        ++m_generation;
        m_tiles.clear();
        m_pending.clear();
        m_failed.clear();
    }
    map_tiles::TileStore* store = m_store ? m_store.data() : map_tiles::TileStore::shared();
    const auto view = map_tiles::tilesCovering(m_latitude, m_longitude, m_zoom, size());
    for (const auto& placement : view.tiles) {
        const auto key = placement.key;
        if (m_tiles.contains(key) || m_pending.contains(key) || m_failed.contains(key))
            continue;
        m_pending.insert(key);
        const int generation = m_generation;
        store->request(m_urlTemplate, key, this, [this, key, generation](const QImage& image) {
            if (generation != m_generation)
                return;
            m_pending.remove(key);
            if (image.isNull())
                m_failed.insert(key);
            else
                m_tiles.insert(key, QPixmap::fromImage(image));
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
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), kBackground);
    const auto view = map_tiles::tilesCovering(m_latitude, m_longitude, m_zoom, size());
    for (const auto& placement : view.tiles) {
        const auto it = m_tiles.constFind(placement.key);
        if (it != m_tiles.constEnd())
            painter.drawPixmap(QRect(placement.topLeft, QSize(map_tiles::kTileSize, map_tiles::kTileSize)), *it);
    }
    if (m_showsMarker)
        paintPin(painter, view.centre);
}

// A location pin standing on its tip, which marks the point.
void MapTileView::paintPin(QPainter& painter, QPointF tip) const
{
    const qreal h = kPinHeight;
    const qreal r = h * 0.32;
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
    painter.drawPath(pin.subtracted(hole));
}

} // namespace dovrin
