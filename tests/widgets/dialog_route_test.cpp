#include "framework/navigator.h"
#include "support/host_window.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"
#include "framework/route_observer.h"
#include "framework/still_shown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace dovrin;
using dovrin::testing::deliverEvents;
using dovrin::testing::NavigatorWindowTest;

namespace {

// A card with a line edit and an OK button that answers "ok".
class Card : public QWidget {
public:
    explicit Card(QSize hint = QSize(300, 200)) : hint_(hint)
    {
        auto* layout = new QVBoxLayout(this);
        title = new QLabel("Card title", this);
        edit = new QLineEdit(this);
        ok = new QPushButton("OK", this);
        layout->addWidget(title);
        layout->addWidget(edit);
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, [this] { Navigator::of(this)->pop(QStringLiteral("ok")); });
    }
    QSize sizeHint() const override { return hint_; }
    QLabel* title;
    QLineEdit* edit;
    QPushButton* ok;

private:
    QSize hint_;
};

class DialogRouteTest : public NavigatorWindowTest {
protected:
    void SetUp() override
    {
        buildWindow(QSize(900, 700));
        home = new QLabel("home");
        home->setAutoFillBackground(true);
        QPalette pal = home->palette();
        pal.setColor(QPalette::Window, Qt::white);
        home->setPalette(pal);
        nav->push(std::unique_ptr<QWidget>(home), RouteTransition::none());
        ASSERT_TRUE(showWindow());
    }

    Route* open(Card** card, DialogOptions o = {})
    {
        *card = new Card;
        Route* r = nav->pushDialog(std::unique_ptr<QWidget>(*card), o);
        deliverEvents();
        return r;
    }

    QLabel* home = nullptr;
};

struct DismissCase {
    const char* name;
    bool dismissible;
    enum { ClickOutside, ClickOnCard, ClickOnCardLabel, Escape, EscapeInField } action;
    bool closes;
};

// Case names, not bytes, in the test listings.
void PrintTo(const DismissCase& c, std::ostream* os) { *os << c.name; }

class DialogDismissTest : public DialogRouteTest, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(DialogDismissTest, FollowsTheBarrierRules)
{
    const DismissCase& c = GetParam();
    DialogOptions o;
    o.barrierDismissible = c.dismissible;
    Card* card;
    QPointer<Route> r = open(&card, o);  // a closed route is deleted
    QWidget* layer = r->widget();
    ASSERT_TRUE(layer->isVisible());

