#include "utils/theme.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

#include <cmath>

using namespace dovrin;

namespace {

QImage painted(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintPageBackground(p, QRectF(0, 0, w, h));
    return img;
}

void expectNear(const QColor& got, QRgb want, int tol, const char* where)
{
    EXPECT_NEAR(got.red(), qRed(want), tol) << where;
    EXPECT_NEAR(got.green(), qGreen(want), tol) << where;
    EXPECT_NEAR(got.blue(), qBlue(want), tol) << where;
    EXPECT_EQ(got.alpha(), 255) << where;
}

TEST(BackgroundGradient, HasItsFourColoursAtTheStopsAlongTheDiagonal)
{
    const int n = 1000;
    const QImage img = painted(n, n);
    struct Stop {
        double t;
        QRgb colour;
        const char* name;
    };
    for (const Stop& s : {Stop{0.0, 0xFFD0D7E1, "0.0"}, Stop{0.4, 0xFFE8E9EC, "0.4"}, Stop{0.7, 0xFFE6D6D6, "0.7"},
                          Stop{1.0, 0xFFCFD6DF, "1.0"}}) {
        const int x = std::clamp(int(std::lround(s.t * n)), 0, n - 1);
        expectNear(img.pixelColor(x, x), s.colour, 2, s.name);
    }
    // Anywhere on the anti-diagonal through the centre the gradient is at 0.5.
    EXPECT_EQ(img.pixelColor(100, 900), img.pixelColor(900, 100));
}

TEST(BackgroundGradient, RunsCornerToCornerOnAnyShapeAndIsLightestAtFortyPercent)
{
    const int w = 1200, h = 300;
    const QImage img = painted(w, h);
    expectNear(img.pixelColor(0, 0), 0xFFD0D7E1, 2, "top-left");
    expectNear(img.pixelColor(w - 1, h - 1), 0xFFCFD6DF, 2, "bottom-right");
    // Along the diagonal, the lightest point sits at 40 %.
    int best = -1, bestSum = -1;
    for (int i = 0; i <= 100; ++i) {
        const QColor c = img.pixelColor(std::min(w - 1, i * w / 100), std::min(h - 1, i * h / 100));
        const int sum = c.red() + c.green() + c.blue();
        if (sum > bestSum)
            bestSum = sum, best = i;
    }
    EXPECT_NEAR(best, 40, 1);
}

TEST(BackgroundGradient, GradientBackgroundPaintsItOverItsWholeArea)
{
    GradientBackground page;
    page.resize(640, 480);
    const QImage img = page.grab().toImage();
    expectNear(img.pixelColor(0, 0), 0xFFD0D7E1, 2, "top-left");
    expectNear(img.pixelColor(639, 479), 0xFFCFD6DF, 2, "bottom-right");
    expectNear(img.pixelColor(256, 192), 0xFFE8E9EC, 2, "40 %");
}

TEST(DovrinTheme, ItsFontFallsBackToARealFamilyAndItsPaletteIsThePage)
{
    const ThemeData t = DovrinTheme::lightTheme();
    EXPECT_EQ(t.font.families().value(0), ".SF Pro Display");
    EXPECT_FALSE(QFontInfo(t.font).family().isEmpty()) << "a platform font stands in where the family is missing";
    EXPECT_EQ(QFontInfo(t.appBar.titleFont).pixelSize(), 28);
    const QPalette pal = t.palette();
    EXPECT_EQ(pal.color(QPalette::Window).rgba(), 0xFFF3F4F6u);
    EXPECT_EQ(pal.color(QPalette::WindowText).rgba(), 0xFF111827u);
}

} // namespace
