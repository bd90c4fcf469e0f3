/*
 * Checks the page look through real rendering, comparing pixels rather than reading settings. The
 * background gradient is painted into images and sampled along the diagonal, and the themed widget
 * that uses it is grabbed and sampled the same way. Style-sheet colours are compared with what a
 * QPainter composites over the page colour. Emoji are drawn in each font the application builds
 * and must show coloured pixels; if no colour emoji font is installed, those cases are skipped.
 * The look font must draw ordinary text identically to the system face, and the emoji-free face
 * must keep every character that is not a colour emoji.
 */
#include "ui_kit/style.h"
#include "ui_kit/surfaces.h"
#include "utils/theme.h"

#include "model/message_layout.h"
#include "utils/emoji_fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QRawFont>
#include <QWidget>

#include <cmath>
#include <ostream>

using namespace dovrin;

namespace {

// The image starts fully transparent, so the opaque-alpha check in expectNear shows that the
// background covered the sampled pixel.
QImage painted(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    ui_kit::paintPageBackground(p, QRectF(0, 0, w, h));
    return img;
}

// Each channel may differ by up to tol, but alpha must be exactly 255. A translucent or unpainted
// pixel therefore fails even when its colour channels match.
void expectNear(const QColor& got, QRgb want, int tol, const char* where)
{
    EXPECT_NEAR(got.red(), qRed(want), tol) << where;
    EXPECT_NEAR(got.green(), qGreen(want), tol) << where;
    EXPECT_NEAR(got.blue(), qBlue(want), tol) << where;
    EXPECT_EQ(got.alpha(), 255) << where;
}

TEST(BackgroundGradient, HasItsFourColoursAtTheStopsAlongTheDiagonal)
{
    // A square image puts each stop t at pixel (t·n, t·n) on the main diagonal.
    const int n = 1000;
    const QImage img = painted(n, n);
    struct Stop {
        double t;
        QRgb colour;
        const char* name;
    };
    for (const Stop& s : {Stop{0.0, 0xFFD0D7E1, "0.0"}, Stop{0.4, 0xFFE8E9EC, "0.4"}, Stop{0.7, 0xFFE6D6D6, "0.7"},
                          Stop{1.0, 0xFFCFD6DF, "1.0"}}) {
        // Each stop t maps to x = round(t·1000), clamped to 999. So t = 0.4 samples (400, 400),
        // and t = 1.0 would give 1000, which is clamped to the last pixel.
        const int x = std::clamp(int(std::lround(s.t * n)), 0, n - 1);
        expectNear(img.pixelColor(x, x), s.colour, 2, s.name);
    }
    // Anywhere on the anti-diagonal through the centre the gradient is at 0.5.
    EXPECT_EQ(img.pixelColor(100, 900), img.pixelColor(900, 100));
}

TEST(BackgroundGradient, RunsCornerToCornerOnAnyShapeAndIsLightestAtFortyPercent)
{
    // A wide, flat image shows that the gradient follows the rectangle's own corners rather than a
    // 45° line.
    const int w = 1200, h = 300;
    const QImage img = painted(w, h);
    expectNear(img.pixelColor(0, 0), 0xFFD0D7E1, 2, "top-left");
    expectNear(img.pixelColor(w - 1, h - 1), 0xFFCFD6DF, 2, "bottom-right");
    // Along the diagonal, the lightest point sits at 40 %.
    int best = -1, bestSum = -1;
    for (int i = 0; i <= 100; ++i) {
        // Sample i lies at (i·w/100, i·h/100), which follows the corner-to-corner diagonal. For
        // example, i = 40 is (480, 120). The min keeps i = 100 inside the image.
        const QColor c = img.pixelColor(std::min(w - 1, i * w / 100), std::min(h - 1, i * h / 100));
        const int sum = c.red() + c.green() + c.blue();
        // The channel sum stands for lightness, and the strict > keeps the first of equal maxima.
        if (sum > bestSum)
            bestSum = sum, best = i;
    }
    EXPECT_NEAR(best, 40, 1);
}

TEST(BackgroundGradient, GradientBackgroundPaintsItOverItsWholeArea)
{
    ui_kit::GradientBackground page;
    page.resize(640, 480);
    const QImage img = page.grab().toImage();
    expectNear(img.pixelColor(0, 0), 0xFFD0D7E1, 2, "top-left");
    expectNear(img.pixelColor(639, 479), 0xFFCFD6DF, 2, "bottom-right");
    // (256, 192) is 40 % of 640 × 480, which is the stop the previous tests found lightest.
    expectNear(img.pixelColor(256, 192), 0xFFE8E9EC, 2, "40 %");
}

TEST(DovrinTheme, ItsFontFallsBackToARealFamilyAndItsPaletteIsThePage)
{
    const ui_kit::ThemeData t = ui_kit::DovrinTheme::lightTheme();
    EXPECT_EQ(t.font.families().value(0), ".SF Pro Display");
    // QFontInfo reports the family actually resolved, so a non-empty result shows that some
    // installed font was matched.
    EXPECT_FALSE(QFontInfo(t.font).family().isEmpty()) << "a platform font stands in where the family is missing";
    EXPECT_EQ(QFontInfo(t.appBar.titleFont).pixelSize(), 28);
    const QPalette pal = t.palette();
    EXPECT_EQ(pal.color(QPalette::Window).rgba(), 0xFFF3F4F6u);
    EXPECT_EQ(pal.color(QPalette::WindowText).rgba(), 0xFF111827u);
}

// --- style sheets ---------------------------------------------------------------------------

// What a widget filled by a style sheet in `colour` shows over a parent of colour `base`.
QColor styleSheetFill(const QColor& base, const QColor& colour)
{
    // The parent fills itself with base, so a translucent child colour is seen blended over it.
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, base);
    parent.setPalette(pal);
    parent.resize(8, 8);
    auto* child = new QWidget(&parent);
    // Without this attribute a plain QWidget does not paint a style-sheet background, and the grab
    // would show only the parent.
    child->setAttribute(Qt::WA_StyledBackground);
    child->setStyleSheet(QStringLiteral("background:%1;").arg(ui_kit::style::css(colour)));
    child->setGeometry(0, 0, 8, 8);
    return parent.grab().toImage().pixelColor(4, 4);
}

