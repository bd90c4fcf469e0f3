// The location bubble: what a map link turns into, its map around the point from a
// real tile server on 127.0.0.1, and what a click anywhere on it opens.

#include "components/chat_viewer/bubbles/location_bubble.h"
#include "components/chat_viewer/bubbles/map_tile_view.h"
#include "support/fake_plugins.h"
#include "support/http_test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class LocationBubbleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Points the tile URL template at this test's server before any bubble is built, so every
        // map tile in the suite comes from 127.0.0.1.
        qputenv("DOVRIN_MAP_TILE_URL", (server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png")).toUtf8());
        // Any path gets the same flat green tile, so a painted pixel of this colour shows that
        // some tile arrived, whichever tile it was.
        server.setFallback([](const RecordedRequest&) { return HttpTestResponse::pngTile(QColor(120, 180, 120)); });
    }
    // Unsetting the variable keeps a later test from inheriting this server's address after the
    // server is gone.
    void TearDown() override { qunsetenv("DOVRIN_MAP_TILE_URL"); }

    // Returns null without showing anything when the text holds no usable link; the caller decides
    // whether that is a failure.
    std::unique_ptr<LocationBubble> shownBubble(bool outgoing, const QString& text)
    {
        auto bubble = LocationBubble::tryParse(outgoing, text);
        if (bubble) {
            bubble->show();
            // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
            // functions returning void.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(bubble.get()));
        }
        return bubble;
    }

    TestEngine engine;
    HttpTestServer server;
};

// One row of the link table: the coordinate and URL fields are only read when parses is true.
struct LinkCase {
    const char* name;
    const char* text;
    bool parses;
    double latitude;
    double longitude;
    const char* coordinates;
    const char* mapUrl;
};
// Gives gtest the row's name in failure messages instead of a byte dump of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
class LocationLinkTest : public LocationBubbleTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LocationLinkTest, BecomesABubbleOrNone)
{
    const LinkCase& c = GetParam();
    // Which side the message is on does not matter for parsing, so every row uses an incoming
    // bubble.
    auto bubble = LocationBubble::tryParse(false, QString::fromUtf8(c.text));
    ASSERT_EQ(bubble != nullptr, c.parses);
    if (!bubble)
        return;
    EXPECT_DOUBLE_EQ(bubble->latitude(), c.latitude);
    EXPECT_DOUBLE_EQ(bubble->longitude(), c.longitude);
    // The map URL is rebuilt from the point alone: in the AtSign row the trailing ",15z?entry=ttu"
    // is dropped, and surrounding message text never reaches it.
    EXPECT_EQ(bubble->mapUrl(), QString::fromUtf8(c.mapUrl));
    // The label prints both values with six decimals, so 52.52 becomes "52.520000".
    EXPECT_EQ(bubble->coordinatesLabel()->text(), QString::fromUtf8(c.coordinates));
    EXPECT_DOUBLE_EQ(bubble->mapView()->latitude(), c.latitude);
    EXPECT_DOUBLE_EQ(bubble->mapView()->longitude(), c.longitude);
}

