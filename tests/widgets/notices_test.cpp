/*
 * Tests drive Notices on one page inside a host window's Navigator: each show replaces the page's
 * current notice, hideCurrent or the notice's own timer removes it, and currentText or current
 * read back what is shown. The fixture pushes a plain label page without a transition and shows
 * the window before every test, so each call targets that page and the geometry checks see real
 * sizes. Parameterised cases check how the width follows the text, and a final test checks that a
 * notice stays above a pushed dialog and is placed again after a resize.
 */
#include "framework/navigator.h"
#include "support/host_window.h"
#include "support/wait_until.h"
#include "framework/notices.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <ostream>

using namespace dovrin;
using dovrin::testing::NavigatorWindowTest;

namespace {

// Shared fixture: every test here and in NoticeWidth starts from an 800 by 600 window with one
// page on the stack.
class NoticesTest : public NavigatorWindowTest {
protected:
    void SetUp() override
    {
        buildWindow(QSize(800, 600));
        page = new QLabel("page");
        // The navigator takes ownership through the unique_ptr; the raw pointer is kept only as
        // the page argument for Notices.
        nav->push(std::unique_ptr<QWidget>(page), RouteTransition::none());
        // An ASSERT in SetUp stops the test, so no geometry is checked on a window that never
        // showed.
        ASSERT_TRUE(showWindow());
    }
    QLabel* page = nullptr;
};

TEST_F(NoticesTest, ANewNoticeReplacesTheCurrentOneAndHideCurrentClearsIt)
{
    // With nothing shown the text reads as empty rather than failing.
    EXPECT_EQ(Notices::currentText(page), "");
    Notices::show(page, QStringLiteral("Chats refreshed"));
    EXPECT_EQ(Notices::currentText(page), "Chats refreshed");

    NoticeOptions red;
    red.text = QStringLiteral("Could not read the chat");
    red.background = Qt::red;
    red.width = 360;
    Notices::show(page, red);
    EXPECT_EQ(Notices::currentText(page), "Could not read the chat");
    QWidget* shown = Notices::current(page);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width(), 360);
    // Centred horizontally: for an 800-wide navigator and the 360 width asked for, x must be (800
    // - 360) / 2 = 220.
    EXPECT_EQ(shown->x(), (nav->width() - shown->width()) / 2) << "centred at the bottom";
    // Together with the next check the notice sits in the lower half and fully inside: its top
    // below 300 and its bottom above 600 for the 600-high window.
    EXPECT_LT(shown->geometry().bottom(), nav->height());
    EXPECT_GT(shown->geometry().top(), nav->height() / 2);
    // Counts visible children of the navigator flagged with the notice-host property, so an older
    // notice merely covered by the new one would still count and fail the check.
    int live = 0;
    for (QObject* c : nav->children())
        if (auto* w = qobject_cast<QWidget*>(c); w && w->isVisible() && w->property("_dovrinNoticeHost").toBool())
            ++live;
    EXPECT_EQ(live, 1) << "one notice at a time";

    Notices::hideCurrent(page);
    EXPECT_EQ(Notices::currentText(page), "");
    EXPECT_EQ(Notices::current(page), nullptr);
}

// The third argument of show is the duration in milliseconds.
TEST_F(NoticesTest, ANoticeExpiresAfterItsDuration)
{
    // Long enough that a loaded machine still sees it after a short wait.
    Notices::show(page, QStringLiteral("Imported \"Ann & Bob\""), 600);
    EXPECT_EQ(Notices::currentText(page), "Imported \"Ann & Bob\"");
    // 20 ms is far under the 600 ms duration, so the notice must still be there.
    QTest::qWait(20);
    EXPECT_EQ(Notices::currentText(page), "Imported \"Ann & Bob\"");
    // Polls for up to 4000 ms, leaving room on a slow machine.
    ASSERT_EVENTUALLY(Notices::currentText(page).isEmpty(), 4000);

    // The timer of a replaced notice does not cut its successor short.
    Notices::show(page, QStringLiteral("first"), 60);
    Notices::show(page, QStringLiteral("second"), 100000);
    // By 150 ms the first notice's 60 ms timer has fired; "second" survives only if an expiry
    // removes just the notice it belongs to.
    QTest::qWait(150);
    EXPECT_EQ(Notices::currentText(page), "second");
}

