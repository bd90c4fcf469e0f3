/*
 * Converts latitude and longitude to Web Mercator pixels, then to the tiles a view needs and their
 * URLs. TileStore::request answers from the memory cache at once when it can. Otherwise callers
 * asking for the same template and key share one job, and only the first caller starts load().
 * load() reads the disk cache off the main thread and answers from a fresh copy. Otherwise the job
 * is queued, and pump() runs at most kMaxConcurrentRequests fetches at a time. finish() caches the
 * result and calls back each waiter whose owner is still set.
 */
#include "components/chat_viewer/bubbles/map_tiles.h"

#include "framework/app_engine.h"
#include "framework/awaited.h"
#include "framework/log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dovrin::map_tiles {
namespace {

// A tile server that answers with something far larger than a tile is not sending one.
constexpr int kMaxTileSide = 1024;

int clampZoom(int zoom) { return std::clamp(zoom, 0, kMaxZoom); }

// This rounds toward negative infinity. For example, floorDiv(-1, 256) is -1, where -1 / 256 would
// give 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The result always lies in 0..n-1. For example, wrap(-1, 4) is 3, so columns left of the world's
// edge repeat from its right end.
int wrap(int v, int n) { return ((v % n) + n) % n; }

QImage decodeTile(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size from the header is checked before decoding, so a huge image is never allocated. The
    // size may be invalid when the format does not state it, so the decoded image is checked again
    // below.
    if (size.isValid() && (size.width() > kMaxTileSide || size.height() > kMaxTileSide))
        return {};
    QImage image = reader.read();
    if (image.width() > kMaxTileSide || image.height() > kMaxTileSide)
        return {};
    return image;
}

struct DiskTile {
    QImage image;
    bool fresh = false;
};

DiskTile readCached(const QString& path)
{
    QFile file(path);
    // A missing, unreadable or oversized file gives a null image and counts as not cached.
    if (!file.open(QIODevice::ReadOnly) || file.size() > TileStore::kMaxTileBytes)
        return {};
    DiskTile out;
    out.image = decodeTile(file.readAll());
    const QDateTime written = QFileInfo(file).lastModified();
    // A tile is fresh while its modification time is within kFreshDays. A stale image is still
    // returned, for use as a fallback.
    out.fresh = written.isValid() && written.addDays(TileStore::kFreshDays) > QDateTime::currentDateTime();
    return out;
}

// Keeps the server's bytes once they decode; the cache is a convenience, so a failed
// write is not an error.
QImage decodeAndStore(const QByteArray& bytes, const QString& path)
{
    QImage image = decodeTile(bytes);
    if (image.isNull())
        return image;
    if (QDir().mkpath(QFileInfo(path).absolutePath())) {
        QSaveFile file(path);
        // The file is replaced only when every byte was written. Without commit(), QSaveFile
        // discards the partial file.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    }
    return image;
}

QString jobId(const QString& urlTemplate, const TileKey& key)
{
    // The template is part of the id, so two tile servers never share a memory entry or a job.
    return QStringLiteral("%1|%2/%3/%4").arg(urlTemplate).arg(key.z).arg(key.x).arg(key.y);
}

} // namespace

QPointF worldPixel(double latitude, double longitude, int zoom)
{
    // Non-finite input is treated as 0 instead of spreading NaN into the tile indices.
    if (!std::isfinite(latitude))
        latitude = 0;
    if (!std::isfinite(longitude))
        longitude = 0;
    // The world is kTileSize × 2^zoom pixels wide and tall. The fmod makes longitude 180 wrap to x
    // = 0, the same as -180.
    const double size = double(kTileSize) * std::ldexp(1.0, clampZoom(zoom));
    double x = std::fmod((longitude + 180.0) / 360.0 * size, size);
    if (x < 0)
        x += size;
    // Clamping to kMaxLatitude keeps tan() finite near the poles.
    const double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    // Latitude 0 gives y = size / 2. Northern latitudes have smaller y.
    const double y = (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, std::clamp(y, 0.0, size)};
}

TilePoint tileAt(double latitude, double longitude, int zoom)
{
    zoom = clampZoom(zoom);
    const QPointF p = worldPixel(latitude, longitude, zoom);
    const int n = 1 << zoom;
    // A point clamped to y = size would index tile n, so the index is held to n - 1.
    const int tx = std::min(int(std::floor(p.x() / kTileSize)), n - 1);
    const int ty = std::min(int(std::floor(p.y() / kTileSize)), n - 1);
    return {{zoom, tx, ty}, {p.x() - tx * kTileSize, p.y() - ty * kTileSize}};
}

ViewTiles tilesCovering(double latitude, double longitude, int zoom, QSize viewSize)
{
    zoom = clampZoom(zoom);
    ViewTiles out;
    const QPointF p = worldPixel(latitude, longitude, zoom);
    // ox and oy are the world-pixel top-left corner of a view centred on the point, so centre is
    // the point's position inside the view.
    const int ox = int(std::floor(p.x() - viewSize.width() / 2.0));
    const int oy = int(std::floor(p.y() - viewSize.height() / 2.0));
    out.centre = {p.x() - ox, p.y() - oy};
    if (viewSize.width() <= 0 || viewSize.height() <= 0)
        return out;
    const int n = 1 << zoom;
    const int tx0 = floorDiv(ox, kTileSize);
    const int tx1 = floorDiv(ox + viewSize.width() - 1, kTileSize);
    // Rows are clamped to 0..n-1 because the map does not repeat vertically. Columns are not
    // clamped; wrap() maps them back into the world.
    const int ty0 = std::max(floorDiv(oy, kTileSize), 0);
    const int ty1 = std::min(floorDiv(oy + viewSize.height() - 1, kTileSize), n - 1);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx)
            out.tiles.push_back({{zoom, wrap(tx, n), ty}, {tx * kTileSize - ox, ty * kTileSize - oy}});
    }
    return out;
}