// Two rows give coordinates in different URL forms; PlaceNameOnly has no numbers to read, and
// OtherHost has numbers but an unrecognised host, so neither yields a bubble.
INSTANTIATE_TEST_SUITE_P(
    Links, LocationLinkTest,
    ::testing::Values(
        LinkCase{"QueryParameter", "Here: https://maps.google.com/?q=52.52,13.405 see you", true, 52.52, 13.405,
                 "52.520000, 13.405000", "https://maps.google.com/?q=52.52,13.405"},
        LinkCase{"AtSign", "https://www.google.com/maps/@-33.8688,151.2093,15z?entry=ttu", true, -33.8688, 151.2093,
                 "-33.868800, 151.209300", "https://www.google.com/maps/@-33.8688,151.2093"},
        LinkCase{"PlaceNameOnly", "https://maps.google.com/?q=Brandenburg+Gate", false, 0, 0, "", ""},
        LinkCase{"OtherHost", "https://maps.example.org/?q=52.52,13.405", false, 0, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocationBubbleTest, ShowsTheMapAroundThePointWithPinAndChip)
{
    auto bubble = shownBubble(false, QStringLiteral("https://maps.google.com/?q=52.52,13.405"));
    ASSERT_NE(bubble, nullptr);
    MapTileView* map = bubble->mapView();
    // The same 280 × 150 size and zoom 15 that the painter test below relies on when it checks the
    // middle pixel.
    EXPECT_EQ(map->size(), QSize(280, 150));
    EXPECT_EQ(map->zoom(), 15);
    EXPECT_TRUE(map->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Requires at least one loaded tile as well as settling, so a view that settles with every
    // tile failed does not pass.
    ASSERT_TRUE(waitUntil([&] { return map->isSettled() && map->loadedTileCount() > 0; }, 5000));
    // The tile holding the point was among those fetched.
    const auto centre = map_tiles::tileAt(52.52, 13.405, 15).tile;
    const QByteArray wanted = QStringLiteral("/tiles/15/%1/%2.png").arg(centre.x).arg(centre.y).toUtf8();
    bool fetched = false;
    for (const auto& r : server.requests())
        fetched = fetched || r.path == wanted;
    EXPECT_TRUE(fetched) << wanted.constData();

    // The chip sits over the map's bottom-right corner and says "Open Map".
    QWidget* chip = bubble->openMapChip();
    EXPECT_EQ(chip->parentWidget(), map);
    EXPECT_TRUE(map->rect().contains(chip->geometry()));
    // Centre beyond half the width and half the height places the chip in the bottom-right quarter
    // of the map.
    EXPECT_GT(chip->geometry().center().x(), map->width() / 2);
    EXPECT_GT(chip->geometry().center().y(), map->height() / 2);
    auto labels = chip->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Open Map"));
    // The coordinates stand below the map.
    EXPECT_GE(bubble->coordinatesLabel()->mapTo(bubble.get(), QPoint()).y(), map->geometry().bottom());
}

TEST_F(LocationBubbleTest, TextColourFollowsTheSide)
{
    auto outgoing = LocationBubble::tryParse(true, QStringLiteral("https://maps.google.com/?q=1.5,2.5"));
    auto incoming = LocationBubble::tryParse(false, QStringLiteral("https://maps.google.com/?q=1.5,2.5"));
    ASSERT_TRUE(outgoing && incoming);
    EXPECT_TRUE(outgoing->isOutgoing());
    // Only outgoing bubbles are pinned to white; incoming ones just have to differ from it.
    EXPECT_EQ(outgoing->coordinatesLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_NE(incoming->coordinatesLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

// canOpen sets what the fake launcher reports; onMap picks a click on the map's centre or just
// inside the coordinates label.
struct ClickCase {
    const char* name;
    bool canOpen;
    bool onMap;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }
class LocationClickTest : public LocationBubbleTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(LocationClickTest, OpensTheLinkWhenTheOpenerCan)
{
    const ClickCase& c = GetParam();
    engine.urlLauncher->canOpen = c.canOpen;
    // The link carries an extra "&z=3", which the launched URL below must not contain.
    auto bubble = shownBubble(false, QStringLiteral("meet me https://maps.google.com/?q=52.52,13.405&z=3 ok"));
    ASSERT_NE(bubble, nullptr);
    // The map ignores the pointer, so a click on it lands on the bubble.
    const QPoint at = c.onMap ? bubble->mapView()->geometry().center()
                              : bubble->coordinatesLabel()->mapTo(bubble.get(), QPoint(4, 4));
    // childAt skips widgets that are transparent for mouse events, so over the map it finds no
    // child or something beneath it; with no child, the click goes to the bubble at the same
    // point.
    QTest::mouseClick(bubble->childAt(at) ? bubble->childAt(at) : bubble.get(), Qt::LeftButton, {},
                      bubble->childAt(at) ? bubble->childAt(at)->mapFrom(bubble.get(), at) : at);
    if (c.canOpen) {
        ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
        EXPECT_EQ(engine.urlLauncher->launched[0], QUrl(QStringLiteral("https://maps.google.com/?q=52.52,13.405")));
    } else {
        // When the launcher cannot open the link, nothing may be launched at all.
        EXPECT_TRUE(engine.urlLauncher->launched.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Clicks, LocationClickTest,
                         ::testing::Values(ClickCase{"OnTheMap", true, true}, ClickCase{"OnTheText", true, false},
                                           ClickCase{"OpenerCannot", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The painted form, for lists that draw their items rather than hold widgets.
TEST_F(LocationBubbleTest, PainterDrawsTheTilesOnceTheyArriveAndAsksOnce)
{
    LocationPreviewPainter painter;
    int changes = 0;
    QObject::connect(&painter, &LocationPreviewPainter::changed, [&] { ++changes; });
    const QSizeF size = LocationPreviewPainter::contentSize();
    // 28 pixels taller than the 280 × 150 map.
    EXPECT_EQ(size, QSizeF(280, 178));
    QImage canvas(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    auto paintOnce = [&] {
        // Clearing before each paint keeps pixels from an earlier paint from satisfying a later
        // check.
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        painter.paint(p, QPointF(0, 0), 52.52, 13.405, false);
    };

    paintOnce();
    // Nothing is at hand yet: the map's background shows, and the tiles are on their way.
    EXPECT_EQ(canvas.pixelColor(20, 20), MapTileView::kBackground);
    // The number of tiles asked for on the first paint; repeated paints must not add to it.
    const int asked = painter.pendingCount();
    EXPECT_GT(asked, 0);
    paintOnce();  // painting again asks for nothing more
    EXPECT_EQ(painter.pendingCount(), asked);

    ASSERT_TRUE(waitUntil([&] { return painter.pendingCount() == 0; }, 5000));
    // At least one change signal per tile that arrived.
    EXPECT_GE(changes, asked);
    const auto requestsBefore = server.requests().size();
    paintOnce();
    EXPECT_EQ(canvas.pixelColor(20, 20), QColor(120, 180, 120));
    // The pin stands just above the point, in the middle of the map.
    EXPECT_EQ(canvas.pixelColor(140, 75 - 8), MapTileView::kPinColor);
    // A paint that finds every tile at hand makes no new request.
    EXPECT_EQ(server.requests().size(), requestsBefore);
}

TEST_F(LocationBubbleTest, PainterLeavesTheBackgroundWhereTilesFail)
{
    // Every tile request fails, so nothing but the background can be painted under the pin.
    server.setFallback([](const RecordedRequest&) { return HttpTestResponse::text(404, "none"); });
    LocationPreviewPainter painter;
    QImage canvas(LocationPreviewPainter::contentSize().toSize(), QImage::Format_ARGB32_Premultiplied);
    auto paintOnce = [&] {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // Outgoing and southern hemisphere, unlike the previous test, with the same pixel checks.
        painter.paint(p, QPointF(0, 0), -33.8688, 151.2093, true);
    };
    paintOnce();
    ASSERT_TRUE(waitUntil([&] { return painter.pendingCount() == 0; }, 5000));
    const auto requests = server.requests().size();
    paintOnce();
    EXPECT_EQ(canvas.pixelColor(20, 20), MapTileView::kBackground);
    EXPECT_EQ(canvas.pixelColor(140, 75 - 8), MapTileView::kPinColor);
    // A failed tile is not asked for again on every paint.
    EXPECT_EQ(painter.pendingCount(), 0);
    EXPECT_EQ(server.requests().size(), requests);
}

} // namespace
