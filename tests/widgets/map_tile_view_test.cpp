// The location bubble's map against a real tile server on 127.0.0.1.

#include "components/chat_viewer/bubbles/map_tile_view.h"

#include "model/location_parse.h"

#include "support/fake_plugins.h"
#include "support/http_test_server.h"
#include "support/media_files.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace dovrin;
using namespace dovrin::map_tiles;
using namespace dovrin::testing;

namespace {

// Encodes a single-colour square of the library's tile size as PNG bytes.
QByteArray png(const QColor& color) { return dovrin::testing::pngBytes(QSize(kTileSize, kTileSize), color); }

// A view of 280 × 150 at (0, 0) needs the four tiles around the world's centre, and
// shows each in one quarter.
const QColor kNorthWest(200, 30, 30);
// At zoom 15 the world is 2^15 = 32768 tiles across, so its centre is the corner shared by columns
// and rows 16383 and 16384.
const QColor kNorthEast(30, 200, 30);
const QColor kSouthWest(30, 30, 200);
const QColor kSouthEast(200, 200, 30);

// Row 16383 is the northern one, since tile rows count downward from the north; column 16383 is
// the western one.
QColor colorFor(int x, int y)
{
    if (y == 16383)
        return x == 16383 ? kNorthWest : kNorthEast;
    return x == 16383 ? kSouthWest : kSouthEast;
}

class MapTileViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        qputenv("DOVRIN_MAP_TILE_URL", (server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png")).toUtf8());
        // Every request goes through answer(), so tests shape responses by filling missing,
        // garbled, broken and delayMs before a view asks.
        server.setFallback([this](const RecordedRequest& r) { return answer(r); });
    }
    void TearDown() override { qunsetenv("DOVRIN_MAP_TILE_URL"); }

    // Only zoom-15 tile paths are served. A tile in missing gets 404, one in garbled gets 200 with
    // a body that is not an image, and any other gets its quarter's colour. broken can then alter
    // that response, after the delay is set.
    HttpTestResponse answer(const RecordedRequest& r)
    {
        static const QRegularExpression tilePath(QStringLiteral("^/tiles/15/(\\d+)/(\\d+)\\.png$"));
        const auto m = tilePath.match(QString::fromLatin1(r.path));
        if (!m.hasMatch())
            return HttpTestResponse::text(404, "no such tile");
        const int x = m.captured(1).toInt();
        const int y = m.captured(2).toInt();
        if (missing.contains({x, y}))
            return HttpTestResponse::text(404, "no such tile");
        if (garbled.contains({x, y}))
            return HttpTestResponse::text(200, "this is not an image", "image/png");
        auto response = HttpTestResponse::text(200, png(colorFor(x, y)), "image/png");
        response.delayMs = delayMs;
        if (const auto b = broken.find({x, y}); b != broken.end())
            b.value()(response);
        return response;
    }

    // Each view is centred on latitude 0, longitude 0, so the default size needs exactly the four
    // tiles around the world's centre.
    std::unique_ptr<MapTileView> showView(TileStore* store, QSize size = {280, 150})
    {
        auto view = std::make_unique<MapTileView>();
        view->setTileStore(store);
        view->setCenter(0, 0);
        view->resize(size);
        view->show();
        return view;
    }

    // Settled covers failed tiles as well as loaded ones; the tests check the counts separately.
    static bool settle(MapTileView& view)
    {
        return QTest::qWaitFor([&] { return view.isSettled(); }, 5000);
    }

    // grab() renders the widget afresh, so a change such as hiding the marker shows up right away.
    static QColor at(MapTileView& view, int x, int y) { return view.grab().toImage().pixelColor(x, y); }

    TestEngine engine;
    HttpTestServer server;
    QSet<QPair<int, int>> missing;
    QSet<QPair<int, int>> garbled;
    // Per-tile response shapers for the broken-answer cases, applied after the normal response is
    // built.
    QHash<QPair<int, int>, std::function<void(HttpTestResponse&)>> broken;
    int delayMs = 0;
};

TEST_F(MapTileViewTest, FetchesTheTilesAroundThePointWithItsUserAgent)
{
    TileStore store;
    auto view = showView(&store);
    ASSERT_TRUE(settle(*view));

    QSet<QString> paths;
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.header("User-Agent"), "MapTileView (com.dovrin.morvalt)");
        paths.insert(QString::fromLatin1(r.path));
    }
    // Exactly four requests: no tile is fetched twice and no tile outside the view is fetched.
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(paths, (QSet<QString>{QStringLiteral("/tiles/15/16383/16383.png"), QStringLiteral("/tiles/15/16384/16383.png"),
                                    QStringLiteral("/tiles/15/16383/16384.png"),
                                    QStringLiteral("/tiles/15/16384/16384.png")}));
    EXPECT_EQ(view->loadedTileCount(), 4);
    EXPECT_EQ(at(*view, 20, 20), kNorthWest);
    EXPECT_EQ(at(*view, 260, 20), kNorthEast);
    EXPECT_EQ(at(*view, 20, 130), kSouthWest);
    EXPECT_EQ(at(*view, 260, 130), kSouthEast);
}

