#include "host/window_geometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using dovrin::host::initialWindowFrame;

struct FrameCase {
    QRectF available;
    QRectF expected;
};

// Cases by their screen, not as bytes, in the test listings.
void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.available.width() << "x" << c.available.height() << " at " << c.available.x() << "," << c.available.y();
}

class WindowGeometry : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WindowGeometry, SizesAndCentresInTheAvailableArea)
{
    const auto& c = GetParam();
    const QRectF frame = initialWindowFrame(c.available);
    EXPECT_DOUBLE_EQ(frame.width(), c.expected.width());
    EXPECT_DOUBLE_EQ(frame.height(), c.expected.height());
    EXPECT_DOUBLE_EQ(frame.x(), c.expected.x());
    EXPECT_DOUBLE_EQ(frame.y(), c.expected.y());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WindowGeometry,
    ::testing::Values(
        // Large screens are capped at 1180 x 760.
        FrameCase{QRectF(0, 25, 1920, 1055), QRectF(370, 172.5, 1180, 760)},
        // Mid-size screens take their share: 0.9 x 1280, 0.88 x 775.
        FrameCase{QRectF(0, 0, 1280, 775), QRectF(64, 46.5, 1152, 682)},
        // Lower limits win over the shares.
        FrameCase{QRectF(0, 0, 900, 700), QRectF(20, 10, 860, 680)},
        // Too small a screen: the window starts outside it by half the excess.
        FrameCase{QRectF(100, 50, 800, 600), QRectF(70, 10, 860, 680)},
        // 1920 x 1080 as under a plain X server.
        FrameCase{QRectF(0, 0, 1920, 1080), QRectF(370, 160, 1180, 760)}),
    [](const ::testing::TestParamInfo<FrameCase>& info) {
        const QRectF& a = info.param.available;
        return "Screen" + std::to_string(int(a.width())) + "x" + std::to_string(int(a.height()));
    });

TEST(WindowGeometryWithoutScreen, FallsBackToTheDefaultSize)
{
    const QRectF frame = initialWindowFrame(std::nullopt);
    EXPECT_EQ(frame.size(), QSizeF(1180, 760));
}
