#include "framework/backdrop_blur.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using dovrin::gaussianBlur;

namespace {

// A white-to-black step at x = width / 2, as one row repeated.
QImage step(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? 0xFFFFFFFF : 0xFF000000);
    return img;
}

double gaussCdf(double x, double sigma) { return 0.5 * (1 + std::erf(x / (sigma * std::sqrt(2.0)))); }

class BlurMatchesGaussian : public ::testing::TestWithParam<double> {};

TEST_P(BlurMatchesGaussian, AStepEdgeFollowsTheGaussianProfile)
{
    const double sigma = GetParam();
    const int w = 400, h = 40;
    const QImage out = gaussianBlur(step(w, h), sigma);
    ASSERT_EQ(out.size(), QSize(w, h));
    int worst = 0;
    for (int dx = -int(3 * sigma); dx <= int(3 * sigma); ++dx) {
        const int x = w / 2 + dx;
        // Pixel x covers [x, x+1); the edge lies at w/2, so its centre is dx + 0.5 past it.
        const double expected = 255.0 * (1.0 - gaussCdf(dx + 0.5, sigma));
        const int got = qRed(out.pixel(x, h / 2));
        worst = std::max(worst, std::abs(got - int(std::lround(expected))));
    }
    EXPECT_LE(worst, 6) << "sigma " << sigma;
}

INSTANTIATE_TEST_SUITE_P(Sigmas, BlurMatchesGaussian, ::testing::Values(1.5, 4.0, 10.0, 15.0));

TEST(GaussianBlur, KeepsFlatAreasAndEdgesFlatAndKeepsTheSize)
{
    QImage flat(123, 77, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(0xD0, 0xD7, 0xE1));
    for (double sigma : {2.0, 15.0}) {
        const QImage out = gaussianBlur(flat, sigma);
        ASSERT_EQ(out.size(), flat.size());
        // The border repeats its pixels: no dark fringe where the image ends.
        for (QPoint p : {QPoint(0, 0), QPoint(122, 76), QPoint(61, 38), QPoint(0, 38)}) {
            const QColor c = out.pixelColor(p);
            EXPECT_NEAR(c.red(), 0xD0, 1);
            EXPECT_NEAR(c.blue(), 0xE1, 1);
            EXPECT_EQ(c.alpha(), 255);
        }
    }
}

TEST(GaussianBlur, ZeroSigmaAndEmptyImagesPassThrough)
{
    const QImage img = step(10, 10);
    EXPECT_EQ(gaussianBlur(img, 0), img);
    EXPECT_TRUE(gaussianBlur(QImage(), 5).isNull());
    // Tiny images with a large sigma still come back whole.
    EXPECT_EQ(gaussianBlur(step(3, 2), 15).size(), QSize(3, 2));
}

} // namespace
