// The media library: which tab a file lands in, the pages' exact item and ad-slot
// layout, the lazily built long lists, the thumbnails and what a click opens.

#include "components/admob_banner.h"
#include "components/chat_viewer/lazy_list_view.h"
#include "components/chat_viewer/library_thumbnails.h"
#include "components/chat_viewer/media/pdf_viewer_screen.h"
#include "components/chat_viewer/media/video_player_screen.h"
#include "components/chat_viewer/media_library_screen.h"
#include "components/fullscreen_image_view.h"
#include "framework/notices.h"
#include "support/fake_video_player.h"
#include "support/media_test_window.h"
#include "ui_kit/style.h"

#include <QAbstractButton>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class MediaLibraryTest : public MediaTestWindow {
protected:
    void SetUp() override
    {
        MediaTestWindow::SetUp();
        engine.registry.registerPlugin<platform::VideoPlayer>(std::make_shared<FakeVideoPlayer>());
    }

    // Shows the library over home for the given names, which are looked up in the files folder,
    // and delivers the pending events. It keeps the route in route for later checks and returns
    // the screen. On failure it returns nullptr with a non-fatal failure, so each caller still
    // needs its own ASSERT_NE.
    MediaLibraryScreen* openLibrary(const QStringList& names)
    {
        route = MediaLibraryScreen::show(home, names, files.path());
        deliverEvents();
        // The route can be null, and qobject_cast gives nullptr when the route's content is not a
        // MediaLibraryScreen, so both failures end in the same null check.
        auto* screen = route ? qobject_cast<MediaLibraryScreen*>(route->content()) : nullptr;
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    // Clicks the centre of the tab's rectangle rather than setting the index, so the switch goes
    // through the tab bar's own mouse handling.
    void showTab(MediaLibraryScreen* screen, int tab)
    {
        QTest::mouseClick(screen->tabController(), Qt::LeftButton, {}, screen->tabController()->tabRect(tab).center());
        deliverEvents();
    }
    // Fills %1 with the index padded to at least three digits: numbered("IMG-%1.jpg", 2) gives
    // IMG-000.jpg and IMG-001.jpg, and 900 names run up to DOC-899.pdf.
    static QStringList numbered(const QString& pattern, int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << pattern.arg(i, 3, 10, QLatin1Char('0'));
        return out;
    }
    // Collects every descendant with that object name that is visible relative to root, in reading
    // order. Widgets hidden on another page are left out.
    static std::vector<QWidget*> shown(QWidget* root, const QString& objectName)
    {
        std::vector<QWidget*> out;
        for (auto* w : root->findChildren<QWidget*>(objectName))
            if (w->isVisibleTo(root))
                out.push_back(w);
        // Sorts by top edge and then by left edge, both mapped into root's coordinates, so that
        // index i is the i-th item on screen.
        std::sort(out.begin(), out.end(), [root](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(root, QPoint()), pb = b->mapTo(root, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return out;
    }

    // QPointer turns null when the route is deleted, which is why the checks read !route ||
    // !route->isActive().
    QPointer<Route> route;  // a closed route is deleted
};

// Sorting into tabs ignores the case of the extension and keeps the given order. A bare name "pdf"
// counts as a document, while voice.opus, backup.zip, notes.txt and .DS_Store land in no tab.
TEST_F(MediaLibraryTest, SortsTheFilesIntoTheThreeTabs)
{
    MediaLibraryScreen* screen = openLibrary({"IMG.JPG", "voice.opus", "backup.zip", "Scan.PDF", "pdf", "clip.mp4",
                                              "notes.txt", "report.docx", ".DS_Store", "photo.webp"});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->photos(), (QStringList{"IMG.JPG", "photo.webp"}));
    EXPECT_EQ(screen->videos(), QStringList{"clip.mp4"});
    EXPECT_EQ(screen->documents(), (QStringList{"Scan.PDF", "pdf", "report.docx"}));

    EXPECT_TRUE(showsText(screen, QStringLiteral("Media, Links, and Docs")));
    LibraryTabBar* tabs = screen->tabController();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->label(0), QStringLiteral("Photos"));
    EXPECT_EQ(tabs->label(1), QStringLiteral("Videos"));
    EXPECT_EQ(tabs->label(2), QStringLiteral("Docs"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(screen->page(0)->isVisible());

    showTab(screen, 2);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_TRUE(screen->page(2)->isVisible());
    EXPECT_FALSE(screen->page(0)->isVisible());
    // The Docs page shows exactly its three rows once it is the current page.
    EXPECT_EQ(shown(screen->page(2), QStringLiteral("documentRow")).size(), 3u);
}

// A chat holding only voice notes gets each page's empty text, and no page carries an ad banner.
TEST_F(MediaLibraryTest, AudioOnlyChatShowsThreeEmptyPages)
{
    MediaLibraryScreen* screen = openLibrary({"PTT-1.opus", "PTT-2.m4a"});
    ASSERT_NE(screen, nullptr);
    const char* texts[] = {"No photos in this chat", "No videos in this chat", "No documents in this chat"};
    for (int tab = 0; tab < 3; ++tab) {
        showTab(screen, tab);
        EXPECT_TRUE(showsText(screen, QString::fromUtf8(texts[tab]))) << texts[tab];
        EXPECT_TRUE(screen->page(tab)->findChildren<AdMobBanner*>().isEmpty());
    }
}

// The library dialog is a fixed 780 × 600 inside a 40-pixel margin of the route's layer. A click
// inside it changes nothing, while the back button or a click on the layer outside it closes it.
TEST_F(MediaLibraryTest, DialogKeepsItsLimitsAndClosesByBackOrOutside)
{
    MediaLibraryScreen* screen = openLibrary({"a.jpg"});
    ASSERT_NE(screen, nullptr);
    const QRect g = screen->geometry();
    EXPECT_EQ(g.size(), QSize(780, 600));
    // The layer's rectangle shrunk by 40 on every side must still hold the dialog's whole
    // geometry.
    EXPECT_TRUE(route->widget()->rect().marginsRemoved(QMargins(40, 40, 40, 40)).contains(g));
    clickOn(screen);  // a click inside does nothing
    EXPECT_TRUE(route->isActive());
    static_cast<QAbstractButton*>(screen->backButton())->click();
    deliverEvents();
    EXPECT_TRUE(!route || !route->isActive());

    openLibrary({"a.jpg"});
    // The point (10, 10) lies in the 40-pixel margin, so the click lands on the layer and not on
    // the dialog.
    QTest::mouseClick(route->widget(), Qt::LeftButton, {}, QPoint(10, 10));
    deliverEvents();
    EXPECT_TRUE(!route || !route->isActive());
    // Depth 1 means only the home route is left.
    EXPECT_EQ(nav->depth(), 1);
}

// A short page: the grid or list as tall as its rows, then the 300 × 250 slot.
struct ShortCase {
    const char* name;
    int tab;
    int count;
};
// Lets gtest print the parameter as its name alone.
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }
class ShortPageTest : public MediaLibraryTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortPageTest, ShowsAllItemsThenTheLargeSlot)
{
    const ShortCase& c = GetParam();
    // The extension is chosen per tab so that every file lands in the tab under test.
    const QString pattern = c.tab == 0 ? QStringLiteral("IMG-%1.jpg")
                                       : c.tab == 1 ? QStringLiteral("VID-%1.mp4") : QStringLiteral("DOC-%1.pdf");
    MediaLibraryScreen* screen = openLibrary(numbered(pattern, c.count));
    ASSERT_NE(screen, nullptr);
    showTab(screen, c.tab);
    QWidget* page = screen->page(c.tab);
    // A short page lays out all its items directly, without the lazily built list.
    EXPECT_TRUE(page->findChildren<LazyListView*>().isEmpty());

    const QString itemName = c.tab == 0 ? QStringLiteral("photoTile")
                                        : c.tab == 1 ? QStringLiteral("videoTile") : QStringLiteral("documentRow");
    const auto items = shown(page, itemName);
    ASSERT_EQ(int(items.size()), c.count);
    int itemsBottom = 0;
    if (c.tab < 2) {
        // Three square cells to a row, 2 apart both ways.
        const int cell = items[0]->width();
        for (int i = 0; i < c.count; ++i) {
            const QPoint at = items[size_t(i)]->mapTo(page, QPoint());
            EXPECT_EQ(items[size_t(i)]->size(), QSize(cell, cell));
            // Column i % 3 and row i / 3, one cell plus the 2-pixel gap apart. With a 100-pixel
            // cell, item 4 sits 102 right of and 102 below item 0.
            EXPECT_EQ(at.x() - items[0]->mapTo(page, QPoint()).x(), (i % 3) * (cell + 2));
            EXPECT_EQ(at.y() - items[0]->mapTo(page, QPoint()).y(), (i / 3) * (cell + 2));
            // itemsBottom ends up as the lowest tile edge, which the slot must stay clear of.
            itemsBottom = std::max(itemsBottom, at.y() + cell);
        }
    } else {
        // Hairlines between neighbouring rows only.
        for (int i = 0; i < c.count; ++i) {
            // Each row but the last includes a 1-pixel hairline, so eight documents take 7 × 65 +
            // 64 pixels.
            EXPECT_EQ(items[size_t(i)]->height(), i + 1 < c.count ? 65 : 64);
            itemsBottom = std::max(itemsBottom, items[size_t(i)]->mapTo(page, QPoint()).y() + items[size_t(i)]->height());
        }
    }

    const auto slots = shown(page, QStringLiteral("adSlotBox"));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0]->size(), QSize(300, 250));
    // The slot starts at least 20 pixels below the last item.
    EXPECT_GE(slots[0]->mapTo(page, QPoint()).y(), itemsBottom + 20);
    // The slot is centred in its parent to within 1 pixel: its left edge plus half of its 300
    // width meets the parent's middle.
    EXPECT_NEAR(slots[0]->x() + 150, slots[0]->parentWidget()->width() / 2, 1);
    auto banners = slots[0]->findChildren<AdMobBanner*>();
    ASSERT_EQ(banners.size(), 1);
    // The short page's single slot asks for the fixed medium-rectangle ad size.
    EXPECT_EQ(banners[0]->adSize(), std::optional<QSize>(AdMobBanner::mediumRectangle));
}