TEST_F(MapTileViewTest, PinStandsOnThePoint)
{
    TileStore store;
    auto view = showView(&store);
    ASSERT_TRUE(settle(*view));
    // The pin's head is above the point (140, 75), its tip on it; below it is map.
    EXPECT_EQ(at(*view, 148, 53), MapTileView::kPinColor);
    EXPECT_EQ(at(*view, 140, 90), kSouthEast);
    view->setShowsMarker(false);
    // With the marker off, the same pixel shows the north-east tile underneath.
    EXPECT_EQ(at(*view, 148, 53), kNorthEast);
}

TEST_F(MapTileViewTest, FailingTilesLeaveTheBackground)
{
    missing.insert({16384, 16383});
    garbled.insert({16383, 16384});
    TileStore store;
    auto view = showView(&store);
    ASSERT_TRUE(settle(*view));
    // Both a 404 and an undecodable body count as failures.
    EXPECT_EQ(view->failedTileCount(), 2);
    EXPECT_EQ(at(*view, 20, 20), kNorthWest);
    EXPECT_EQ(at(*view, 260, 20), MapTileView::kBackground);
    EXPECT_EQ(at(*view, 20, 130), MapTileView::kBackground);
    EXPECT_EQ(at(*view, 260, 130), kSouthEast);
    const QString urlTemplate = model::MapSettings::tileUrlTemplate();
    // Passing {zoom, column, row}; the undecodable body must not reach disk, while a good tile
    // next to it does.
    EXPECT_FALSE(QFile::exists(TileStore::cachePath(urlTemplate, {15, 16383, 16384}))) << "garbage is not cached";
    EXPECT_TRUE(QFile::exists(TileStore::cachePath(urlTemplate, {15, 16383, 16383})));
}

TEST_F(MapTileViewTest, DiskCacheServesASecondViewWithoutARequest)
{
    {
        TileStore first;
        auto view = showView(&first);
        ASSERT_TRUE(settle(*view));
    }
    ASSERT_EQ(server.requests().size(), 4u);
    const QString cacheFolder = TileStore::cacheFolder(model::MapSettings::tileUrlTemplate());
    // The cache must live under the test engine's temporary directory, not in a real user folder.
    EXPECT_TRUE(cacheFolder.startsWith(engine.paths->temporaryDirectory())) << cacheFolder.toStdString();

    TileStore second;  // nothing in memory: only the disk can answer
    auto view = showView(&second);
    ASSERT_TRUE(settle(*view));
    // Still four requests in all: the second store got every tile from the disk copy.
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(view->loadedTileCount(), 4);
    EXPECT_EQ(at(*view, 260, 130), kSouthEast);
}

TEST_F(MapTileViewTest, ViewsAskingForTheSameTileShareOneRequest)
{
    TileStore store;
    auto a = showView(&store);
    // Both views share one store and ask before either has settled, so the four requests can only
    // stay four if the store merges them.
    auto b = showView(&store);
    ASSERT_TRUE(settle(*a));
    ASSERT_TRUE(settle(*b));
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(at(*b, 20, 20), kNorthWest);
}

