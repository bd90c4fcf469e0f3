// The frosted header of the chats workspace as the window shows it: its frost is made
// of what lies behind it, never of the messages that scroll up to its lower edge, and
// it shows no trace of them after a dialog, scrolls or a switched view.

#include "widgets/home_test_support.h"

#include "components/chat_viewer.h"
#include "components/chat_viewer/chat_list_view.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

const QColor kPicture(230, 20, 20);

bool isPicture(QRgb c) { return qRed(c) > 200 && qGreen(c) < 70 && qBlue(c) < 70; }

class HomeChatHeaderTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        QByteArray log;
        for (int i = 0; i < 30; ++i)
            log += QByteArrayLiteral("12/03/2023, 10:") + QByteArray::number(10 + i / 10) + QByteArray::number(i % 10) +
                   " - Anna: line " + QByteArray::number(i) + "\n";
        log += "12/03/2023, 10:45 - Ben: IMG-0001.jpg (file attached)\n";
        for (int i = 0; i < 80; ++i)
            log += QByteArrayLiteral("12/03/2023, 11:") + QByteArray::number(10 + i / 10) + QByteArray::number(i % 10) +
                   " - Anna: after " + QByteArray::number(i) + "\n";
        QImage picture(600, 400, QImage::Format_RGB32);
        picture.fill(kPicture);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(picture.save(&buffer, "JPG", 95));
        PreparedChat chat{QStringLiteral("Ben & Anna"), QStringLiteral("1700000000000")};
        chat.log = log;
        chat.media = jpeg;
        prepareLibrary({chat});
    }

    // What the window shows, as last painted, once the loop has settled.
    QImage painted()
    {
        for (int i = 0; i < 5; ++i)
            deliverEvents();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget* header() const { return shown(QStringLiteral("chatHeader")); }
    QRect headerInWindow() const { return QRect(header()->mapTo(window.get(), QPoint()), header()->size()); }
    chat_viewer::ChatListView* list() const { return home->chatViewer()->listView(); }

    // The bottom 12 rows of the header, where a picture touching it would glow.
    QImage headerBand(const QImage& shot) const
    {
        const QRect h = headerInWindow();
        return shot.copy(QRect(h.left(), h.bottom() - 12, h.width(), 12));
    }

    // The first row of the chat under the header: where the picture's pixels are.
    std::vector<int> pictureColumnsUnderTheHeader(const QImage& shot) const
    {
        std::vector<int> xs;
        const QRect h = headerInWindow();
        for (int x = h.left(); x <= h.right(); ++x)
            if (isPicture(shot.pixel(x, h.bottom() + 2)))
                xs.push_back(x);
        return xs;
    }

    // The largest channel difference between `a` and `b` seen through a black tint of
    // `tint` alpha (a dialog's barrier).
    static int largestDifference(const QImage& a, const QImage& b, int tint = 0)
    {
        const auto through = [tint](int c) { return int(std::lround(c * (255.0 - tint) / 255.0)); };
        int worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - through(qRed(q))), std::abs(qGreen(p) - through(qGreen(q))),
                                  std::abs(qBlue(p) - through(qBlue(q)))});
            }
        return worst;
    }
};

TEST_F(HomeChatHeaderTest, TheHeadersFrostNeverKeepsThePictureThatTouchedIt)
{
    openHome(1200, 800);
    ASSERT_TRUE(eventually([&] { return home->chatViewer() && !home->chatViewer()->isLoading(); }));
    ASSERT_NE(header(), nullptr);
    // The header as it is with only words below it.
    const QImage plain = headerBand(painted());

    // Scroll until the picture, drawn once decoded, touches the header.
    QScrollBar* bar = list()->verticalScrollBar();
    int pictureTop = -1;
    for (int step = 0; step < 200 && pictureTop < 0; ++step) {
        const QImage shot = painted();
        const QRect h = headerInWindow();
        for (int y = h.bottom() + 1; y < shot.height() && pictureTop < 0; y += 2)
            for (int x = h.left(); x <= h.right(); x += 4)
                if (isPicture(shot.pixel(x, y))) {
                    pictureTop = y;
                    break;
                }
        if (pictureTop < 0 && step % 10 == 9)
            bar->setValue(bar->value() + 150);
    }
    ASSERT_GE(pictureTop, 0) << "the picture is drawn somewhere in the chat";
    bar->setValue(bar->value() + (pictureTop - headerInWindow().bottom()) + 20);
    ASSERT_FALSE(pictureColumnsUnderTheHeader(painted()).empty()) << "the picture touches the header";

    // A dialog over the window (as the progress of saving a file is) repaints everything.
    auto* card = new QLabel(QStringLiteral("Saving"));
    card->setMinimumSize(200, 80);
    const DialogOptions options;
    Route* dialog = nav->pushDialog(std::unique_ptr<QWidget>(card), options);
    EXPECT_LE(largestDifference(headerBand(painted()), plain, options.barrierColor.alpha()), 3)
        << "no glow while the dialog is open";
    dialog->close();
    EXPECT_LE(largestDifference(headerBand(painted()), plain), 3) << "no glow after it closed";

    // Far away from the picture, through scrolls and two switched views.
    for (int page = 0; page < 4; ++page)
        bar->setValue(bar->value() + list()->viewport()->height());
    ASSERT_TRUE(pictureColumnsUnderTheHeader(painted()).empty());
    EXPECT_LE(largestDifference(headerBand(painted()), plain), 3) << "after four page scrolls";
    for (int i = 0; i < 2; ++i) {
        auto* pill = shown<QAbstractButton>(QStringLiteral("switchViewPill"));
        ASSERT_NE(pill, nullptr);
        pill->click();
        EXPECT_LE(largestDifference(headerBand(painted()), plain), 3) << "after a switched view";
    }
}

} // namespace
