// What the sign-in page leaves in the window's pixels: the page's own backdrop around the
// card after every resize, mode change and sign-out, and a card wide enough for its texts
// at every window size the host allows.

#include "widgets/home_test_support.h"

#include "screens/sign_in/macos_landing_screen.h"
#include "services/auth_service.h"
#include "support/coro_wait.h"
#include "support/host_window.h"

#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

const QString kGuestKey = QString::fromLatin1(AuthService::guestModeKey);

// The window's pixels as they were last painted (its backing store), not a fresh rendering:
// only these show what the user sees after a partial repaint. A layout change takes a few
// turns of the loop to settle; the pixels are read once `settled` has kept its geometry
// for several turns.
QImage paintedPixels(QWidget* window, const QWidget* settled)
{
    QRect last = settled->geometry();
    for (int turn = 0, still = 0; turn < 50 && still < 3; ++turn) {
        deliverEvents();
        still = settled->geometry() == last ? still + 1 : 0;
        last = settled->geometry();
    }
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

int channelDelta(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class LandingPixelsTest : public SignedOutHomeFixture {
protected:
    void openLanding(QSize size)
    {
        nav = makeNavigatorWindow(window, size);
        nav->push(std::make_unique<MacOSLandingScreen>(), RouteTransition::none());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void resizeTo(QSize size)
    {
        window->resize(size);
        deliverEvents();
        ASSERT_EQ(window->size(), size);
    }

    MacOSLandingScreen* landing() const
    {
        Route* top = nav->currentRoute();
        return top ? qobject_cast<MacOSLandingScreen*>(top->content()) : nullptr;
    }
    QWidget* card() const { return landing()->findChild<QWidget*>(QStringLiteral("landingCard")); }
    QPushButton* button(const char* name) const { return landing()->findChild<QPushButton*>(QLatin1String(name)); }

    // Around the card only the page's backdrop shows: exactly beyond the card's shadow,
    // and within it no more than a soft, smooth darkening (no band, no line, no stale copy).
    void expectOnlyTheBackdropAroundTheCard(const char* when)
    {
        SCOPED_TRACE(when);
        MacOSLandingScreen* page = landing();
        ASSERT_NE(page, nullptr);
        const QImage shown = paintedPixels(window.get(), card());
        const QPoint pageAt = page->mapTo(window.get(), QPoint(0, 0));

        QImage backdrop(page->size(), QImage::Format_RGB32);
        {
            QPainter p(&backdrop);
            MacOSLandingScreen::paintBackdrop(p, QRectF(QPointF(0, 0), QSizeF(page->size())));
        }

        const QRect cardArea(card()->mapTo(window.get(), QPoint(0, 0)), card()->size());
        const QRect whiteBox = cardArea.marginsRemoved(QMargins(24, 24, 24, 24));
        int wrongBeyond = 0, wrongShadow = 0, jumps = 0;
        QPoint firstWrong(-1, -1);
        for (int y = pageAt.y(); y < pageAt.y() + page->height(); ++y) {
            for (int x = pageAt.x(); x < pageAt.x() + page->width(); ++x) {
                const QPoint at(x, y);
                if (whiteBox.contains(at))
                    continue;
                const QRgb px = shown.pixel(at);
                const QRgb want = backdrop.pixel(at - pageAt);
                const int delta = channelDelta(px, want);
                const bool inShadow = cardArea.contains(at);
                const bool wrong = inShadow ? (delta > 12 || qGray(px) > qGray(want) + 3) : delta > 3;
                if (wrong && firstWrong.x() < 0)
                    firstWrong = at;
                (inShadow ? wrongShadow : wrongBeyond) += wrong;
                // A soft shadow has no edges: neighbours differ by a level or two.
                if (inShadow && x + 1 < pageAt.x() + page->width() && !whiteBox.contains(QPoint(x + 1, y)) &&
                    channelDelta(px, shown.pixel(x + 1, y)) > 3)
                    ++jumps;
            }
        }
        EXPECT_EQ(wrongBeyond, 0) << "pixels beyond the card's shadow that are not the backdrop, first at ("
                                  << firstWrong.x() << ", " << firstWrong.y() << ")";
        EXPECT_EQ(wrongShadow, 0) << "pixels of the shadow that are not a soft darkening of the backdrop";
        EXPECT_EQ(jumps, 0) << "hard edges around the card";
        // And the card itself is white where no pane covers it.
        EXPECT_EQ(shown.pixel(whiteBox.right() - 30, whiteBox.bottom() - 4), qRgb(255, 255, 255));
    }

    // Every text of the card is shown whole, without scrolling sideways.
    void expectEveryTextFits(const char* when)
    {
        SCOPED_TRACE(when);
        auto* scroll = landing()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the card is wider than the window";
        const QRect view(scroll->viewport()->mapTo(window.get(), QPoint(0, 0)), scroll->viewport()->size());
        for (QLabel* label : card()->findChildren<QLabel*>()) {
            if (!isShownIn(label, card()) || label->text().isEmpty() || label->wordWrap())
                continue;
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_GE(label->contentsRect().width(), needed) << label->text().toStdString();
            const QRect at(label->mapTo(window.get(), QPoint(0, 0)), label->size());
            EXPECT_GE(at.left(), view.left()) << label->text().toStdString();
            EXPECT_LE(at.right(), view.right()) << label->text().toStdString();
        }
        for (QPushButton* b : card()->findChildren<QPushButton*>()) {
            if (!isShownIn(b, card()) || b->text().isEmpty())
                continue;
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
    }

    // The lines the brand pane's headline takes as laid out in its width, as its label
    // wraps them; 0 without the headline.
    int headlineLines() const
    {
        for (QLabel* label : card()->findChildren<QLabel*>()) {
            if (!label->text().startsWith(u"Your WhatsApp Chats,"))
                continue;
            int lines = 0;
            for (const QString& paragraph : label->text().split(QLatin1Char('\n'))) {
                QTextLayout layout(paragraph, label->font());
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(label->contentsRect().width());
                    ++lines;
                }
                layout.endLayout();
            }
            EXPECT_GT(label->font().pixelSize(), 14) << "a headline, larger than the tagline below it";
            // And the label is tall enough to show them.
            EXPECT_GE(label->contentsRect().height(), lines * label->fontMetrics().lineSpacing() - 2);
            return lines;
        }
        return 0;
    }
};

TEST_F(LandingPixelsTest, EveryResizeRepaintsTheWholePage)
{
    openLanding(QSize(1180, 760));
    expectOnlyTheBackdropAroundTheCard("at 1180 x 760");
    resizeTo(QSize(860, 640));
    expectOnlyTheBackdropAroundTheCard("shrunk to the 860 x 640 minimum");
    resizeTo(QSize(1000, 700));
    expectOnlyTheBackdropAroundTheCard("grown again");
    resizeTo(QSize(1180, 760));
    expectOnlyTheBackdropAroundTheCard("back at 1180 x 760");
}

TEST_F(LandingPixelsTest, ACardThatShrinksLeavesNoOutlineBehind)
{
    openLanding(QSize(1180, 760));
    clickOn(button("googleButton"));  // the error box grows the card
    expectOnlyTheBackdropAroundTheCard("with the error box");
    clickOn(button("modeButton"));  // sign-up: no error, no subtitle
    ASSERT_TRUE(landing()->isSignUp());
    expectOnlyTheBackdropAroundTheCard("after switching to sign-up");
    clickOn(button("modeButton"));
    expectOnlyTheBackdropAroundTheCard("after switching back to sign-in");
}

TEST_F(LandingPixelsTest, AfterASignOutNothingOfTheHomeWindowStays)
{
    engine.preferences->values[kGuestKey] = true;
    ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    openHome(1180, 760);
    ASSERT_TRUE(eventually([&] { return home->isGuest(); }));
    deliverEvents();

    // The real fade, as a user sees it.
    Navigator::setAnimationsEnabled(true);
    click(QStringLiteral("accountRow"));
    ASSERT_TRUE(eventually([&] { return landing() != nullptr && !nav->isAnimating(); }));
    expectOnlyTheBackdropAroundTheCard("after the fade from the home window");
    resizeTo(QSize(860, 640));
    expectOnlyTheBackdropAroundTheCard("after the sign-out, shrunk");
}

struct FitCase {
    const char* name;
    QSize size;
    bool signUp;
};

// Test names, not bytes, in the listings.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class CardFits : public LandingPixelsTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(CardFits, ItsTextsAtEveryAllowedWindowSize)
{
    const FitCase& c = GetParam();
    openLanding(QSize(1180, 760));
    if (c.signUp)
        clickOn(button("modeButton"));
    resizeTo(c.size);
    expectEveryTextFits(c.name);
    paintedPixels(window.get(), card());
    EXPECT_EQ(headlineLines(), 2) << "\"Your WhatsApp Chats,\" over \"Reimagined for Mac.\"";
    // The error box, with its long text, changes nothing sideways.
    clickOn(button("googleButton"));
    deliverEvents();
    expectEveryTextFits("with the error box");
    paintedPixels(window.get(), card());
    EXPECT_EQ(headlineLines(), 2) << "with the error box";
}

INSTANTIATE_TEST_SUITE_P(Sizes, CardFits,
                         ::testing::Values(FitCase{"SignInAtTheMinimum", QSize(860, 640), false},
                                           FitCase{"SignUpAtTheMinimum", QSize(860, 640), true},
                                           FitCase{"SignInAtTheDefault", QSize(1180, 760), false},
                                           FitCase{"SignUpAtTheDefault", QSize(1180, 760), true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