// The lambda turns each case's name into the test's name, for example OnePhoto.
INSTANTIATE_TEST_SUITE_P(Pages, ShortPageTest,
                         ::testing::Values(ShortCase{"OnePhoto", 0, 1}, ShortCase{"EightPhotos", 0, 8},
                                           ShortCase{"FiveVideos", 1, 5}, ShortCase{"EightDocuments", 2, 8},
                                           ShortCase{"OneDocument", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A long page: a lazily built list whose items interleave rows and 60-high slots.
struct ListCase {
    const char* name;
    int tab;
    int count;
    // Per item: -1 for a slot, otherwise the first name index it shows.
    std::vector<int> items;
};
// Lets gtest print the parameter as its name alone.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
class LongPageTest : public MediaLibraryTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(LongPageTest, InterleavesItemsAndSlots)
{
    const ListCase& c = GetParam();
    // Uses other extensions than the short cases (.mov, .docx) that still sort into the same tabs.
    const QString pattern = c.tab == 0 ? QStringLiteral("IMG-%1.jpg")
                                       : c.tab == 1 ? QStringLiteral("VID-%1.mov") : QStringLiteral("DOC-%1.docx");
    const QStringList names = numbered(pattern, c.count);
    window->resize(1200, 1600);  // tall enough for every item to be built
    MediaLibraryScreen* screen = openLibrary(names);
    ASSERT_NE(screen, nullptr);
    showTab(screen, c.tab);
    // The page may itself be the LazyListView or may hold one. Prepending the direct case gives
    // exactly one list either way.
    auto lists = screen->page(c.tab)->findChildren<LazyListView*>();
    if (auto* direct = qobject_cast<LazyListView*>(screen->page(c.tab)))
        lists.prepend(direct);
    ASSERT_EQ(lists.size(), 1);
    LazyListView* list = lists[0];
    // The list holds one item per grid row or document row plus one per slot, as the case lists
    // them.
    ASSERT_EQ(list->count(), int(c.items.size()));

    // Every item spans the viewport's width less 2.
    const int width = list->viewport()->width() - 2;
    for (int i = 0; i < list->count(); ++i) {
        // Scrolling first makes the list build the item, so itemWidget returns a widget.
        list->scrollToItem(i);
        QWidget* item = list->itemWidget(i);
        ASSERT_NE(item, nullptr) << "item " << i;
        const QRect r = list->itemRect(i);
        EXPECT_EQ(r.width(), width);
        if (c.items[size_t(i)] < 0) {
            EXPECT_EQ(item->objectName(), QStringLiteral("adSlot")) << "item " << i;
            // A list slot is its 60-high box plus 8 above and 8 below, which gives 76.
            EXPECT_EQ(r.height(), 60 + 16);
            auto* box = item->findChild<QWidget*>(QStringLiteral("adSlotBox"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->height(), 60);
            EXPECT_EQ(box->y(), 8);
            auto banners = item->findChildren<AdMobBanner*>();
            ASSERT_EQ(banners.size(), 1);
            // List slots leave the ad size open, unlike the medium rectangle on a short page.
            EXPECT_FALSE(banners[0]->adSize().has_value());
            continue;
        }
        const int first = c.items[size_t(i)];
        if (c.tab == 2) {
            EXPECT_EQ(item->objectName(), QStringLiteral("documentRow"));
            // A document row's tooltip is its file name, so the first name index picks the
            // expected name.
            EXPECT_EQ(item->toolTip(), names[first]) << "item " << i;
            EXPECT_EQ(r.height(), 65);
            continue;
        }
        EXPECT_EQ(item->objectName(), QStringLiteral("gridRow"));
        // A grid row is a third of the width high. With a width of 600, rows are 200 high and hold
        // 198-pixel square tiles at x 1, 201 and 401.
        EXPECT_EQ(r.height(), width / 3);
        const auto tiles = shown(item, c.tab == 0 ? QStringLiteral("photoTile") : QStringLiteral("videoTile"));
        // The last row can be partial: in TenPhotos, the row starting at 9 holds min(3, 10 − 9) =
        // 1 tile.
        const int filled = std::min(3, c.count - first);
        ASSERT_EQ(int(tiles.size()), filled) << "item " << i;
        for (int t = 0; t < filled; ++t) {
            EXPECT_EQ(tiles[size_t(t)]->width(), tiles[size_t(t)]->height());
            EXPECT_EQ(tiles[size_t(t)]->width(), r.height() - 2);
            EXPECT_EQ(tiles[size_t(t)]->x(), 1 + t * r.height());
        }
    }
    // The list keeps 2 at its ends.
    EXPECT_EQ(list->itemRect(0).top(), 2);
    // bottom() is inclusive, hence the +1 before the 2-pixel end padding.
    EXPECT_EQ(list->contentHeight(), list->itemRect(list->count() - 1).bottom() + 1 + 2);
}

// A slot follows every three grid rows (nine tiles) or every nine document rows. NinePhotos
// therefore ends on a slot, while TwelveDocuments has its slot after row 9 and three rows after
// it.
INSTANTIATE_TEST_SUITE_P(
    Pages, LongPageTest,
    ::testing::Values(ListCase{"NinePhotos", 0, 9, {0, 3, 6, -1}}, ListCase{"TenPhotos", 0, 10, {0, 3, 6, -1, 9}},
                      ListCase{"NineteenVideos", 1, 19, {0, 3, 6, -1, 9, 12, 15, -1, 18}},
                      ListCase{"NineDocuments", 2, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}},
                      ListCase{"EighteenDocuments", 2, 18,
                               {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 9, 10, 11, 12, 13, 14, 15, 16, 17, -1}},
                      ListCase{"TwelveDocuments", 2, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 9, 10, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

// 900 documents make 900 rows plus a slot after every ninth, so 1000 items, yet fewer than 40
// widgets exist at either end of the list.
TEST_F(MediaLibraryTest, LongListsBuildOnlyWhatIsInView)
{
    MediaLibraryScreen* screen = openLibrary(numbered(QStringLiteral("DOC-%1.pdf"), 900));
    ASSERT_NE(screen, nullptr);
    showTab(screen, 2);
    auto* list = qobject_cast<LazyListView*>(screen->page(2));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 1000);
    const auto built = list->builtIndexes();
    EXPECT_LT(built.size(), 40u);
    EXPECT_EQ(built.front(), 0);

    // Scrolling to the end builds the tail of the list. Item 999 is the slot that follows the
    // 100th group of nine, and item 998 shows DOC-899.pdf.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    deliverEvents();
    const auto atEnd = list->builtIndexes();
    EXPECT_LT(atEnd.size(), 40u);
    EXPECT_EQ(atEnd.back(), 999);
    EXPECT_EQ(list->itemWidget(999)->objectName(), QStringLiteral("adSlot"));
    EXPECT_EQ(list->itemWidget(998)->toolTip(), QStringLiteral("DOC-899.pdf"));
    // The first item's widget is gone after the scroll, so items that leave the view are released
    // as well as built late.
    EXPECT_EQ(list->itemWidget(0), nullptr);
}

// Real files are written for the photo and the video so that their viewers have content. Each
// viewer must get the folder joined to the file name with a slash.
TEST_F(MediaLibraryTest, ClicksOpenTheRightViewerOrTheNotice)
{
    writePng(QStringLiteral("IMG.JPG"), QSize(32, 32));
    writeBytes(QStringLiteral("clip.mp4"), "video");
    MediaLibraryScreen* screen = openLibrary({"IMG.JPG", "clip.mp4", "Scan.PDF", "pdf", "sheet.xlsx"});
    ASSERT_NE(screen, nullptr);
    const QString folder = files.path();

    clickOn(shown(screen->page(0), QStringLiteral("photoTile"))[0]);
    deliverEvents();
    ASSERT_NE(topContent<FullScreenImageView>(), nullptr);
    EXPECT_EQ(topContent<FullScreenImageView>()->filePath(), folder + QStringLiteral("/IMG.JPG"));
    // All three viewers are MediaLightbox cards and close through closeViewer, which brings the
    // library back on top.
    topContent<MediaLightbox>()->closeViewer();
    deliverEvents();

    showTab(screen, 1);
    clickOn(shown(screen->page(1), QStringLiteral("videoTile"))[0]);
    deliverEvents();
    ASSERT_NE(topContent<VideoPlayerScreen>(), nullptr);
    EXPECT_EQ(topContent<VideoPlayerScreen>()->filePath(), folder + QStringLiteral("/clip.mp4"));
    topContent<MediaLightbox>()->closeViewer();
    deliverEvents();

    showTab(screen, 2);
    const auto rows = shown(screen->page(2), QStringLiteral("documentRow"));
    ASSERT_EQ(rows.size(), 3u);
    clickOn(rows[0]);
    deliverEvents();
    // Scan.PDF opens the PDF viewer despite its upper-case extension.
    ASSERT_NE(topContent<PDFViewerScreen>(), nullptr);
    EXPECT_EQ(topContent<PDFViewerScreen>()->filePath(), folder + QStringLiteral("/Scan.PDF"));
    topContent<MediaLightbox>()->closeViewer();
    deliverEvents();

    for (int i : {1, 2}) {
        // The previous notice is hidden first, so each check sees the notice from this row's click
        // alone.
        Notices::hideCurrent(home);
        deliverEvents();
        clickOn(rows[size_t(i)]);
        deliverEvents();
        // For the bare "pdf" and for sheet.xlsx no viewer route is pushed; only the notice
        // appears.
        EXPECT_EQ(topRoute(), route);
        EXPECT_EQ(Notices::currentText(home),
                  QStringLiteral("Document viewing is not yet supported for this file type."));
    }
    // The library itself stays open under every viewer.
    EXPECT_TRUE(route->isActive());
}

// decode keeps the aspect ratio: 1200 × 800 becomes 300 wide and so 200 high.
TEST_F(MediaLibraryTest, ThumbnailsAreDecodedThreeHundredWide)
{
    const QString big = writePng(QStringLiteral("big.png"), QSize(1200, 800), QColor(200, 40, 40));
    const QImage decoded = LibraryThumbnails::decode(big);
    EXPECT_EQ(decoded.size(), QSize(300, 200));
    writeBytes(QStringLiteral("broken.jpg"), "not a picture");

    MediaLibraryScreen* screen = openLibrary({"big.png", "broken.jpg"});
    ASSERT_NE(screen, nullptr);
    LibraryThumbnails* thumbs = screen->thumbnails();
    const QString brokenPath = files.path() + QStringLiteral("/broken.jpg");
    // Decoding finishes later, so the check polls for up to 3000 ms until the good file has a
    // thumbnail and the broken one is marked as failed.
    ASSERT_EVENTUALLY(!thumbs->thumbnail(big).isNull() && thumbs->hasFailed(brokenPath), 3000);
    EXPECT_EQ(thumbs->thumbnail(big).width(), 300);

    // The tile paints the picture, cut to its square; the broken one stays empty.
    const auto tiles = shown(screen->page(0), QStringLiteral("photoTile"));
    ASSERT_EQ(tiles.size(), 2u);
    deliverEvents();
    const QImage good = tiles[0]->grab().toImage();
    const QImage empty = tiles[1]->grab().toImage();
    // The centre pixel of the good tile is the picture's own red; the broken tile paints no
    // picture there.
    EXPECT_EQ(QColor(good.pixel(good.width() / 2, good.height() / 2)), QColor(200, 40, 40));
    EXPECT_NE(QColor(empty.pixel(empty.width() / 2, empty.height() / 2)), QColor(200, 40, 40));
    // Nothing is left queued once both files have a result.
    EXPECT_EQ(thumbs->pendingCount(), 0);
}

// A sticker: transparent but for an opaque red square in its middle third.
QString writeSticker(const QString& path, const char* format)
{
    // A 300 × 300 image with alpha, cleared to transparent, with red only from 100 to 199 on both
    // axes.
    QImage sticker(300, 300, QImage::Format_ARGB32);
    sticker.fill(Qt::transparent);
    // The temporary QPainter ends with the statement, so the square is painted before the image is
    // saved.
    QPainter(&sticker).fillRect(QRect(100, 100, 100, 100), QColor(220, 20, 20));
    EXPECT_TRUE(sticker.save(path, format, 100)) << format;
    return path;
}

// Home gets a magenta background. A transparent thumbnail drawn without a backing would let
// magenta through; the test asks for the page colour instead, for both PNG and WEBP.
TEST_F(MediaLibraryTest, ATransparentPictureSitsOnTheTileNotOnWhatLiesBehindTheDialog)
{
    // The chat behind the dialog, in a colour that nothing of the library uses.
    home->setAutoFillBackground(true);
    QPalette vivid = home->palette();
    vivid.setColor(QPalette::Window, QColor(255, 0, 255));
    home->setPalette(vivid);
    writeSticker(path(QStringLiteral("sticker.png")), "PNG");
    writeSticker(path(QStringLiteral("sticker.webp")), "WEBP");

    MediaLibraryScreen* screen = openLibrary({"sticker.png", "sticker.webp"});
    ASSERT_NE(screen, nullptr);
    const auto tiles = shown(screen->page(0), QStringLiteral("photoTile"));
    ASSERT_EQ(tiles.size(), 2u);
    // The tiles only paint the stickers once both thumbnails are decoded, so the check waits for
    // that first.
    ASSERT_EVENTUALLY(!screen->thumbnails()->thumbnail(path(QStringLiteral("sticker.png"))).isNull() &&
                          !screen->thumbnails()->thumbnail(path(QStringLiteral("sticker.webp"))).isNull(),
                      3000);
    deliverEvents();

    // What the window shows, as last painted.
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "png" : "webp");
        QWidget* tile = tiles[i];
        const QRect r(tile->mapTo(window.get(), QPoint()), tile->size());
        EXPECT_EQ(QColor(shot.pixel(r.center())), QColor(220, 20, 20)) << "the picture itself";
        // The points 4 pixels in from two corners and 10 below the top centre all fall outside the
        // red middle third, where the sticker is transparent.
        for (QPoint p : {r.topLeft() + QPoint(4, 4), r.bottomRight() - QPoint(4, 4), QPoint(r.center().x(), r.top() + 10)})
            EXPECT_EQ(QColor(shot.pixel(p)), ui_kit::style::page) << "around the picture, at " << p.x() << "," << p.y();
    }
}

// The tab chosen in one session is not kept: a reopened library starts on Photos again.
TEST_F(MediaLibraryTest, ReopeningStartsOnPhotos)
{
    MediaLibraryScreen* screen = openLibrary({"a.jpg", "b.pdf"});
    showTab(screen, 2);
    static_cast<QAbstractButton*>(screen->backButton())->click();
    deliverEvents();
    screen = openLibrary({"a.jpg", "b.pdf"});
    EXPECT_EQ(screen->tabController()->currentIndex(), 0);
}

} // namespace