QUrl tileUrl(const QString& urlTemplate, const TileKey& key)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(key.z));
    url.replace(QLatin1String("{x}"), QString::number(key.x));
    url.replace(QLatin1String("{y}"), QString::number(key.y));
    return QUrl(url);
}

TileStore* TileStore::shared()
{
    // The QPointer lets a deleted store be recreated on the next call. The store is parented to
    // the application object.
    static QPointer<TileStore> store;
    if (!store)
        store = new TileStore(QCoreApplication::instance());
    return store;
}

TileStore::TileStore(QObject* parent) : QObject(parent)
{
    memory_.setMaxCost(16 * 1024);  // KiB: about sixty tiles
}

TileStore::~TileStore()
{
    // The waiting fetches resume later, find the store gone and stop.
    closing_ = true;
    const auto replies = replies_;
    for (QNetworkReply* reply : replies)
        reply->abort();
}

QString TileStore::userAgent() { return QStringLiteral("MapTileView (com.dovrin.morvalt)"); }

QString TileStore::cacheFolder(const QString& urlTemplate)
{
    QString base;
    // The platform's temporary directory is preferred. The standard cache location is used when
    // that is unavailable or empty.
    if (auto* paths = AppEngine::plugin<platform::PathProvider>())
        base = paths->temporaryDirectory();
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // One folder per tile server, so that a changed setting never shows another
    // server's tiles.
    const QByteArray server = QCryptographicHash::hash(urlTemplate.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return base + QStringLiteral("/map_tiles/") + QString::fromLatin1(server);
}

QString TileStore::cachePath(const QString& urlTemplate, const TileKey& key)
{
    return cacheFolder(urlTemplate) + QStringLiteral("/%1/%2/%3.tile").arg(key.z).arg(key.x).arg(key.y);
}

void TileStore::setTimeoutForTesting(std::chrono::milliseconds timeout) { timeout_ = timeout; }

QImage TileStore::cached(const QString& urlTemplate, const TileKey& key) const
{
    const QImage* image = memory_.object(jobId(urlTemplate, key));
    return image ? *image : QImage();
}

void TileStore::request(const QString& urlTemplate, const TileKey& key, QObject* owner,
                        std::function<void(const QImage&)> done)
{
    // A request refused here never calls done.
    if (closing_ || !owner || !done)
        return;
    const QString id = jobId(urlTemplate, key);
    if (const QImage* image = memory_.object(id)) {
        // On a memory hit, done runs synchronously, before request() returns.
        done(*image);
        return;
    }
    auto& waiters = waiting_[id];
    const bool first = waiters.empty();
    waiters.push_back({owner, std::move(done)});
    // Later callers for the same id only wait. finish() answers all of them together.
    if (first)
        load(Job{id, urlTemplate, key, {}});
}

QCoro::Task<> TileStore::load(Job job)
{
    QPointer<TileStore> self(this);
    // The store may be destroyed while the disk read runs, so self and closing_ are checked after
    // the await.
    DiskTile disk = co_await QtConcurrent::run(readCached, cachePath(job.urlTemplate, job.key));
    if (!self || closing_)
        co_return;
    if (!disk.image.isNull() && disk.fresh) {
        finish(job.id, disk.image);
        co_return;
    }
    // A stale or null disk image is kept in the job so that a failed download can still show
    // something.
    job.stale = std::move(disk.image);
    queue_.push_back(std::move(job));
    pump();
}

void TileStore::pump()
{
    // Each fetch frees its slot and calls pump() again, so the queue drains as replies finish.
    while (!closing_ && inFlight_ < kMaxConcurrentRequests && !queue_.empty()) {
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++inFlight_;
        fetch(std::move(job));
    }
}

QCoro::Task<> TileStore::fetch(Job job)
{
    QPointer<TileStore> self(this);
    QNetworkRequest request(tileUrl(job.urlTemplate, job.key));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setTransferTimeout(int(timeout_.count()));
    NetworkCall call(&network_);
    QNetworkReply* reply = call.get(request);
    // A tile that trickles in would hold its slot for ever.
    call.limitWholeReplyTo(timeout_);
    replies_.insert(reply);
    // Aborting when the declared or received size passes kMaxTileBytes makes the reply fail, so ok
    // is false below.
    connect(reply, &QNetworkReply::downloadProgress, call.receiver(), [reply](qint64 received, qint64 total) {
        if (received > kMaxTileBytes || total > kMaxTileBytes)
            reply->abort();
    });

    SignalWait done = call.finished();
    co_await done;
    // A store that was destroyed meanwhile wants nothing more.
    if (!self || closing_)
        co_return;
    replies_.remove(reply);
    --inFlight_;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only status 200 counts. Other 2xx codes and redirects are treated as failures.
    const bool ok = !call.failedInTransit() && reply->error() == QNetworkReply::NoError && status == 200;
    if (!ok)
        qCInfo(lcViewer).noquote() << "map tile" << log::redacted(request.url()) << "failed: status" << status
                                   << log::redacted(call.failedInTransit() ? call.transitError() : reply->errorString());
    const QByteArray bytes = ok ? call.read() : QByteArray();
    // The slot is handed to the next queued job before decoding, so network requests are not held
    // up by image work.
    pump();

    QImage image;
    // When the download failed or is too large, image stays null and the stale copy is used.
    if (ok && bytes.size() <= kMaxTileBytes)
        image = co_await QtConcurrent::run(decodeAndStore, bytes, cachePath(job.urlTemplate, job.key));
    if (!self || closing_)
        co_return;
    // With no stale copy either, the waiters receive a null image and record the key as failed.
    finish(job.id, image.isNull() ? job.stale : image);
}

void TileStore::finish(const QString& id, const QImage& image)
{
    // take() removes the entry, so a later request for this id starts a new job.
    const std::vector<Waiter> waiters = waiting_.take(id);
    if (!image.isNull())
        memory_.insert(id, new QImage(image), std::max<qsizetype>(image.sizeInBytes() / 1024, 1));
    for (const Waiter& w : waiters) {
        // Callbacks run only for waiters whose owner is still set.
        if (w.owner)
            w.done(image);
    }
}

} // namespace dovrin::map_tiles
