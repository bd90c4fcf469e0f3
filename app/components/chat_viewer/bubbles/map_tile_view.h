#pragma once
// A small static map: raster tiles around one point at a fixed zoom, with the location
// pin on the point. It takes no input at all, so a click falls through to whatever lies
// beneath. Tiles that cannot be had leave the background showing.

#include "components/chat_viewer/bubbles/map_tiles.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace dovrin {

class MapTileView : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kBackground{0xEE, 0xEE, 0xEE};
    static inline const QColor kPinColor{0xEF, 0x53, 0x50};
    static constexpr int kPinHeight = 36;

    explicit MapTileView(QWidget* parent = nullptr);

    void setCenter(double latitude, double longitude);
    void setZoom(int zoom);
    // The store to take tiles from; the application-wide one unless set.
    void setTileStore(map_tiles::TileStore* store);
    void setShowsMarker(bool shows);
    void setCornerRadius(qreal radius);

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    int zoom() const { return zoom_; }

    // True once every tile the view needs has arrived or failed.
    bool isSettled() const { return pending_.isEmpty(); }
    int loadedTileCount() const { return int(tiles_.size()); }
    int failedTileCount() const { return int(failed_.size()); }

    QSize sizeHint() const override { return {280, 150}; }

Q_SIGNALS:
    // A tile arrived or failed.
    void tilesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restart();
    void requestTiles();
    void paintPin(QPainter& painter, QPointF tip) const;

    double latitude_ = 0;
    double longitude_ = 0;
    int zoom_ = map_tiles::kDefaultZoom;
    bool showsMarker_ = true;
    qreal cornerRadius_ = 0;
    QPointer<map_tiles::TileStore> store_;
    QString urlTemplate_;
    int generation_ = 0;
    QHash<map_tiles::TileKey, QPixmap> tiles_;
    QSet<map_tiles::TileKey> pending_;
    QSet<map_tiles::TileKey> failed_;
};

} // namespace dovrin
