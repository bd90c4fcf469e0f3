// The image viewer's body: the picture fitted and letterboxed into the card, zoom
// between 0.8 and 4 times the fitted size, pans that stop at the view's edges, and a
// fresh start on every opening.

#include "components/fullscreen_image_view.h"
#include "support/media_test_window.h"

#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class ImageViewerTest : public MediaTestWindow {
protected:
    FullScreenImageView* openImage(const QString& file)
    {
        FullScreenImageView::open(home, file);
        deliverEvents();
        auto* viewer = topContent<FullScreenImageView>();
        EXPECT_NE(viewer, nullptr);
        if (!viewer)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return viewer->isDecoded(); }, 3000));
        deliverEvents();
        return viewer;
    }

    static void wheel(QWidget* w, QPointF at, int notches)
    {
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
};

struct FitCase {
    const char* name;
    QSize image;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class ImageFitTest : public ImageViewerTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(ImageFitTest, PictureIsFittedWholeIntoTheView)
{
    const QSize size = GetParam().image;
    FullScreenImageView* viewer = openImage(writePng(QStringLiteral("picture.png"), size));
    ASSERT_NE(viewer, nullptr);
    ZoomPanView* view = viewer->zoomView();
    ASSERT_FALSE(view->image().isNull());
    const QRectF fitted = view->fittedRect();
    const QRectF box = QRectF(view->rect());

    // Nothing is cut off and nothing is stretched: the aspect ratio is kept, the
    // picture touches two opposite edges and sits in the middle.
    EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(fitted));
    EXPECT_NEAR(fitted.width() / fitted.height(), double(size.width()) / size.height(), 0.01);
    const bool fillsWidth = std::abs(fitted.width() - box.width()) < 0.5;
    const bool fillsHeight = std::abs(fitted.height() - box.height()) < 0.5;
    EXPECT_TRUE(fillsWidth || fillsHeight);
    EXPECT_NEAR(fitted.center().x(), box.center().x(), 0.5);
    EXPECT_NEAR(fitted.center().y(), box.center().y(), 0.5);
    // At zoom 1 the picture is drawn exactly where it fits.
    EXPECT_EQ(view->displayedRect(), fitted);
    EXPECT_TRUE(viewer->transformationController().value().isIdentity());