// A translucent hairline written into a style sheet without its opacity turns into a solid
// line: the sheet must show the colour as a painter lays it over what lies below.
TEST(StyleSheetColour, ShowsEveryRoleAsAPainterWouldPaintIt)
{
    const QColor base = ui_kit::style::page;
    struct Case {
        const char* name;
        QColor colour;
    };
    for (const Case& c : {Case{"accent", ui_kit::style::accent}, Case{"hairline", ui_kit::style::hairline},
                          Case{"sidebarField", ui_kit::style::sidebarField},
                          Case{"pageDivider", ui_kit::style::pageDivider},
                          Case{"scrollHandle", ui_kit::style::scrollHandle}}) {
        // The expected pixel is a QPainter fill of the colour over base using the default
        // source-over blend. Comparing name() compares #rrggbb only.
        QImage want(8, 8, QImage::Format_ARGB32_Premultiplied);
        want.fill(base);
        QPainter(&want).fillRect(want.rect(), c.colour);
        EXPECT_EQ(styleSheetFill(base, c.colour).name(), want.pixelColor(4, 4).name()) << c.name;
    }
}

// --- emoji --------------------------------------------------------------------------------

// `text` drawn in black on white.
QImage drawn(const QString& text, const QFont& font)
{
    // An opaque white image, so any colour in it comes from the drawn glyphs.
    QImage img(320, 64, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignCenter, text);
    return img;
}

// Pixels that are clearly a colour, not a grey of black text.
int colouredPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // A pixel counts only when its channels spread by more than 60. Black text and its
            // anti-aliased greys have nearly equal channels, so they never count.
            n += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60;
        }
    return n;
}

struct EmojiCase {
    const char* name;
    const char* text;
};

// Case names, not bytes, in the test listings.
void PrintTo(const EmojiCase& c, std::ostream* os) { *os << c.name; }

class EmojiInColour : public ::testing::TestWithParam<EmojiCase> {
protected:
    void SetUp() override
    {
        // Without a colour emoji family no font could pass, so each case is skipped rather than
        // failed.
        if (colourEmojiFamily().isEmpty())
            GTEST_SKIP() << "no colour emoji font is installed";
    }
};