TEST_F(MapTileViewTest, BoundsTheRequestsInFlight)
{
    int open = 0;
    int most = 0;
    // open counts responses being built but not yet fully sent; most keeps the highest value it
    // reached.
    server.setFallback([&](const RecordedRequest& r) {
        most = std::max(most, ++open);
        HttpTestResponse response = answer(r);
        // The 40 ms delay keeps responses overlapping, so the bound is actually tested.
        response.delayMs = 40;
        response.onSent = [&] { --open; };
        return response;
    });
    TileStore store;
    // At least 20 requests are expected, more than the concurrency limit, so requests have to
    // queue.
    auto view = showView(&store, QSize(1100, 700));  // 6 × 4 tiles or more
    ASSERT_TRUE(settle(*view));
    EXPECT_GE(server.requests().size(), 20u);
    EXPECT_EQ(view->loadedTileCount(), int(server.requests().size()));
    EXPECT_LE(most, TileStore::kMaxConcurrentRequests);
    EXPECT_GE(most, 2) << "tiles are fetched side by side";
}

TEST_F(MapTileViewTest, ClosingWhileTilesAreOnTheWayIsSafe)
{
    // Each answer is held 200 ms, so both the view and the store are destroyed while all four are
    // still on the way.
    delayMs = 200;
    int ended = 0;
    server.setFallback([&](const RecordedRequest& r) {
        HttpTestResponse response = answer(r);
        response.onSent = [&] { ++ended; };
        return response;
    });
    auto store = std::make_unique<TileStore>();
    auto view = showView(store.get());
    // A caller that outlives the store waits for one of the same tiles.
    QObject caller;
    int delivered = 0;
    const QString urlTemplate = model::MapSettings::tileUrlTemplate();
    // A second interest in one of the view's tiles, owned by an object that outlives the store.
    store->request(urlTemplate, {15, 16383, 16383}, &caller, [&](const QImage&) { ++delivered; });
    ASSERT_TRUE(server.waitForRequests(4));
    view.reset();
    store.reset();
    // The store's end lets go of its connections, and every answer comes to its end after it.
    ASSERT_EVENTUALLY(server.openConnections() == 0 && ended == 4, 5000);
    QCoreApplication::processEvents();
    // Events run after the store's destruction still must not call the callback.
    EXPECT_EQ(delivered, 0) << "a store that is gone hands out nothing";
    for (int x : {16383, 16384})
        for (int y : {16383, 16384})
            EXPECT_FALSE(QFile::exists(TileStore::cachePath(urlTemplate, {15, x, y}))) << x << "/" << y;
}

struct BrokenTileCase {
    const char* name;
    // Alters one tile's otherwise good response into a particular kind of broken answer.
    std::function<void(HttpTestResponse&)> shape;
};

void PrintTo(const BrokenTileCase& c, std::ostream* os) { *os << c.name; }

class BrokenTile : public MapTileViewTest, public ::testing::WithParamInterface<BrokenTileCase> {};

// Stands for the fifteen seconds. A sound tile must arrive well within it even when the
// machine is busy with other test processes, or it counts as broken too.
constexpr std::chrono::milliseconds kBrokenTileTimeout{1000};

