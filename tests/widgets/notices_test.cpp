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

using namespace dovrin;
using dovrin::testing::NavigatorWindowTest;

namespace {

class NoticesTest : public NavigatorWindowTest {
protected:
    void SetUp() override
    {
        buildWindow(QSize(800, 600));
        page = new QLabel("page");
        nav->push(page, RouteTransition::none());
        ASSERT_TRUE(showWindow());
    }
    QLabel* page = nullptr;
};

TEST_F(NoticesTest, ANewNoticeReplacesTheCurrentOneAndHideCurrentClearsIt)
{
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
    EXPECT_EQ(shown->x(), (nav->width() - shown->width()) / 2) << "centred at the bottom";
    EXPECT_LT(shown->geometry().bottom(), nav->height());
    EXPECT_GT(shown->geometry().top(), nav->height() / 2);
    int live = 0;
    for (QObject* c : nav->children())
        if (auto* w = qobject_cast<QWidget*>(c); w && w->isVisible() && w->property("_dovrinNoticeHost").toBool())
            ++live;
    EXPECT_EQ(live, 1) << "one notice at a time";

    Notices::hideCurrent(page);
    EXPECT_EQ(Notices::currentText(page), "");
    EXPECT_EQ(Notices::current(page), nullptr);
}

TEST_F(NoticesTest, ANoticeExpiresAfterItsDuration)
{
    // Long enough that a loaded machine still sees it after a short wait.
    Notices::show(page, QStringLiteral("Imported \"Ann & Bob\""), 600);
    EXPECT_EQ(Notices::currentText(page), "Imported \"Ann & Bob\"");
    QTest::qWait(20);
    EXPECT_EQ(Notices::currentText(page), "Imported \"Ann & Bob\"");
    ASSERT_EVENTUALLY(Notices::currentText(page).isEmpty(), 4000);

    // The timer of a replaced notice does not cut its successor short.
    Notices::show(page, QStringLiteral("first"), 60);
    Notices::show(page, QStringLiteral("second"), 100000);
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
    QObject::connect(stop, &QPushButton::clicked, page, [this] { Notices::hideCurrent(page); });

    NoticeOptions o;
    o.content = content;
    o.durationMs = 600000;
    Notices::show(page, o);
    EXPECT_EQ(Notices::currentText(page), "Playing audio... STOP");

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(Notices::currentText(page), "");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NoticesTest, NoticesFloatAboveDialogsAndStayOnResize)
{
    Notices::show(page, QStringLiteral("Saved image to /tmp/x.png"));
    nav->pushDialog(new QLabel("viewer"));
    QWidget* notice = Notices::current(page);
    ASSERT_NE(notice, nullptr);
    QWidget* top = nav->childAt(notice->geometry().center());
    EXPECT_TRUE(top == notice || notice->isAncestorOf(top));

    window->resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(notice->x(), (nav->width() - notice->width()) / 2);
    EXPECT_LT(notice->geometry().bottom(), nav->height());
}

} // namespace
