// The chat viewer's cross-fading body on screen: what the window shows before, during and
// after a fade, and which pages a fade paints.

#include "components/chat_viewer/viewer_widgets.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace dovrin::chat_viewer;
using FadeIn = CrossFadeStack::FadeIn;

namespace {

// A gradient under the body, copied from one picture of it as the viewer's backdrop is
// (a gradient painted afresh over part of itself differs from itself in its last bit).
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (picture_.size() != size()) {
            picture_ = QPixmap(size());
            QPainter p(&picture_);
            QLinearGradient g(0, 0, width(), height());
            g.setColorAt(0, QColor(240, 240, 245));
            g.setColorAt(1, QColor(180, 190, 230));
            p.fillRect(rect(), g);
        }
        QPainter(this).drawPixmap(event->rect(), picture_, event->rect());
    }

public:
    QPixmap picture_;
};

// A page that fills part of itself (the rest shows what lies behind) and counts its paints.
class Page : public QWidget {
public:
    Page(QColor color, QRect area) : color_(color), area_(area) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        p.fillRect(area_, color_);
        p.setPen(Qt::white);
        p.drawText(area_, Qt::AlignCenter, QStringLiteral("page"));
    }

private:
    QColor color_;
    QRect area_;
};

struct Window {
    std::unique_ptr<Backdrop> window = std::make_unique<Backdrop>();
    CrossFadeStack* stack = new CrossFadeStack(window.get());
    Page* first = new Page(QColor(200, 30, 30), QRect(10, 10, 120, 80));
    Page* second = new Page(QColor(20, 60, 200), QRect(100, 40, 180, 120));

