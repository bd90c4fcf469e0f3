#pragma once
// Raster map tiles: the Web-Mercator maths that places 256-pixel tiles around a point,
// and the store that fetches them with a bounded number of requests at a time, keeps
// them on disk and in memory, and hands them to whoever asked.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

class QNetworkReply;

namespace dovrin::map_tiles {

inline constexpr int kTileSize = 256;
inline constexpr int kDefaultZoom = 15;
inline constexpr int kMaxZoom = 22;
// Web Mercator stops here: the world is a square.
inline constexpr double kMaxLatitude = 85.05112877980659;

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey&) const = default;
};
inline size_t qHash(const TileKey& k, size_t seed = 0) { return ::qHashMulti(seed, k.z, k.x, k.y); }

// The point's position in the world map of that zoom, in pixels from its top-left.
// Latitudes beyond the Mercator limit are held at it; longitudes wrap around.
QPointF worldPixel(double latitude, double longitude, int zoom);

// The tile that holds the point and the point's offset inside it.
struct TilePoint {
    TileKey tile;
    QPointF offset;
};
TilePoint tileAt(double latitude, double longitude, int zoom);

// The tiles a view of that size needs with the point at its centre, and where each
// goes in the view. Columns wrap around the world; rows beyond its top and bottom are
// left out.
struct TilePlacement {
    TileKey key;
    QPoint topLeft;
};
struct ViewTiles {
    std::vector<TilePlacement> tiles;
    QPointF centre;  // where the point falls in the view
};
ViewTiles tilesCovering(double latitude, double longitude, int zoom, QSize viewSize);

// The template with {z}, {x} and {y} filled in.
QUrl tileUrl(const QString& urlTemplate, const TileKey& key);

class TileStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConcurrentRequests = 4;
    static constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;
    // How long a tile may take, silent or not.
    static constexpr std::chrono::milliseconds kTimeout{15000};
    static constexpr int kFreshDays = 7;

    // The store the views use unless told otherwise; it lives as long as the application.
    static TileStore* shared();

    explicit TileStore(QObject* parent = nullptr);
    ~TileStore() override;

    // "MapTileView (com.dovrin.morvalt)", sent with every tile request.
    static QString userAgent();
    // Where tiles of that template are kept: a folder per tile server under the
    // temporary folder (or the cache location when no folder provider is registered).
    static QString cacheFolder(const QString& urlTemplate);
    static QString cachePath(const QString& urlTemplate, const TileKey& key);

    // The tile when it is held in memory; a null image otherwise.
    QImage cached(const QString& urlTemplate, const TileKey& key) const;

    // Calls done on this thread with the tile, or with a null image when it can be had
    // neither from the disk nor from the server. done is dropped unseen once owner is
    // destroyed. A tile held in memory is handed over before this returns.
    void request(const QString& urlTemplate, const TileKey& key, QObject* owner,
                 std::function<void(const QImage&)> done);

    // Tests shorten the time a tile may take.
    void setTimeoutForTesting(std::chrono::milliseconds timeout);

private:
    struct Waiter {
        QPointer<QObject> owner;
        std::function<void(const QImage&)> done;
    };
    struct Job {
        QString id;
        QString urlTemplate;
        TileKey key;
        QImage stale;  // an old copy from the disk, used when the server fails
    };

    QCoro::Task<> load(Job job);
    QCoro::Task<> fetch(Job job);
    void pump();
    void finish(const QString& id, const QImage& image);

    QNetworkAccessManager network_;
    QCache<QString, QImage> memory_;
    QHash<QString, std::vector<Waiter>> waiting_;
    std::deque<Job> queue_;
    QSet<QNetworkReply*> replies_;
    std::chrono::milliseconds timeout_ = kTimeout;
    int inFlight_ = 0;
    bool closing_ = false;
};

} // namespace dovrin::map_tiles