    // The card keeps within the image viewer's limit of 940 × 700.
    EXPECT_LE(viewer->width(), 940);
    EXPECT_LE(viewer->height(), 700);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ImageFitTest,
                         ::testing::Values(FitCase{"SmallerThanTheCard", {40, 30}}, FitCase{"VeryWide", {2400, 160}},
                                           FitCase{"VeryTall", {160, 2400}}, FitCase{"Square", {900, 900}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageViewerTest, WideImageGetsACardNoTallerThanItNeeds)
{
    FullScreenImageView* viewer = openImage(writePng(QStringLiteral("wide.png"), QSize(1600, 400)));
    ASSERT_NE(viewer, nullptr);
    // The panel follows the picture's shape, so the picture fills its width and the
    // letterbox bands are no more than rounding.
    const QRectF fitted = viewer->zoomView()->fittedRect();
    EXPECT_NEAR(fitted.height(), viewer->zoomView()->height(), 2);
    EXPECT_LT(viewer->height(), 500);
}

TEST_F(ImageViewerTest, ZoomStopsAtFourAndAtPointEightTimesTheFittedSize)
{
    FullScreenImageView* viewer = openImage(writePng(QStringLiteral("zoom.png"), QSize(800, 600)));
    ASSERT_NE(viewer, nullptr);
    ZoomPanView* view = viewer->zoomView();
    const QPointF centre = QRectF(view->rect()).center();

    wheel(view, centre, 40);
    EXPECT_DOUBLE_EQ(view->scale(), 4.0);
    EXPECT_NEAR(view->displayedRect().width(), 4 * view->fittedRect().width(), 0.01);
    wheel(view, centre, 3);
    EXPECT_DOUBLE_EQ(view->scale(), 4.0);

    wheel(view, centre, -80);
    EXPECT_DOUBLE_EQ(view->scale(), 0.8);
    // Smaller than the view, the picture stays in its middle and cannot be dragged.
    EXPECT_NEAR(view->displayedRect().center().x(), centre.x(), 0.5);
    EXPECT_NEAR(view->displayedRect().center().y(), centre.y(), 0.5);
    view->panBy(QPointF(300, -200));
    EXPECT_NEAR(view->displayedRect().center().x(), centre.x(), 0.5);
}

TEST_F(ImageViewerTest, ZoomKeepsThePointUnderThePointer)
{
    FullScreenImageView* viewer = openImage(writePng(QStringLiteral("anchor.png"), QSize(800, 600)));
    ASSERT_NE(viewer, nullptr);
    ZoomPanView* view = viewer->zoomView();
    const QPointF anchor(view->width() * 0.3, view->height() * 0.4);
    const QPointF contentBefore = viewer->transformationController().value().inverted().map(anchor);
    wheel(view, anchor, 2);
    ASSERT_GT(view->scale(), 1.0);
    const QPointF contentAfter = viewer->transformationController().value().inverted().map(anchor);
    EXPECT_NEAR(contentAfter.x(), contentBefore.x(), 0.01);
    EXPECT_NEAR(contentAfter.y(), contentBefore.y(), 0.01);
}

TEST_F(ImageViewerTest, PanningStopsAtTheViewsEdges)
{
    FullScreenImageView* viewer = openImage(writePng(QStringLiteral("pan.png"), QSize(800, 600)));
    ASSERT_NE(viewer, nullptr);
    ZoomPanView* view = viewer->zoomView();
    view->zoomAt(QRectF(view->rect()).center(), 2.0);
    const QRectF area = QRectF(view->rect());

    // The zoomed content (the whole view scaled) keeps covering the view.
    view->panBy(QPointF(5000, 5000));
    QRectF content = viewer->transformationController().value().mapRect(area);
    EXPECT_DOUBLE_EQ(content.left(), area.left());
    EXPECT_DOUBLE_EQ(content.top(), area.top());
    view->panBy(QPointF(-9000, -9000));
    content = viewer->transformationController().value().mapRect(area);
    EXPECT_NEAR(content.right(), area.right(), 1e-9);
    EXPECT_NEAR(content.bottom(), area.bottom(), 1e-9);

    // A drag with the mouse pans by what it moved.
    const QTransform before = viewer->transformationController().value();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(view, QPoint(260, 230));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(260, 230));
    const QTransform after = viewer->transformationController().value();
    EXPECT_NEAR(after.dx() - before.dx(), 60, 0.5);
    EXPECT_NEAR(after.dy() - before.dy(), 30, 0.5);
    EXPECT_TRUE(viewer->isShown());
}

TEST_F(ImageViewerTest, ReopeningStartsUnzoomed)
{
    const QString file = writePng(QStringLiteral("again.png"), QSize(800, 600));
    FullScreenImageView* first = openImage(file);
    ASSERT_NE(first, nullptr);
    first->zoomView()->zoomAt(QPointF(100, 100), 3.0);
    first->zoomView()->panBy(QPointF(-50, -40));
    ASSERT_FALSE(first->transformationController().value().isIdentity());
    first->closeViewer();
    deliverEvents();
    ASSERT_EQ(nav->depth(), 1);

    FullScreenImageView* second = openImage(file);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->transformationController().value().isIdentity());
    EXPECT_DOUBLE_EQ(second->zoomView()->scale(), 1.0);
}

TEST_F(ImageViewerTest, ResizingKeepsZoom)
{
    FullScreenImageView* viewer = openImage(writePng(QStringLiteral("resize.png"), QSize(800, 600)));
    ASSERT_NE(viewer, nullptr);
    viewer->zoomView()->zoomAt(QRectF(viewer->zoomView()->rect()).center(), 2.5);
    window->resize(1000, 760);
    deliverEvents();
    EXPECT_DOUBLE_EQ(viewer->zoomView()->scale(), 2.5);
}

struct UnreadableCase {
    const char* name;
    bool exists;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
class ImageUnreadableTest : public ImageViewerTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(ImageUnreadableTest, LeavesTheAreaEmptyAndTheHeaderWorking)
{
    const QString file = GetParam().exists ? writeBytes(QStringLiteral("broken.jpg"), "\xFF\xD8 not a jpeg")
                                           : path(QStringLiteral("gone.jpg"));
    FullScreenImageView* viewer = openImage(file);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->zoomView()->image().isNull());
    EXPECT_EQ(viewer->titleLabel()->text(), QFileInfo(file).fileName());
    EXPECT_GT(viewer->zoomView()->height(), 100);
    viewer->sharePill()->click();
    EXPECT_EQ(engine.shareSheet->shared, std::vector<QStringList>{QStringList{file}});
}

INSTANTIATE_TEST_SUITE_P(Files, ImageUnreadableTest,
                         ::testing::Values(UnreadableCase{"Missing", false}, UnreadableCase{"NotAnImage", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageViewerTest, HugePicturesAreDecodedNoLargerThanZoomNeeds)
{
    FullScreenImageView* viewer = openImage(writePng(QStringLiteral("huge.png"), QSize(6000, 300)));
    ASSERT_NE(viewer, nullptr);
    const QImage& image = viewer->zoomView()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 4096);
    EXPECT_NEAR(image.height(), 205, 1);
}

} // namespace