TEST_P(EmojiInColour, InEveryFontTheApplicationMakes)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const model::LayoutFonts bubbles = model::LayoutFonts::standard();
    struct Made {
        const char* what;
        QFont font;
    };
    for (const Made& m : {Made{"application font", ui_kit::DovrinTheme::lightTheme().font}, Made{"bold", dovrinFont(20, QFont::Bold)},
                          Made{"bubble text", bubbles.text}, Made{"sender name", bubbles.name}}) {
        QFont font = m.font;
        // Every font is drawn at 28 px, so the threshold of 40 coloured pixels means the same for
        // each. An outline glyph yields almost none.
        font.setPixelSize(28);
        EXPECT_GT(colouredPixels(drawn(text, font)), 40) << m.what << ": drawn as an outline";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Emoji, EmojiInColour,
    ::testing::Values(
        // Emoji that ordinary text faces draw as outlines of their own...
        EmojiCase{"Smiley", "\U0001F600"}, EmojiCase{"Heart", "\u2764"}, EmojiCase{"HeartWithSelector", "\u2764\uFE0F"},
        EmojiCase{"WhiteSmiley", "\u263A"}, EmojiCase{"Sun", "\u2600"}, EmojiCase{"Victory", "\u270C"},
        // ...and those they lack.
        EmojiCase{"CheckMark", "\u2705"}, EmojiCase{"ThumbWithSkinTone", "\U0001F44D\U0001F3FD"},
        EmojiCase{"Flag", "\U0001F1E9\U0001F1EA"}, EmojiCase{"InText", "Ann \u2764 Ben"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LookFont, DrawsTextExactlyAsTheSystemsTextFace)
{
    // Digits, "#", "*" and ©, which emoji fonts carry too, stay with the text face.
    const QString text = QStringLiteral("Ann 12:30 #1 * \u00A9 \u00E9\u00E8 \u2192 Ben");
    // The family the system's general font actually resolves to, used to build the plain font for
    // comparison.
    const QString system = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    for (QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
        QFont plain(system);
        plain.setPixelSize(15);
        plain.setWeight(weight);
        const QFont look = dovrinFont(15, weight);
        // The rendered images are compared pixel for pixel, and line heights must match as well.
        EXPECT_EQ(drawn(text, look), drawn(text, plain)) << "weight " << int(weight);
        EXPECT_EQ(QFontMetrics(look).height(), QFontMetrics(plain).height()) << "weight " << int(weight);
    }
}

TEST(LookFont, TheEmojiFreeFaceKeepsEveryOtherCharacter)
{
    const QRawFont face = QRawFont::fromFont(QFont(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family()));
    ASSERT_TRUE(face.isValid());
    // The face is rebuilt under a new family name. Empty bytes mean it could not be built.
    const QByteArray bytes = faceWithoutEmoji(face, QStringLiteral("Emoji Free Probe"));
    ASSERT_FALSE(bytes.isEmpty());
    const QRawFont copy(bytes, 20);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.familyName(), QStringLiteral("Emoji Free Probe"));
    int kept = 0, left = 0;
    // Only code points the original face supports are checked. Each must be dropped if
    // isColourEmoji says so, and kept otherwise.
    for (char32_t c = 0x20; c < 0x30000; ++c) {
        if (!face.supportsCharacter(c))
            continue;
        if (isColourEmoji(c)) {
            EXPECT_FALSE(copy.supportsCharacter(c)) << std::hex << quint32(c);
            ++left;
        } else {
            EXPECT_TRUE(copy.supportsCharacter(c)) << std::hex << quint32(c);
            ++kept;
        }
    }
    EXPECT_GT(kept, 0);
    // These characters also exist in emoji fonts but must be classed as text, so the face keeps
    // them.
    for (char32_t c : {U'#', U'*', U'0', U'9', U'\u00A9', U'\u00AE', U'\u2122', U'\u2192', U'\u25B6'})
        EXPECT_FALSE(isColourEmoji(c)) << std::hex << quint32(c) << " reads as text";
}

} // namespace
