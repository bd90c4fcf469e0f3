#include "ui_kit/icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <vector>

using namespace dovrin;

namespace {

// A colour no icon file is drawn in, so every pixel of it comes from the recolouring.
const QColor kAsked(200, 40, 120);

struct Pixels {
    int asked = 0;      // opaque and exactly the asked colour
    int fileInk = 0;    // opaque and still the files' own black
    int maxAlpha = 0;
};

Pixels countPixels(const QImage& image, const QColor& asked)
{
    Pixels out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            out.maxAlpha = std::max(out.maxAlpha, c.alpha());
            if (c.alpha() != 255)
                continue;
            if (c.rgb() == asked.rgb())
                ++out.asked;
            else if (c.rgb() == qRgb(0, 0, 0))
                ++out.fileInk;
        }
    return out;
}

std::vector<ui_kit::Icon> allIcons() { return {ui_kit::icons::all().begin(), ui_kit::icons::all().end()}; }

std::string iconName(const testing::TestParamInfo<ui_kit::Icon>& info)
{
    std::string name = QFileInfo(ui_kit::icons::resourcePath(info.param)).baseName().toStdString();
    for (char& c : name)
        if (c == '_')
            c = 'X';
    return name;
}

class EveryIcon : public testing::TestWithParam<ui_kit::Icon> {};

} // namespace

TEST_P(EveryIcon, HasAResourceThatRendersInTheAskedColourAndLeavesTheCornersClear)
{
    const ui_kit::Icon icon = GetParam();
    QFile file(ui_kit::icons::resourcePath(icon));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QSvgRenderer renderer(file.readAll());
    ASSERT_TRUE(renderer.isValid()) << file.fileName().toStdString();

    const QPixmap pm = ui_kit::icons::pixmap(icon, QSize(48, 48), kAsked, 1.0);
    ASSERT_FALSE(pm.isNull());
    EXPECT_EQ(pm.size(), QSize(48, 48));
    const QImage image = pm.toImage();
    const Pixels px = countPixels(image, kAsked);
    EXPECT_GT(px.asked, 20) << "too little of the icon is drawn in the asked colour";
    EXPECT_EQ(px.fileInk, 0) << "part of the icon kept the file's black instead of the asked colour";
    for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47)})
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << "corner " << corner.x() << "," << corner.y();
}

INSTANTIATE_TEST_SUITE_P(IconSet, EveryIcon, testing::ValuesIn(allIcons()), iconName);

TEST(IconPixmaps, TheSameRequestReturnsTheSamePixmapAndAnotherOneAnother)
{
    const QPixmap first = ui_kit::icons::pixmap(ui_kit::Icon::search, QSize(20, 20), kAsked, 1.0);
    const QPixmap again = ui_kit::icons::pixmap(ui_kit::Icon::search, QSize(20, 20), kAsked, 1.0);
    EXPECT_EQ(first.cacheKey(), again.cacheKey());

    EXPECT_NE(ui_kit::icons::pixmap(ui_kit::Icon::search, QSize(20, 20), Qt::blue, 1.0).cacheKey(), first.cacheKey());
    EXPECT_NE(ui_kit::icons::pixmap(ui_kit::Icon::search, QSize(24, 24), kAsked, 1.0).cacheKey(), first.cacheKey());
    EXPECT_NE(ui_kit::icons::pixmap(ui_kit::Icon::close, QSize(20, 20), kAsked, 1.0).cacheKey(), first.cacheKey());

    const QPixmap sharp = ui_kit::icons::pixmap(ui_kit::Icon::search, QSize(20, 20), kAsked, 2.0);
    EXPECT_NE(sharp.cacheKey(), first.cacheKey());
    EXPECT_EQ(sharp.size(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(20, 20));
}

TEST(IconPixmaps, TheAskedColoursAlphaCarriesOver)
{
    const Pixels px = countPixels(ui_kit::icons::pixmap(ui_kit::Icon::stop, QSize(24, 24), QColor(0, 0, 255, 128), 1.0).toImage(),
                                  Qt::blue);
    EXPECT_EQ(px.asked, 0);
    EXPECT_NEAR(px.maxAlpha, 128, 2);
}

TEST(IconPainting, FillsTheCentredSquareAtThePaintersPixelRatio)
{
    // A wide box: the icon takes the square in its middle.
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        ui_kit::icons::paint(p, ui_kit::Icon::stop, QRectF(0, 0, 100, 50), kAsked);
    }
    // The square is 25..75 logical; the stop mark spans 6..18 of its 24 units, 37.5..62.5
    // logical, 75..125 device pixels. Drawn at twice the pixels, its edges fall on whole
    // pixels and stay sharp.
    EXPECT_EQ(canvas.pixelColor(100, 50).rgb(), kAsked.rgb());
    EXPECT_EQ(canvas.pixelColor(75, 50).rgba(), kAsked.rgba());
    EXPECT_EQ(canvas.pixelColor(124, 50).rgba(), kAsked.rgba());
    EXPECT_EQ(canvas.pixelColor(74, 50).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(125, 50).alpha(), 0);
}

TEST(IconPainting, InALightColourTheInnerMarksTurnDark)
{
    // The zipper of a folder drawn white on a dark bubble: its marks must not vanish.
    const QImage light = ui_kit::icons::pixmap(ui_kit::Icon::zippedFolder, QSize(48, 48), Qt::white, 1.0).toImage();
    const QImage dark = ui_kit::icons::pixmap(ui_kit::Icon::zippedFolder, QSize(48, 48), QColor(20, 60, 40), 1.0).toImage();
    // The first zipper tooth spans 10.5..12.1 × 8.5..10.1 units.
    const QPoint tooth(23, 19);
    EXPECT_LT(light.pixelColor(tooth).lightness(), 200);
    EXPECT_GT(dark.pixelColor(tooth).lightness(), 150);
}
