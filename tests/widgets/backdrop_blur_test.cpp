#include "framework/backdrop_blur.h"
#include "framework/painting.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace dovrin;

namespace {

class Swatch : public QWidget {
public:
    Swatch(QColor c, QWidget* parent) : QWidget(parent), color(c) {}
    QColor color;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), color);
    }
};

class BackdropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<Swatch>(Qt::red, nullptr);
        window->resize(400, 300);
        below = new Swatch(Qt::green, window.get());
        below->setGeometry(0, 0, 200, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<Swatch> window;
    Swatch* below = nullptr;
};

TEST_F(BackdropTest, BehindMeansAncestorsAndLowerSiblingsNeverSelfOrAbove)
{
    auto* self = new Swatch(Qt::blue, window.get());
    self->setGeometry(100, 100, 200, 100);
    auto* above = new Swatch(Qt::yellow, window.get());
    above->setGeometry(150, 100, 20, 20);
    self->show();
    above->show();

    const QImage img = renderBehind(self, self->rect());
    ASSERT_EQ(img.size(), QSize(200, 100));
    EXPECT_EQ(img.pixelColor(10, 50), QColor(Qt::green)) << "the lower sibling";
    EXPECT_EQ(img.pixelColor(150, 50), QColor(Qt::red)) << "the parent's own painting";
    EXPECT_EQ(img.pixelColor(55, 5), QColor(Qt::green)) << "what lies above is left out";
}

TEST_F(BackdropTest, AnOpaqueAncestorHidesWhatLiesBelowItButOnlyWhereItCovers)
{
    // An opaque panel over the green sibling, with the widget inside it.
    auto* panel = new Swatch(Qt::blue, window.get());
    panel->setAttribute(Qt::WA_OpaquePaintEvent);
    panel->setGeometry(50, 50, 300, 200);
    auto* self = new Swatch(Qt::yellow, panel);
    self->setGeometry(10, 10, 100, 100);
    panel->show();
    self->show();
    const int belowPaints = below->paints;

    const QImage inside = renderBehind(self, self->rect());
    EXPECT_EQ(inside.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(inside.pixelColor(95, 95), QColor(Qt::blue));
    EXPECT_EQ(below->paints, belowPaints) << "nothing under the panel is painted for it";

    // A rect reaching past the panel takes the layers below where the panel ends.
    const QImage past = renderBehind(self, QRect(-40, 0, 60, 20));
    EXPECT_EQ(past.pixelColor(5, 5), QColor(Qt::green)) << "the lower sibling beside the panel";
    EXPECT_EQ(past.pixelColor(50, 5), QColor(Qt::blue));
}

TEST_F(BackdropTest, WidgetsWithAGraphicsEffectLieWhereTheyAre)
{
    // Qt's own child rendering misplaces descendants that carry an effect.
    auto* container = new QWidget(window.get());
    container->setGeometry(0, 0, 400, 300);
    auto* tile = new Swatch(Qt::blue, container);
    tile->setGeometry(20, 100, 100, 30);
    tile->setGraphicsEffect(new BoxShadowEffect(tile));
    auto* self = new Swatch(Qt::yellow, window.get());
    self->setGeometry(0, 0, 400, 300);
    container->show();
    self->show();

    const QImage img = renderBehind(self, self->rect());
    EXPECT_EQ(img.pixelColor(50, 110), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(50, 210), QColor(Qt::green));
}

TEST_F(BackdropTest, APanelBlursWhatLiesBehindAndReGrabsOnlyWhenNeeded)
{
    auto* panel = new BackdropBlur(8, window.get());
    panel->setGeometry(100, 50, 200, 200);
    panel->show();
    QCoreApplication::processEvents();

    const QImage shot = window->grab().toImage();
    // Across the green/red boundary at x = 200 the panel shows a soft transition.
    const QColor atEdge = shot.pixelColor(200, 150);
    EXPECT_GT(atEdge.red(), 60);
    EXPECT_GT(atEdge.green(), 60);
    // Well inside one side the colour is untouched.
    EXPECT_EQ(shot.pixelColor(120, 150), QColor(Qt::green));
    // Outside the panel nothing is blurred.
    EXPECT_EQ(shot.pixelColor(199, 20), QColor(Qt::green));

    // Repainting the panel reuses its backdrop.
    const int before = below->paints;
    panel->repaint();
    QTest::mouseMove(panel, QPoint(20, 20));
    QTest::mouseMove(panel, QPoint(30, 40));
    panel->repaint();
    EXPECT_EQ(below->paints, before) << "a repaint or a mouse move grabs nothing";

    panel->resize(180, 180);
    panel->repaint();
    EXPECT_GT(below->paints, before) << "a resize re-grabs";

    const int afterResize = below->paints;
    below->color = Qt::black;
    panel->invalidate();
    panel->repaint();
    EXPECT_GT(below->paints, afterResize);
    EXPECT_EQ(window->grab().toImage().pixelColor(120, 150), QColor(Qt::black));
}

// What moves under a panel shows in its blur as soon as it is there, and not a moment
// after it has gone: read from the window's pixels, as last painted.
TEST_F(BackdropTest, APanelOverScrollingContentShowsWhatIsUnderItNow)
{
    auto* area = new QScrollArea(window.get());
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(0, 0, 400, 300);
    auto* content = new Swatch(Qt::white, nullptr);
    content->resize(400, 1500);
    auto* block = new Swatch(Qt::red, content);
    block->setGeometry(0, 600, 400, 150);
    area->setWidget(content);
    area->show();
    auto* panel = new BackdropBlur(8, window.get());
    panel->setGeometry(0, 0, 400, 60);
    panel->show();

    const auto underPanel = [&] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        return window->screen()->grabWindow(window->winId()).toImage().pixelColor(200, 30);
    };
    EXPECT_EQ(underPanel(), QColor(Qt::white));

    area->verticalScrollBar()->setValue(640);  // the block lies under the panel and around it
    EXPECT_EQ(underPanel(), QColor(Qt::red));
    area->verticalScrollBar()->setValue(1000);  // and is gone again
    EXPECT_EQ(underPanel(), QColor(Qt::white));
}

} // namespace