TEST_P(BrokenTile, LeavesTheBackgroundFreesItsSlotAndIsFetchedAgainLater)
{
    broken.insert({16384, 16383}, GetParam().shape);
    TileStore store;
    // Without the shorter timeout, each stalled answer would hold the test for the store's normal
    // timeout.
    store.setTimeoutForTesting(kBrokenTileTimeout);
    auto view = showView(&store);
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(view->failedTileCount(), 1);
    EXPECT_EQ(at(*view, 20, 20), kNorthWest);
    EXPECT_EQ(at(*view, 260, 20), MapTileView::kBackground);
    const QString urlTemplate = model::MapSettings::tileUrlTemplate();
    // A tile cut off partway, or never finished, leaves no file behind.
    EXPECT_FALSE(QFile::exists(TileStore::cachePath(urlTemplate, {15, 16384, 16383}))) << "a cut tile is not kept";

    // Each broken answer gives its slot back: with every slot taken by one, a tile asked
    // for afterwards still arrives.
    QObject owner;
    int answered = 0;
    // Breaks as many fresh tiles as the store has slots and requests them all at once, filling
    // every slot with an answer that will fail.
    for (int i = 0; i < TileStore::kMaxConcurrentRequests; ++i) {
        broken.insert({100 + i, 100}, GetParam().shape);
        store.request(urlTemplate, {15, 100 + i, 100}, &owner, [&answered](const QImage&) { ++answered; });
    }
    // The callback fires for failures too, so this waits until every broken request has been given
    // up on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == TileStore::kMaxConcurrentRequests; }, 5000));
    QImage later;
    // Tile (200, 100) is not broken; it only arrives if the failed requests released their slots.
    store.request(urlTemplate, {15, 200, 100}, &owner, [&later](const QImage& image) { later = image; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.isNull(); }, 5000)) << "a slot stayed taken";

    // The server mends; a later view of the same store gets the tile.
    broken.clear();
    // The earlier failure is not remembered for good: the same store fetches the tile again for a
    // new view.
    auto again = showView(&store);
    ASSERT_TRUE(settle(*again));
    EXPECT_EQ(at(*again, 260, 20), kNorthEast);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BrokenTile,
    ::testing::Values(BrokenTileCase{"stallsAfterHeaders", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 0; }},
                      BrokenTileCase{"stallsMidBody", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 100; }},
                      BrokenTileCase{"trickles",
                                     [](HttpTestResponse& r) {
                                         // A tile's few hundred bytes would take several timeouts.
                                         r.pieceSize = 16;
                                         // 16 bytes every 500 ms: a 320-byte tile would take 20
                                         // pieces, about 10 seconds. No gap reaches the timeout,
                                         // so for this case to fail, the timeout must limit the
                                         // whole answer.
                                         r.pieceDelayMs = int(kBrokenTileTimeout.count() / 2);
                                     }},
                      BrokenTileCase{"closesMidBody", [](HttpTestResponse& r) { r.closeAfterBodyBytes = 100; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapTileViewTest, ClosingWhileATileStallsIsSafe)
{
    broken.insert({16384, 16383}, [](HttpTestResponse& r) { r.stallAfterBodyBytes = 0; });
    auto store = std::make_unique<TileStore>();
    auto view = showView(store.get());
    // Waits until the server holds one answer stalled right after its headers.
    ASSERT_TRUE(server.waitForStalled(1));
    QObject caller;
    int delivered = 0;
    const QString urlTemplate = model::MapSettings::tileUrlTemplate();
    store->request(urlTemplate, {15, 16384, 16383}, &caller, [&](const QImage&) { ++delivered; });
    view.reset();
    store.reset();
    // Runs pending deleteLater deletions now, so whatever the store handed to deleteLater is gone
    // before the connection check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The store's end aborts the stalled tile: its connection closes from the client's side.
    ASSERT_EVENTUALLY(server.openConnections() == 0, 5000);
    // Releasing the server's stall only after the client has hung up shows the client side closed
    // the connection.
    server.closeStalled();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0) << "a store that is gone hands out nothing";
    // The aborted tile is not cached.
    EXPECT_FALSE(QFile::exists(TileStore::cachePath(urlTemplate, {15, 16384, 16383})));
}

TEST_F(MapTileViewTest, ClicksFallThroughToTheBubble)
{
    class Bubble : public QWidget {
    public:
        int presses = 0;

    protected:
        // Counts presses that reach the parent, which only happens if the map lets them through.
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };
    Bubble bubble;
    bubble.resize(300, 200);
    TileStore store;
    auto* view = new MapTileView(&bubble);
    view->setTileStore(&store);
    view->setGeometry(10, 10, 280, 150);
    bubble.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bubble));
    // (150, 80) lies inside the map's area of (10, 10) to (290, 160), so the press lands on the
    // map first.
    QTest::mouseClick(bubble.windowHandle(), Qt::LeftButton, {}, QPoint(150, 80));
    EXPECT_EQ(bubble.presses, 1);
    // The map never takes keyboard focus from the bubble.
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
}

} // namespace
