/*
 * Builds a location message in two forms that are meant to look alike. LocationBubble is a live
 * widget tree: a MapTileView with the chip as its child, then a row with an icon and the
 * coordinates. LocationPreviewPainter draws the same map, pin, chip and row straight onto a
 * QPainter. Both get tiles from a map_tiles::TileStore, either the one that was set or the shared
 * one. Both forget their pending and failed keys when the tile URL template changes. The painter
 * only starts requests and draws what is cached, so its owner must paint again after changed().
 */
#include "components/chat_viewer/bubbles/location_bubble.h"

#include "components/chat_viewer/bubbles/map_tile_view.h"
#include "model/location_parse.h"
#include "ui_kit/icons.h"
#include "ui_kit/style.h"
#include "utils/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dovrin {
namespace {

// The widget passes this radius to MapTileView, and the painter clips its tiles and background
// with the same radius.
constexpr double kMapRadius = 12;

// The dark translucent "Open Map" label over the map's corner.
class OpenMapChip : public QWidget {
public:
    explicit OpenMapChip(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("openMapChip"));
        // The chip is a child of a map that already ignores input, and it ignores input too, so a
        // press on it reaches the LocationBubble's own mouse handlers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(4);
        row->addWidget(new ui_kit::IconView(ui_kit::Icon::openInNew, Qt::white, 12, this));
        auto* text = new QLabel(QStringLiteral("Open Map"), this);
        text->setFont(dovrinFont(11, QFont::DemiBold));
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(pal);
        row->addWidget(text);
        // The chip is sized to its layout here because the bubble reads its width() and height()
        // to place it right after construction.
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui_kit::style::shade(150));
        // A radius of half the height gives a pill shape with fully round ends.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

} // namespace

