// Web-Mercator tile maths for the location bubble's map.

#include "components/chat_viewer/bubbles/map_tiles.h"

#include <gtest/gtest.h>

#include <set>

using namespace dovrin::map_tiles;

namespace {

struct PlaceCase {
    const char* name;
    double latitude;
    double longitude;
    TileKey tile;
    double offsetX;
    double offsetY;
};

// Case names, not bytes, in the test listings.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class TileAtTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(TileAtTest, TileAndOffsetAtZoom15)
{
    const auto& c = GetParam();
    const TilePoint p = tileAt(c.latitude, c.longitude, kDefaultZoom);
    EXPECT_EQ(p.tile, c.tile);
    EXPECT_NEAR(p.offset.x(), c.offsetX, 0.01);
    EXPECT_NEAR(p.offset.y(), c.offsetY, 0.01);
}

// Reference values from the usual slippy-map formulas.
INSTANTIATE_TEST_SUITE_P(Places, TileAtTest,
                         ::testing::Values(PlaceCase{"London", 51.5074, -0.1278, {15, 16372, 10896}, 94.04, 50.26},
                                           PlaceCase{"Berlin", 52.52, 13.405, {15, 17604, 10746}, 39.14, 111.29},
                                           PlaceCase{"Sydney", -33.8688, 151.2093, {15, 30147, 19663}, 104.07, 210.66},
                                           PlaceCase{"NullIsland", 0, 0, {15, 16384, 16384}, 0, 0},
                                           // The antimeridian wraps to the first column.
                                           PlaceCase{"DateLine", 0, 180, {15, 0, 16384}, 0, 0},
                                           PlaceCase{"FarWest", 0, -540, {15, 0, 16384}, 0, 0},
                                           // Beyond the Mercator limit the poles stay at the edges.
                                           PlaceCase{"NorthPole", 90, 0, {15, 16384, 0}, 0, 0},
                                           PlaceCase{"SouthPole", -90, 0, {15, 16384, 32767}, 0, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TilesCoveringTest, BubbleSizedViewAroundATileCorner)
{
    const ViewTiles view = tilesCovering(0, 0, 15, QSize(280, 150));
    EXPECT_EQ(view.centre, QPointF(140, 75));
    std::set<std::tuple<int, int, int, int>> got;
    for (const auto& t : view.tiles)
        got.insert({t.key.x, t.key.y, t.topLeft.x(), t.topLeft.y()});
    const std::set<std::tuple<int, int, int, int>> expected{
        {16383, 16383, -116, -181}, {16384, 16383, 140, -181}, {16383, 16384, -116, 75}, {16384, 16384, 140, 75}};
    EXPECT_EQ(got, expected);
}

TEST(TilesCoveringTest, CoversEveryPixelExactlyOnce)
{
    const QSize size(280, 150);
    const ViewTiles view = tilesCovering(52.52, 13.405, 15, size);
    std::vector<int> covered(size_t(size.width() * size.height()), 0);
    for (const auto& t : view.tiles) {
        EXPECT_EQ(t.key.z, 15);
        const QRect tile(t.topLeft, QSize(kTileSize, kTileSize));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                covered[size_t(y * size.width() + x)] += tile.contains(x, y);
    }
    for (int c : covered)
        ASSERT_EQ(c, 1);
    // The point sits at the centre of the view.
    const TilePoint p = tileAt(52.52, 13.405, 15);
    for (const auto& t : view.tiles) {
        if (t.key == p.tile) {
            EXPECT_NEAR(t.topLeft.x() + p.offset.x(), view.centre.x(), 1e-9);
            EXPECT_NEAR(t.topLeft.y() + p.offset.y(), view.centre.y(), 1e-9);
        }
    }
    EXPECT_NEAR(view.centre.x(), 140, 1.0);
    EXPECT_NEAR(view.centre.y(), 75, 1.0);
}

TEST(TilesCoveringTest, ColumnsWrapAndRowsOutsideTheWorldAreLeftOut)
{
    // Zoom 1 is a 512-pixel world; a 600 × 700 view around the north-east edge.
    const ViewTiles view = tilesCovering(80, 179, 1, QSize(600, 700));
    ASSERT_FALSE(view.tiles.empty());
    for (const auto& t : view.tiles) {
        EXPECT_GE(t.key.x, 0);
        EXPECT_LT(t.key.x, 2);
        EXPECT_GE(t.key.y, 0);
        EXPECT_LT(t.key.y, 2);
    }
    EXPECT_TRUE(tilesCovering(0, 0, 15, QSize(0, 150)).tiles.empty());
}

TEST(TileUrlTest, FillsTheTemplate)
{
    EXPECT_EQ(tileUrl(QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"), {15, 17604, 10746}),
              QUrl(QStringLiteral("https://tile.openstreetmap.org/15/17604/10746.png")));
    EXPECT_EQ(tileUrl(QStringLiteral("http://127.0.0.1:8080/t?z={z}&x={x}&y={y}"), {3, 1, 2}),
              QUrl(QStringLiteral("http://127.0.0.1:8080/t?z=3&x=1&y=2")));
}

} // namespace