TEST_F(NoticesTest, CustomContentNamesItselfAndItsButtonMayHideIt)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->addWidget(new QLabel("Playing audio..."));
    auto* stop = new QPushButton("STOP");
    row->addWidget(stop);
    // The page is the connection context, so the lambda is dropped if the page goes away.
    QObject::connect(stop, &QPushButton::clicked, page, [this] { Notices::hideCurrent(page); });

    NoticeOptions o;
    o.content = content;
    // Ten minutes, so within the test only the button click can remove it.
    o.durationMs = 600000;
    Notices::show(page, o);
    // As expected here, the text of custom content is its texts in child order joined by a space:
    // "Playing audio..." and "STOP" give "Playing audio... STOP".
    EXPECT_EQ(Notices::currentText(page), "Playing audio... STOP");

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(Notices::currentText(page), "");
    // Runs any pending deferred deletions now, inside the test body, rather than during teardown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct WidthCase {
    const char* name;
    const char* text;
    int width;            // NoticeOptions.width
    bool fillsTheWindow;  // else as wide as its text on one line, or the given width
};

// Case names, not bytes, in the test listings.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

// Runs the width test once for each WidthCase below, with the same fixture setup.
class NoticeWidth : public NoticesTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(NoticeWidth, FollowsItsTextUpToTheWindowLessItsMargins)
{
    const WidthCase& c = GetParam();
    NoticeOptions o;
    o.text = QString::fromUtf8(c.text);
    o.width = c.width;
    Notices::show(page, o);
    QWidget* notice = Notices::current(page);
    ASSERT_NE(notice, nullptr);
    auto* label = notice->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    const QFontMetrics fm = label->fontMetrics();
    // Width of the text on one line in the label's own font; the fitting cases need the label at
    // least this wide.
    const int oneLine = fm.horizontalAdvance(o.text);

    EXPECT_EQ(notice->x(), (nav->width() - notice->width()) / 2);
    if (c.fillsTheWindow) {
        // The widest a notice gets is the navigator less 15 on each side: 800 - 30 = 770.
        EXPECT_EQ(notice->width(), nav->width() - 2 * 15);
        EXPECT_GT(label->height(), fm.lineSpacing()) << "a text too long for the window wraps";
    } else if (c.width > 0) {
        EXPECT_EQ(notice->width(), c.width);
    } else {
        EXPECT_GE(label->width(), oneLine);
        EXPECT_LT(notice->width(), nav->width() - 2 * 15);
        // Under two line spacings means a single line.
        EXPECT_LT(label->height(), 2 * fm.lineSpacing()) << "a text that fits stays on one line";
    }
    // Whatever the width, the whole text is shown.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // Even a wrapped notice ends inside the navigator.
    EXPECT_LE(notice->geometry().bottom(), nav->height());
}

// Four cases: two texts that fit on one line, a path longer than 770 that must fill the width and
// wrap, and a fixed width of 360; the lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Texts, NoticeWidth,
    ::testing::Values(
        WidthCase{"SavedImagePathOnOneLine",
                  "Saved image to /home/ann/Pictures/Dovrin exports/IMG-20240603-WA0001.jpg", 0, false},
        WidthCase{"ShortText", "Chats refreshed", 0, false},
        WidthCase{"PathLongerThanTheWindow",
                  "Saved video to /home/ann/Videos/Exports from the family group/2024/June/holiday at the lake/"
                  "VID-20240603-WA0001 (second copy, the one that plays).mp4",
                  0, true},
        WidthCase{"GivenWidth", "Could not read the chat", 360, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoticesTest, NoticesFloatAboveDialogsAndStayOnResize)
{
    Notices::show(page, QStringLiteral("Saved image to /tmp/x.png"));
    nav->pushDialog(std::make_unique<QLabel>("viewer"));
    QWidget* notice = Notices::current(page);
    ASSERT_NE(notice, nullptr);
    // childAt returns the topmost widget at the notice's centre, so finding the notice or one of
    // its descendants there shows it is drawn above the dialog.
    QWidget* top = nav->childAt(notice->geometry().center());
    EXPECT_TRUE(top == notice || notice->isAncestorOf(top));

    window->resize(500, 400);
    // Delivers the resize so the notice can be placed again before the checks.
    QCoreApplication::processEvents();
    // Recentred for the new width: with a 500-wide navigator x is (500 - width) / 2.
    EXPECT_EQ(notice->x(), (nav->width() - notice->width()) / 2);
    EXPECT_LT(notice->geometry().bottom(), nav->height());
}

} // namespace