    Window(FadeIn secondFadesIn, bool startOnSecond = false)
    {
        window->resize(320, 220);
        stack->setGeometry(10, 10, 300, 200);
        stack->addPage(first);
        stack->addPage(second, secondFadesIn);
        if (startOnSecond)
            stack->setCurrentIndex(1);
        window->show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    // What the window shows: its backing store, as last painted.
    QImage screen() const
    {
        auto* image = static_cast<QImage*>(window->backingStore()->paintDevice());
        return image->copy();
    }
};

class CrossFade : public ::testing::TestWithParam<FadeIn> {};

TEST_P(CrossFade, BlendsTheTwoPagesAndEndsShowingExactlyTheNewOne)
{
    const QImage newAlone = Window(GetParam(), true).screen();
    Window w(GetParam());
    const QImage before = w.screen();
    ASSERT_NE(before, newAlone);

    w.stack->setCurrentIndex(1);
    ASSERT_TRUE(w.stack->isFading());
    ASSERT_TRUE(dovrin::testing::waitUntil([&] { return w.screen() != before; }, 2000));
    QImage mid;
    // Half way: a pixel that changes from the first page to the second shows a mix.
    const QPoint both(10 + 110, 10 + 60);  // on both pages' areas
    dovrin::testing::waitUntil([&] {
        mid = w.screen();
        const QColor c = mid.pixelColor(both);
        return c != before.pixelColor(both) && c != newAlone.pixelColor(both);
    }, 2000);
    const QColor from = before.pixelColor(both), to = newAlone.pixelColor(both), now = mid.pixelColor(both);
    auto between = [](int a, int b, int x) { return x >= std::min(a, b) - 1 && x <= std::max(a, b) + 1; };
    EXPECT_TRUE(between(from.red(), to.red(), now.red()) && between(from.green(), to.green(), now.green())
                && between(from.blue(), to.blue(), now.blue()))
        << now.name().toStdString() << " between " << from.name().toStdString() << " and " << to.name().toStdString();
    EXPECT_NE(now, from);
    EXPECT_NE(now, to);

    ASSERT_EVENTUALLY(!w.stack->isFading(), 3000);
    Window::settle();
    EXPECT_EQ(w.screen(), newAlone) << "the fade leaves nothing of itself on screen";
    EXPECT_TRUE(w.second->isVisible());
    EXPECT_FALSE(w.first->isVisible());
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfFadingIn, CrossFade, ::testing::Values(FadeIn::Live, FadeIn::FromPicture),
                         [](const auto& info) { return info.param == FadeIn::Live ? "Live" : "FromPicture"; });

TEST(CrossFadeBehind, WhatLiesBehindStaysAsItIsAndABarePageFadesOnlyWhereItsChildrenPaint)
{
    // A bare page (the loading view: a container whose children paint) is taken only where
    // they stand, and what lies behind may come from its owner's picture instead of one of
    // the fade's own. Neither may show on screen.
    struct Case {
        FadeIn fadeIn;
        bool ownersPicture;
    };
    for (const Case c : {Case{FadeIn::Live, false}, Case{FadeIn::Live, true}, Case{FadeIn::FromPicture, false},
                         Case{FadeIn::FromPicture, true}}) {
        SCOPED_TRACE(::testing::Message() << (c.fadeIn == FadeIn::Live ? "live" : "from picture")
                                          << (c.ownersPicture ? ", the owner's picture" : ""));
        auto makeWindow = [&](bool startOnSecond) {
            auto w = std::make_unique<Window>(c.fadeIn);
            auto* bare = new QWidget;
            auto* mark = new QWidget(bare);
            mark->setAutoFillBackground(true);
            QPalette palette = mark->palette();
            palette.setColor(QPalette::Window, QColor(250, 250, 250));
            mark->setPalette(palette);
            mark->setGeometry(150, 100, 60, 30);  // over where the new page paints
            w->stack->addPage(bare, FadeIn::Live, CrossFadeStack::Paints::ChildrenOnly);
            if (c.ownersPicture) {
                Backdrop* backdrop = w->window.get();
                CrossFadeStack* stack = w->stack;
                stack->setBehind([backdrop, stack](QPainter& p, const QRect& dirty) {
                    p.drawPixmap(dirty, backdrop->picture_, dirty.translated(stack->pos()));
                });
            }
            w->stack->setCurrentIndex(startOnSecond ? 1 : 2);
            w->stack->finishFade();
            Window::settle();
            return w;
        };
        const QImage newAlone = makeWindow(true)->screen();
        auto w = makeWindow(false);
        const QImage before = w->screen();
        const QPoint onMark(10 + 170, 10 + 115), onNeither(10 + 250, 10 + 180);
        ASSERT_NE(before.pixelColor(onMark), newAlone.pixelColor(onMark));
        ASSERT_EQ(before.pixelColor(onNeither), newAlone.pixelColor(onNeither));

        w->stack->setCurrentIndex(1);
        ASSERT_TRUE(w->stack->isFading());
        bool sawMix = false;
        int frames = 0;
        while (w->stack->isFading()) {
            QTest::qWait(15);
            const QImage now = w->screen();
            ++frames;
            // Each channel between the two ends, up to the last bit's rounding.
            auto between = [](QColor a, QColor b, QColor x) {
                auto in = [](int p, int q, int v) { return v >= std::min(p, q) - 1 && v <= std::max(p, q) + 1; };
                return in(a.red(), b.red(), x.red()) && in(a.green(), b.green(), x.green())
                       && in(a.blue(), b.blue(), x.blue());
            };
            // What lies behind stays, blended over itself. (A page fading in from its
            // picture shows that picture's own background there.)
            const QColor still = before.pixelColor(onNeither), seen = now.pixelColor(onNeither);
            if (c.fadeIn == FadeIn::Live) {
                ASSERT_TRUE(between(still, still, seen))
                    << seen.name().toStdString() << " for " << still.name().toStdString() << " at frame " << frames;
            }
            const QColor from = before.pixelColor(onMark), to = newAlone.pixelColor(onMark), mix = now.pixelColor(onMark);
            EXPECT_TRUE(between(from, to, mix)) << mix.name().toStdString() << " at frame " << frames;
            sawMix = sawMix || (mix != from && mix != to);
        }
        EXPECT_TRUE(sawMix) << "the old page's mark fades out";
        Window::settle();
        EXPECT_EQ(w->screen(), newAlone);
    }
}

TEST(CrossFadePaints, ANewPageFadingInFromItsPictureIsPaintedOnceForTheFadeAndOnceAfterIt)
{
    Window costly(FadeIn::FromPicture);
    Window live(FadeIn::Live);
    const int firstPaints = costly.first->paints;
    costly.stack->setCurrentIndex(1);
    live.stack->setCurrentIndex(1);
    ASSERT_EVENTUALLY(!costly.stack->isFading() && !live.stack->isFading(), 3000);
    Window::settle();
    EXPECT_LE(costly.second->paints, 2) << "its picture and its first paint of its own";
    EXPECT_GT(live.second->paints, 4) << "a live page paints on every frame of the fade";
    EXPECT_EQ(costly.first->paints, firstPaints) << "the old page is taken as the window shows it, not painted again";
}

TEST(CrossFadePaints, InputToAPageFadingInFromItsPictureEndsTheFade)
{
    for (int kind = 0; kind < 2; ++kind) {
        Window w(FadeIn::FromPicture);
        w.stack->setCurrentIndex(1);
        QTest::qWait(60);
        ASSERT_TRUE(w.stack->isFading());
        const QPointF at(150, 100);
        if (kind == 0) {
            QWheelEvent wheel(at, w.second->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(w.second, &wheel);
        } else {
            QTest::mousePress(w.second, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        }
        EXPECT_FALSE(w.stack->isFading()) << (kind == 0 ? "wheel" : "press");
        Window::settle();
        EXPECT_EQ(w.screen(), Window(FadeIn::FromPicture, true).screen());
    }
}

} // namespace
