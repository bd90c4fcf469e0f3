#pragma once
// The content of a message whose text holds a map link with coordinates: a small
// static map around the point with its pin and an "Open Map" chip, and the coordinates
// with six decimals below. A click anywhere opens the link in an external application.
//
//   if (auto bubble = LocationBubble::tryParse(isOutgoing, text))
//       frame->setContent(bubble.release());
//   else
//       frame->setContent(linkedText(text));

#include "components/chat_viewer/bubbles/map_tiles.h"
#include "model/location_parse.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPainter;

namespace dovrin {

class MapTileView;

// The same content painted where no widget can stand, as in the chat's painted list:
// the map's tiles from the shared tile store, the pin, the chip and the coordinates.
// Tiles that are not yet at hand are asked for once; changed() says when to paint again.
class LocationPreviewPainter : public QObject {
    Q_OBJECT
public:
    explicit LocationPreviewPainter(QObject* parent = nullptr);

    // The content's size: the 280 × 150 map and the coordinates row below it.
    static QSizeF contentSize();
    // Where the map stands within the content.
    static QRectF mapRect(const QPointF& topLeft);

    void setTileStore(map_tiles::TileStore* store);
    void paint(QPainter& painter, const QPointF& topLeft, double latitude, double longitude, bool isOutgoing);

    int pendingCount() const { return int(pending_.size()); }

Q_SIGNALS:
    // A tile arrived or failed.
    void changed();

private:
    QImage tile(const QString& urlTemplate, const map_tiles::TileKey& key);

    QPointer<map_tiles::TileStore> store_;
    QString urlTemplate_;
    QSet<map_tiles::TileKey> pending_;
    QSet<map_tiles::TileKey> failed_;
};

class LocationBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMapSize = model::kPreviewMapSize;
    static constexpr int kZoom = 15;

    LocationBubble(double latitude, double longitude, QString mapUrl, bool isOutgoing, QWidget* parent = nullptr);

    // A bubble for the first map link with coordinates in the text, or none.
    static std::unique_ptr<LocationBubble> tryParse(bool isOutgoing, const QString& text);

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    // The matched part of the message, from "http" to the end of the second number.
    const QString& mapUrl() const { return mapUrl_; }
    bool isOutgoing() const { return isOutgoing_; }

    // Opens the link when the URL opener can; nothing is shown either way.
    void _openInMaps();

    MapTileView* mapView() const { return map_; }
    QWidget* openMapChip() const { return chip_; }
    QLabel* coordinatesLabel() const { return coordinates_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double latitude_;
    double longitude_;
    QString mapUrl_;
    bool isOutgoing_;
    MapTileView* map_ = nullptr;
    QWidget* chip_ = nullptr;
    QLabel* coordinates_ = nullptr;
};

} // namespace dovrin
