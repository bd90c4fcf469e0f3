#include "components/glass_container.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace dovrin;

namespace {

// A parent painted in one flat colour, or split black | white at x = splitAt.
class Backdrop : public QWidget {
public:
    QColor colour = QColor(0x40, 0x80, 0xC0);
    int splitAt = -1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour);
        if (splitAt >= 0) {
            p.fillRect(QRect(0, 0, splitAt, height()), Qt::black);
            p.fillRect(QRect(splitAt, 0, width() - splitAt, height()), Qt::white);
        }
    }
};

QLabel* fixedChild(int h)
{
    auto* l = new QLabel;
    l->setFixedHeight(h);
    return l;
}

class GlassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<Backdrop>();
        window->resize(400, 400);
        layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    void showWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }
    std::unique_ptr<Backdrop> window;
    QVBoxLayout* layout = nullptr;
};

TEST_F(GlassTest, WithoutAMarginItSitsFlushAndWithOneStacksWithThatGap)
{
    const QMargins pad(20, 20, 20, 20);
    auto* flush = new GlassContainer(fixedChild(40), pad, std::nullopt, BorderRadius::all(24), 15);
    auto* first = new GlassContainer(fixedChild(40), pad, QMargins(0, 0, 0, 16), BorderRadius::all(24), 15);
    auto* second = new GlassContainer(fixedChild(40), pad, QMargins(0, 0, 0, 16), BorderRadius::all(24), 15);
    layout->addWidget(flush);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch();
    showWindow();

    EXPECT_EQ(flush->panelRect(), flush->rect());
    EXPECT_EQ(flush->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(flush->height(), 40 + 40) << "child plus padding, nothing more";
    EXPECT_EQ(flush->child()->geometry(), QRect(20, 20, 360, 40));

    const QRect a = first->panelRect().translated(first->pos());
    const QRect b = second->panelRect().translated(second->pos());
    EXPECT_EQ(a.top(), flush->geometry().bottom() + 1) << "the flush panel leaves no gap";
    EXPECT_EQ(b.top() - (a.bottom() + 1), 16);
    EXPECT_EQ(a.width(), 400);
}

TEST_F(GlassTest, PaintsTheFrostedFillBorderRoundCornersAndShadow)
{
    auto* panel = new GlassContainer(fixedChild(200), QMargins(10, 10, 10, 10), QMargins(40, 40, 40, 40),
                                     BorderRadius::all(24), 15);
    layout->addWidget(panel);
    layout->addStretch();
    showWindow();
    const QRect box = panel->panelRect().translated(panel->pos());
    const QImage shot = window->grab().toImage();
    const QColor base = window->colour;

    // The centre: the flat backdrop under white at 0.4 x 0.35 (the sheen half way).
    const double a = 0.4 * 0.35;
    const QColor centre = shot.pixelColor(box.center());
    EXPECT_NEAR(centre.red(), int(base.red() * (1 - a) + 255 * a), 3);
    EXPECT_NEAR(centre.blue(), int(base.blue() * (1 - a) + 255 * a), 3);
    // The sheen is brighter at the top-left than at the bottom-right.
    const QColor tl = shot.pixelColor(box.topLeft() + QPoint(40, 20));
    const QColor br = shot.pixelColor(box.bottomRight() - QPoint(40, 20));
    EXPECT_GT(tl.red(), br.red());
    // The border: brighter than the fill just inside it.
    const QColor border = shot.pixelColor(box.center().x(), box.top());
    const QColor inside = shot.pixelColor(box.center().x(), box.top() + 4);
    EXPECT_GT(border.red(), inside.red() + 20);
    // Outside the rounded corner the backdrop shows (under the faintest shadow).
    EXPECT_NEAR(shot.pixelColor(box.topLeft() + QPoint(1, 1)).red(), base.red(), 2);
    // The shadow falls below the panel, not above it.
    // (black 5 %, spread -4, 8 down: its edge lies 4 below the panel, 12 inside the top.)
    const QColor under = shot.pixelColor(box.center().x(), box.bottom() + 4);
    const QColor over = shot.pixelColor(box.center().x(), box.top() - 4);
    EXPECT_LT(under.blue(), base.blue() - 3);
    EXPECT_LT(under.blue(), over.blue() - 2);
}

TEST_F(GlassTest, BlursWhatLiesBehindIt)
{
    window->splitAt = 200;
    auto* panel = new GlassContainer(fixedChild(200), QMargins(), std::nullopt, BorderRadius::zero(), 15);
    layout->addWidget(panel);
    layout->addStretch();
    showWindow();
    const QImage shot = window->grab().toImage();
    const int y = panel->height() / 2;
    // Right at the split, black and white mix; 10 px away they still mix, unlike below
    // the panel where the split is sharp.
    const QColor edge = shot.pixelColor(200, y);
    EXPECT_GT(edge.red(), 90);
    EXPECT_LT(edge.red(), 190);
    EXPECT_GT(shot.pixelColor(190, y).red(), 60);
    EXPECT_EQ(shot.pixelColor(190, panel->height() + 20), QColor(Qt::black));
}

} // namespace
