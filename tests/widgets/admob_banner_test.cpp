// An ad slot is empty space of the box its caller gives it.

#include "components/admob_banner.h"

#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace dovrin;

namespace {

// The case's name for the test listings, the ad size handed to the banner (nullopt for none), and
// the fixed size of the box that holds it.
struct SlotCase {
    const char* name;
    std::optional<QSize> adSize;
    QSize box;
};

// Case names, not bytes, in the test listings.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class AdMobBannerTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(AdMobBannerTest, FillsItsBoxAndDrawsNothing)
{
    const auto& c = GetParam();
    // The box fills its background with this unusual colour, so any sampled pixel of another
    // colour is something the banner drew.
    const QColor boxColor(0x12, 0x34, 0x56);
    QWidget box;
    box.setFixedSize(c.box);
    box.setAutoFillBackground(true);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, boxColor);
    box.setPalette(palette);
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout reparents the banner into the box, which then owns it and deletes it with itself.
    auto* banner = new AdMobBanner(c.adSize);
    layout->addWidget(banner);
    box.show();
    layout->activate();

    // With zero margins, the banner must take the whole box, starting at its corner.
    EXPECT_EQ(banner->geometry(), QRect(QPoint(0, 0), c.box));
    EXPECT_EQ(banner->adSize(), c.adSize);
    const QImage shot = box.grab().toImage();
    // Pixels are sampled in a grid of every seventh pixel in each direction.
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7)
            ASSERT_EQ(shot.pixelColor(x, y), boxColor) << x << "," << y;
    }
}

// The last argument names each run after its case's name instead of its index.
INSTANTIATE_TEST_SUITE_P(Slots, AdMobBannerTest,
                         ::testing::Values(SlotCase{"MediumRectangle", AdMobBanner::mediumRectangle, {300, 250}},
                                           SlotCase{"ListSlot", std::nullopt, {400, 60}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