LocationBubble::LocationBubble(double latitude, double longitude, QString mapUrl, bool isOutgoing, QWidget* parent)
    : QWidget(parent), latitude_(latitude), longitude_(longitude), mapUrl_(std::move(mapUrl)), isOutgoing_(isOutgoing)
{
    setObjectName(QStringLiteral("locationBubble"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(mapUrl_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The map takes no input at all, so a click on it is the bubble's.
    map_ = new MapTileView(this);
    // The size is fixed so the widget's map matches mapRect() in the painter and the tiles that
    // tilesCovering() computes for kMapSize.
    map_->setFixedSize(kMapSize);
    map_->setZoom(kZoom);
    map_->setCenter(latitude_, longitude_);
    map_->setCornerRadius(kMapRadius);
    map_->setShowsMarker(true);
    chip_ = new OpenMapChip(map_);
    // Keeps an 8-pixel margin to the right and below. For example, with a map 280 wide and a chip
    // 90 wide, the chip's x is 280 - 90 - 8 = 182.
    chip_->move(kMapSize.width() - chip_->width() - 8, kMapSize.height() - chip_->height() - 8);
    column->addWidget(map_, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(6);
    const QColor glyphColor = isOutgoing_ ? QColor(Qt::white) : ui_kit::style::accent;
    const QColor textColour = isOutgoing_ ? QColor(Qt::white) : ui_kit::style::text;
    row->addWidget(new ui_kit::IconView(ui_kit::Icon::place, glyphColor, 16, this));
    coordinates_ = new QLabel(model::coordinatesText(latitude_, longitude_), this);
    coordinates_->setObjectName(QStringLiteral("locationCoordinates"));
    coordinates_->setFont(dovrinFont(13, QFont::Medium));
    coordinates_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = coordinates_->palette();
    pal.setColor(QPalette::WindowText, textColour);
    coordinates_->setPalette(pal);
    row->addWidget(coordinates_);
    row->addStretch(1);
    column->addLayout(row);
    // As tall as map and row, whatever height the bubble's frame offers.
    column->addStretch(1);
    // A fixed vertical policy keeps the bubble at the height its layout asks for.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

std::unique_ptr<LocationBubble> LocationBubble::tryParse(bool isOutgoing, const QString& text)
{
    // When the text holds no coordinates this returns nullptr, and the caller falls back to plain
    // linked text.
    const auto parsed = model::tryParse(isOutgoing, text);
    if (!parsed)
        return nullptr;
    return std::make_unique<LocationBubble>(parsed->latitude, parsed->longitude, parsed->mapUrl, parsed->isOutgoing);
}

void LocationBubble::_openInMaps() { model::_openInMaps(mapUrl_); }

// The press is accepted so that this widget gets the matching release.
void LocationBubble::mousePressEvent(QMouseEvent* event) { event->accept(); }

void LocationBubble::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The link opens only for a left-button release inside the bubble, so dragging off the bubble
    // before releasing cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _openInMaps();
}

// ---------------------------------------------------------------------------------------

namespace {
constexpr double kRowGap = model::kPreviewRowGap;
constexpr double kRowHeight = model::kPreviewRowHeight;
} // namespace

LocationPreviewPainter::LocationPreviewPainter(QObject* parent) : QObject(parent) {}

QSizeF LocationPreviewPainter::contentSize() { return model::previewContentSize(); }

QRectF LocationPreviewPainter::mapRect(const QPointF& topLeft) { return QRectF(topLeft, QSizeF(LocationBubble::kMapSize)); }

// Keys that failed or were pending with the old store are dropped here, so the next paint asks the
// new store for them.
void LocationPreviewPainter::setTileStore(map_tiles::TileStore* store)
{
    store_ = store;
    pending_.clear();
    failed_.clear();
}

QImage LocationPreviewPainter::tile(const QString& urlTemplate, const map_tiles::TileKey& key)
{
    // The QPointer becomes null if the set store is destroyed, and then the shared store is used
    // instead.
    map_tiles::TileStore* store = store_ ? store_.data() : map_tiles::TileStore::shared();
    QImage image = store->cached(urlTemplate, key);
    // A key that is pending or known to have failed is not asked for again. The null image leaves
    // the background showing.
    if (!image.isNull() || pending_.contains(key) || failed_.contains(key))
        return image;
    pending_.insert(key);
    // Answers for an earlier tile server are dropped: the template is part of the check.
    store->request(urlTemplate, key, this, [this, key, urlTemplate](const QImage& arrived) {
        if (urlTemplate != urlTemplate_)
            return;
        pending_.remove(key);
        // A failed key stays failed until the template or the store changes, so repaints do not
        // retry it.
        if (arrived.isNull())
            failed_.insert(key);
        Q_EMIT changed();
    });
    // Even when a request starts, the tile is drawn only on a later paint, after changed().
    return {};
}

void LocationPreviewPainter::paint(QPainter& p, const QPointF& topLeft, double latitude, double longitude,
                                   bool isOutgoing)
{
    const QString urlTemplate = model::MapSettings::tileUrlTemplate();
    if (urlTemplate != urlTemplate_) {
        urlTemplate_ = urlTemplate;
        pending_.clear();
        failed_.clear();
    }
    // The outer save() and restore() undo the render hints. The inner save() at the next step
    // scopes the rounded clip, so the coordinates row below the map is not clipped.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF map = mapRect(topLeft);
    QPainterPath clip;
    clip.addRoundedRect(map, kMapRadius, kMapRadius);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(map, MapTileView::kBackground);
    // Tile placements and the centre come back relative to the map's top-left corner, so they are
    // offset by map.topLeft().
    const auto view = map_tiles::tilesCovering(latitude, longitude, LocationBubble::kZoom, LocationBubble::kMapSize);
    for (const auto& placement : view.tiles) {
        const QImage image = tile(urlTemplate, placement.key);
        if (!image.isNull())
            p.drawImage(QRectF(map.topLeft() + QPointF(placement.topLeft), QSizeF(map_tiles::kTileSize, map_tiles::kTileSize)),
                        image);
    }
    // The pin stands on its tip, which marks the point.
    const double pin = MapTileView::kPinHeight;
    const QPointF tip = map.topLeft() + view.centre;
    // The pin's box is shifted up so the point lies 22/24 of the way down it. For a 36-pixel pin,
    // the box spans from tip.y - 33 to tip.y + 3.
    ui_kit::icons::paint(p, ui_kit::Icon::place, QRectF(tip.x() - pin / 2, tip.y() - pin * 22.0 / 24.0, pin, pin),
                         MapTileView::kPinColor);

    // The chip over the bottom-right corner.
    const QFont chipFont = dovrinFont(11, QFont::DemiBold);
    const QString chipText = QStringLiteral("Open Map");
    // The width follows OpenMapChip's layout: a left margin of 8, a 12-pixel icon, a spacing of 4,
    // the text, and a right margin of 10.
    const double chipWidth = 8 + 12 + 4 + QFontMetricsF(chipFont).horizontalAdvance(chipText) + 10;
    const double chipHeight = 24;
    const QRectF chip(map.right() - 8 - chipWidth, map.bottom() - 8 - chipHeight, chipWidth, chipHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(ui_kit::style::shade(150));
    p.drawRoundedRect(chip, chipHeight / 2, chipHeight / 2);
    ui_kit::icons::paint(p, ui_kit::Icon::openInNew, QRectF(chip.left() + 8, chip.center().y() - 6, 12, 12), Qt::white);
    p.setFont(chipFont);
    p.setPen(Qt::white);
    // The text starts at 24, which is 8 + 12 + 4, just after the icon and its spacing.
    p.drawText(QRectF(chip.left() + 24, chip.top(), chipWidth - 24, chipHeight), Qt::AlignVCenter | Qt::AlignLeft,
               chipText);
    p.restore();

    // The coordinates row below the map.
    const QRectF row(map.left() + 2, map.bottom() + kRowGap, map.width() - 2, kRowHeight);
    ui_kit::icons::paint(p, ui_kit::Icon::place, QRectF(row.left(), row.center().y() - 8, 16, 16),
                         isOutgoing ? QColor(Qt::white) : ui_kit::style::accent);
    p.setFont(dovrinFont(13, QFont::Medium));
    p.setPen(isOutgoing ? QColor(Qt::white) : ui_kit::style::text);
    // The offset of 22 is the 16-pixel icon plus a spacing of 6, as in the widget row.
    p.drawText(QRectF(row.left() + 22, row.top(), row.width() - 22, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
               model::coordinatesText(latitude, longitude));
    p.restore();
}

} // namespace dovrin