    switch (c.action) {
    case DismissCase::ClickOutside:
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        break;
    case DismissCase::ClickOnCard:
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 3, card->height() - 3));
        break;
    case DismissCase::ClickOnCardLabel:
        // A label ignores the press, which then bubbles up to the layer.
        QTest::mouseClick(card->title, Qt::LeftButton, {}, QPoint(2, 2));
        break;
    case DismissCase::Escape:
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : layer, Qt::Key_Escape);
        break;
    case DismissCase::EscapeInField:
        card->edit->setFocus();
        QTest::keyClick(card->edit, Qt::Key_Escape);
        break;
    }
    EXPECT_EQ(!r || !r->isActive(), c.closes);
    EXPECT_EQ(nav->depth(), c.closes ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DialogDismissTest,
    ::testing::Values(DismissCase{"ClickOutsideDismissible", true, DismissCase::ClickOutside, true},
                      DismissCase{"ClickOutsideNotDismissible", false, DismissCase::ClickOutside, false},
                      DismissCase{"ClickOnCard", true, DismissCase::ClickOnCard, false},
                      DismissCase{"ClickOnCardLabel", true, DismissCase::ClickOnCardLabel, false},
                      DismissCase{"EscapeDismissible", true, DismissCase::Escape, true},
                      DismissCase{"EscapeNotDismissible", false, DismissCase::Escape, false},
                      DismissCase{"EscapeFromAFieldInside", true, DismissCase::EscapeInField, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the keyboard focus is when the user presses Escape over a dialog.
struct EscapeFocusCase {
    const char* name;
    enum { FocusedButtonHides, FieldOfThePageBelow, Nowhere } focus;
    bool dismissible;
    bool closes;
};

// Case names, not bytes, in the test listings.
void PrintTo(const EscapeFocusCase& c, std::ostream* os) { *os << c.name; }

class EscapeWhereverTheFocusIs : public DialogRouteTest, public ::testing::WithParamInterface<EscapeFocusCase> {};

TEST_P(EscapeWhereverTheFocusIs, ReachesTheTopDialog)
{
    const EscapeFocusCase& c = GetParam();
    // The page below has a field and a shortcut of its own on Escape.
    auto* field = new QLineEdit(home);
    field->show();
    int pageEscapes = 0;
    auto* pageShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), home);
    pageShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(pageShortcut, &QShortcut::activated, [&] { ++pageEscapes; });

    DialogOptions o;
    o.barrierDismissible = c.dismissible;
    Card* card;
    QPointer<Route> r = open(&card, o);  // a closed route is deleted
    switch (c.focus) {
    case EscapeFocusCase::FocusedButtonHides:
        // A dialog at work hides its controls, the focused one too.
        card->ok->setFocus();
        ASSERT_TRUE(card->ok->hasFocus());
        card->edit->hide();
        card->ok->hide();
        break;
    case EscapeFocusCase::FieldOfThePageBelow:
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        break;
    case EscapeFocusCase::Nowhere:
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
        break;
    }

    // As the user presses it: the window hands the key to whatever has the focus.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(!r || !r->isActive(), c.closes);
    EXPECT_EQ(pageEscapes, 0) << "the page below the dialog saw the key";
}

INSTANTIATE_TEST_SUITE_P(
    Places, EscapeWhereverTheFocusIs,
    ::testing::Values(EscapeFocusCase{"FocusedButtonHides", EscapeFocusCase::FocusedButtonHides, true, true},
                      EscapeFocusCase{"FieldOfThePageBelow", EscapeFocusCase::FieldOfThePageBelow, true, true},
                      EscapeFocusCase{"Nowhere", EscapeFocusCase::Nowhere, true, true},
                      EscapeFocusCase{"BelowANotDismissibleDialog", EscapeFocusCase::FieldOfThePageBelow, false,
                                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogRouteTest, ItGetsTheFocusAndGivesItBack)
{
    auto* field = new QLineEdit(home);
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    Card* card;
    Route* r = open(&card);
    EXPECT_TRUE(r->widget()->isAncestorOf(QApplication::focusWidget())) << "the focus is in the dialog";
    nav->maybePop();
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(DialogRouteTest, StackedDialogsCloseOneAtATime)
{
    Card* lower;
    Route* library = open(&lower);
    Card* upper;
    Route* viewer = open(&upper);
    EXPECT_TRUE(lower->isVisible()) << "a dialog does not hide what lies below it";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->isActive());
    EXPECT_TRUE(library->isActive());
    EXPECT_TRUE(library->isCurrent());

    deliverEvents();
    QTest::mouseClick(library->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(library->isActive());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(DialogRouteTest, AVetoKeepsTheDialogOpenAgainstBarrierAndEscape)
{
    Card* card;
    Route* r = open(&card);
    bool running = true;
    r->setCanPop([&] { return !running; });
    QTest::mouseClick(r->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(r->isActive());
    running = false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(r->isActive());
}

TEST_F(DialogRouteTest, ShowDialogReturnsTheAnswerOrNothingWhenDismissed)
{
    // Awaited: the OK button answers.
    auto* card = new Card;
    QVariant answer;
    bool done = false;
    auto t = [](QWidget* ctx, Card* c, QVariant* out, bool* flag) -> QCoro::Task<> {
        *out = co_await showDialog(ctx, c, DialogOptions{});
        *flag = true;
    }(home, card, &answer, &done);
    deliverEvents();
    ASSERT_FALSE(done);
    QTest::mouseClick(card->ok, Qt::LeftButton);
    deliverEvents();
    ASSERT_TRUE(done);
    EXPECT_EQ(answer.toString(), "ok");

    // Callback form: a barrier click answers nothing.
    QVariant closedWith = QStringLiteral("untouched");
    int calls = 0;
    Route* r = showDialog(home, new Card, DialogOptions{}, [&](const QVariant& v) {
        closedWith = v;
        ++calls;
    });
    ASSERT_NE(r, nullptr);
    deliverEvents();
    QTest::mouseClick(r->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    deliverEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(closedWith.isValid());

    // Without a navigator the content is dropped and the task ends at once.
    QWidget lonely;
    QPointer<Card> orphan = new Card;
    bool ended = false;
    auto t2 = [](QWidget* ctx, Card* c, bool* flag) -> QCoro::Task<> {
        co_await showDialog(ctx, c, DialogOptions{});
        *flag = true;
    }(&lonely, orphan.data(), &ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(orphan.isNull());
}

TEST_F(DialogRouteTest, ContentIsCentredWithinInsetsAndLimits)
{
    struct Case {
        QSize hint, maxSize;
        QMargins insets;
        QRect expected;
    };
    const std::vector<Case> cases = {
        // Preferred size, centred.
        {{300, 200}, {0, 0}, {24, 24, 24, 24}, QRect(300, 250, 300, 200)},
        // A width limit gives that width; the height follows the hint.
        {{300, 200}, {480, 0}, {24, 24, 24, 24}, QRect(210, 250, 480, 200)},
        // Limits larger than the room left by the insets shrink to it.
        {{2000, 2000}, {940, 700}, {48, 44, 48, 36}, QRect(48, 44, 804, 620)},
        // Asymmetric insets centre in what is left.
        {{100, 100}, {0, 0}, {100, 0, 0, 0}, QRect(450, 300, 100, 100)},
    };
    for (const auto& c : cases) {
        DialogOptions o;
        o.maxSize = c.maxSize;
        o.insets = c.insets;
        auto* card = new Card(c.hint);
        Route* r = nav->pushDialog(std::unique_ptr<QWidget>(card), o);
        deliverEvents();
        EXPECT_EQ(card->geometry(), c.expected) << c.hint.width() << "x" << c.hint.height();
        nav->pop();
        (void)r;
    }

    DialogOptions fill;
    fill.placement = DialogPlacement::Fill;
    fill.insets = QMargins();
    auto* page = new Card;
    nav->pushDialog(std::unique_ptr<QWidget>(page), fill);
    EXPECT_EQ(page->geometry(), nav->rect());
}

TEST_F(DialogRouteTest, TheBarrierIsTintedLabelledAndBlursWhatLiesBehind)
{
    // A sharp black/white edge under the barrier.
    auto* stripe = new QWidget(home);
    stripe->setAutoFillBackground(true);
    QPalette pal = stripe->palette();
    pal.setColor(QPalette::Window, Qt::black);
    stripe->setPalette(pal);
    stripe->setGeometry(0, 0, 450, 700);
    stripe->show();

    DialogOptions o;
    o.barrierColor = withOpacity(Qt::black, 0.38);
    o.barrierLabel = "Account Details";
    o.blurSigma = 10;
    o.maxSize = QSize(100, 100);
    auto* card = new Card(QSize(100, 100));
    Route* r = nav->pushDialog(std::unique_ptr<QWidget>(card), o);
    deliverEvents();
    EXPECT_EQ(r->widget()->accessibleName(), "Account Details");

    const QImage shot = window->grab().toImage();
    // Far from the edge: white under 38 % black.
    const QColor far = shot.pixelColor(850, 20);
    EXPECT_NEAR(far.red(), int(255 * 0.62), 3);
    // Right at the edge the blur mixes both sides: about half way, tinted.
    const QColor edge = shot.pixelColor(450, 20);
    EXPECT_NEAR(edge.red(), int(255 * 0.62 * 0.5), 12);
    // Without blur the edge would stay sharp.
    const QColor nearLeft = shot.pixelColor(440, 20);
    EXPECT_GT(nearLeft.red(), 10);
}

// Over a flat page the blurred barrier is flat up to the window's edges, at sizes that
// the blur's reduced resolution does not divide and at those it does.
TEST_F(DialogRouteTest, TheBlurredBarrierKeepsItsToneUpToTheWindowsEdges)
{
    QPalette pal = home->palette();
    pal.setColor(QPalette::Window, QColor(0xF3, 0xF4, 0xF6));
    home->setPalette(pal);
    DialogOptions o;
    o.barrierColor = QColor(0, 0, 0, 97);
    o.maxSize = QSize(100, 100);
    for (const double sigma : {10.0, 12.0, 15.0}) {
        o.blurSigma = sigma;
        nav->pushDialog(std::make_unique<Card>(QSize(100, 100)), o);
        for (const QSize size : {QSize(1180, 760), QSize(1181, 799), QSize(900, 700)}) {
            SCOPED_TRACE(QStringLiteral("sigma %1 at %2 x %3").arg(sigma).arg(size.width()).arg(size.height()).toStdString());
            window->resize(size);
            deliverEvents();
            ASSERT_EQ(window->size(), size);
            // What the window shows, as last painted.
            const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
            const QRgb tone = shot.pixel(40, 40);
            int worst = 0;
            auto look = [&](int x, int y) {
                const QRgb c = shot.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(c) - qRed(tone)), std::abs(qGreen(c) - qGreen(tone)),
                                  std::abs(qBlue(c) - qBlue(tone))});
            };
            for (int d = 0; d < 40; ++d) {
                look(size.width() - 1 - d, 40);                       // along the right edge
                look(size.width() - 1 - d, size.height() - 1 - d);    // into the corner
                look(40, size.height() - 1 - d);                      // along the bottom edge
            }
            EXPECT_LE(worst, 1) << "no band darker or lighter than the barrier elsewhere";
        }
        nav->pop();
        deliverEvents();
    }
}

TEST_F(DialogRouteTest, FadeAndScaleAnimatesASnapshotThenShowsTheLiveDialog)
{
    Navigator::setAnimationsEnabled(true);
    DialogOptions o;
    o.transition = RouteTransition::fadeScale(180);
    auto* card = new Card;
    Route* r = nav->pushDialog(std::unique_ptr<QWidget>(card), o);
    EXPECT_TRUE(nav->isAnimating());
    EXPECT_FALSE(r->widget()->isVisible());
    EXPECT_TRUE(home->isVisible());
    ASSERT_EVENTUALLY(!nav->isAnimating(), 2000);
    EXPECT_TRUE(r->widget()->isVisible());
    EXPECT_TRUE(home->isVisible()) << "a dialog never hides the page below";

    // Popping while it closes: the route is gone at once, its widget after the fade.
    QPointer<QWidget> layer = r->widget();
    StillShown shown(card);
    nav->pop();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(layer->isVisible());
    ASSERT_EVENTUALLY(layer.isNull(), 2000);
}

// Counts its paints, those of grabs and renders too.
template <typename Base>
class Painted : public Base {
public:
    using Base::Base;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        Base::paintEvent(e);
    }
};

// Building a dialog, taking its blurred backdrop and its first paint each hold the loop:
// the push only builds it, and the fade still ends on the live dialog when the route is
// finished, popped or covered before its snapshot was taken.
TEST_F(DialogRouteTest, AnEnteringDialogPaintsAfterItsPushInLaterTurns)
{
    Navigator::setAnimationsEnabled(true);
    auto* below = new Painted<QLabel>("below");
    nav->push(std::unique_ptr<QWidget>(below), RouteTransition::none());
    deliverEvents();
    enum class Then { Wait, Finish, Pop, PushOver };
    const struct {
        const char* name;
        Then then;
    } cases[] = {{"left to run", Then::Wait},
                 {"finished at once", Then::Finish},
                 {"popped at once", Then::Pop},
                 {"covered at once", Then::PushOver}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogOptions o;
        o.blurSigma = 10;
        o.transition = RouteTransition::fadeScale(120);
        auto* card = new Painted<Card>;
        const int belowBefore = below->paints;
        Route* r = nav->pushDialog(std::unique_ptr<QWidget>(card), o);
        EXPECT_EQ(card->paints, 0) << "the push paints nothing of the dialog";
        EXPECT_EQ(below->paints, belowBefore) << "nor takes what lies behind it";
        EXPECT_TRUE(nav->isAnimating());
        QPointer<QWidget> layer = r->widget();
        StillShown shown(card);
        switch (c.then) {
        case Then::Wait: break;
        case Then::Finish: nav->finishTransitions(); break;
        case Then::Pop: nav->pop(); break;
        case Then::PushOver: nav->pushDialog(std::make_unique<Card>(), o); break;
        }
        ASSERT_EVENTUALLY(!nav->isAnimating(), 2000);
        if (c.then == Then::Pop) {
            EXPECT_FALSE(shown);
            ASSERT_EVENTUALLY(layer.isNull(), 2000);
            continue;
        }
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->isVisible());
        ASSERT_EVENTUALLY(card->paints > 0, 2000);
        EXPECT_GT(below->paints, belowBefore) << "the backdrop was taken";
        while (nav->depth() > 2)
            nav->pop();
        ASSERT_EVENTUALLY(!nav->isAnimating(), 2000);
        deliverEvents();
    }
}

// A leaving dialog is taken at once, in the turn of its close: with the blurred backdrop
// it shows, not with that backdrop rendered and blurred again.
TEST_F(DialogRouteTest, ALeavingDialogIsTakenWithTheBackdropItHolds)
{
    Navigator::setAnimationsEnabled(true);
    auto* below = new Painted<QLabel>("below");
    nav->push(std::unique_ptr<QWidget>(below), RouteTransition::none());
    DialogOptions o;
    o.blurSigma = 10;
    o.transition = RouteTransition::fade(60);
    nav->pushDialog(std::make_unique<Card>(), o);
    ASSERT_EVENTUALLY(!nav->isAnimating(), 2000);
    QTest::qWait(50);
    deliverEvents();
    const int belowBefore = below->paints;
    nav->pop();
    EXPECT_TRUE(nav->isAnimating());
    EXPECT_EQ(below->paints, belowBefore) << "what lies behind was not taken again";
    ASSERT_EVENTUALLY(!nav->isAnimating(), 2000);
}

// A transition's picture is kept for the next one of its size. What the route before
// painted must not show through the clear parts of the next, coming in or going out.
TEST_F(DialogRouteTest, APictureUsedAgainShowsNothingOfTheRouteBefore)
{
    Navigator::setAnimationsEnabled(true);
    Navigator::setDurationScaleForTesting(20);
    const struct {
        const char* name;
        bool leaving;
    } cases[] = {{"coming in", false}, {"going out", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A blue page comes and goes: the picture kept is blue from edge to edge.
        auto* blue = new QWidget;
        blue->setAutoFillBackground(true);
        QPalette pal = blue->palette();
        pal.setColor(QPalette::Window, Qt::blue);
        blue->setPalette(pal);
        nav->push(std::unique_ptr<QWidget>(blue), RouteTransition::fade(10));
        ASSERT_EVENTUALLY(!nav->isAnimating(), 3000);
        nav->pop();
        ASSERT_EVENTUALLY(!nav->isAnimating(), 3000);

        DialogOptions o;
        o.barrierColor = Qt::transparent;
        o.transition = RouteTransition::fade(100);
        nav->pushDialog(std::make_unique<Card>(), o);
        if (c.leaving) {
            nav->finishTransitions();
            deliverEvents();
            nav->pop();
        }
        // The picture is taken within a few turns; the fade runs for two seconds.
        QTest::qWait(200);
        ASSERT_TRUE(nav->isAnimating());
        EXPECT_EQ(nav->grab().toImage().pixelColor(5, 5), QColor(Qt::white)) << "the page below, clear";
        nav->finishTransitions();
        while (nav->depth() > 1)
            nav->pop();
        nav->finishTransitions();
        deliverEvents();
    }
    Navigator::setDurationScaleForTesting(1);
}

TEST_F(DialogRouteTest, RemoveRouteClosesADialogBelowTheTop)
{
    Card* progress;
    Route* lower = open(&progress);
    Card* upper;
    Route* top = open(&upper);
    QVariant result = QStringLiteral("none");
    lower->completion().then([&](const QVariant& v) { result = v; });
    nav->removeRoute(lower, 7);
    deliverEvents();
    EXPECT_EQ(result.toInt(), 7);
    EXPECT_TRUE(top->isCurrent());
    EXPECT_EQ(nav->depth(), 2);
}

TEST_F(DialogRouteTest, CloseDialogOfClosesOnlyTheDialogThatStillHoldsTheWidget)
{
    // From the content: the dialog closes with the answer.
    Card* card;
    Route* r = open(&card);
    QVariant answer;
    r->completion().then([&](const QVariant& v) { answer = v; });
    EXPECT_TRUE(Navigator::closeDialogOf(card->edit, QStringLiteral("typed")));
    deliverEvents();
    EXPECT_EQ(answer.toString(), "typed");
    EXPECT_EQ(nav->depth(), 1);

    // Dismissed already: a late answer from its card leaves the page below in place.
    Card* late;
    Route* dismissed = open(&late);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(dismissed->isActive());
    EXPECT_FALSE(Navigator::closeDialogOf(late->ok, QStringLiteral("late")));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->currentRoute()->widget(), home);
    deliverEvents();

    // Covered by a newer dialog, it goes and the newer one stays on top.
    Card* lower;
    Route* below = open(&lower);
    Card* upper;
    Route* over = open(&upper);
    EXPECT_TRUE(Navigator::closeDialogOf(lower));
    EXPECT_FALSE(below->isActive());
    EXPECT_TRUE(over->isCurrent());

    // A page holding the widget is no dialog: it stays.
    EXPECT_FALSE(Navigator::closeDialogOf(home));

    // A dialog's widget that is gone closes nothing.
    QPointer<QPushButton> gone = upper->ok;
    delete upper->ok;
    EXPECT_FALSE(Navigator::closeDialogOf(gone));
    EXPECT_TRUE(over->isCurrent());
    EXPECT_EQ(nav->depth(), 2);
}

} // namespace
