/*
 * Tests the share sheet plug-in made by createShareSheet. For an existing file, shareFiles
 * immediately shows a popup offering Open, Show in Folder and Copy; for a missing file or an empty
 * list, it shows nothing. The fixture writes a small file into a temporary folder for each test,
 * finds the popup among the top-level widgets, and clicks its entries by their geometry. A
 * DesktopUrlRecorder collects the URLs handed to the desktop, so Open and Show in Folder can be
 * checked. TearDown closes any leftover menus and flushes deferred deletes, so that no popup
 * carries over into the next test.
 */
#include "host/plugins/native_plugins.h"
#include "support/desktop_url_recorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrin;

namespace {

class ShareSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("IMG-20240101-WA0001.jpg"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        sheet = host::plugins::createShareSheet();
    }
    void TearDown() override
    {
        // Closes any menu a test left open, then runs pending deferred deletions so the closed
        // popups are freed before the next test looks for a shown menu.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QMenu* shownMenu()
    {
        // Returns the first visible top-level menu, or null when none is shown.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                return m;
        return nullptr;
    }

    static QStringList entries(QMenu* menu)
    {
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }

    // Clicks an entry as the user would, so the menu closes as it does for them.
    static void choose(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                // Clicks the centre of the entry's rectangle; the ADD_FAILURE below reports a
                // missing entry without stopping the test.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    QTemporaryDir dir;
    QString file;
    std::shared_ptr<platform::ShareSheet> sheet;
    dovrin::testing::DesktopUrlRecorder desktop;
};

} // namespace

TEST_F(ShareSheet, OffersOpenShowInFolderAndCopyWithoutWaiting)
{
    sheet->shareFiles({file});
    // Returned at once, with the popup up.
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("Open"), QStringLiteral("Show in Folder"),
                                          QStringLiteral("Copy")}));
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(ShareSheet, CopyPutsTheFileOnTheClipboardAsUrlAndPath)
{
    QGuiApplication::clipboard()->clear();
    sheet->shareFiles({file});
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    // The QPointer turns null once the menu is deleted, which lets the test see that the popup is
    // freed after a choice.
    QPointer<QMenu> guard(menu);
    choose(menu, QStringLiteral("Copy"));

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Copy puts both a file URL and the plain path on the clipboard, and hands nothing to the
    // desktop.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_EQ(data->text(), file);
    EXPECT_TRUE(desktop.opened.isEmpty());
    // The popup closes and goes away after a choice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 1000));
}

TEST_F(ShareSheet, OpenAndShowInFolderHandTheFileOrItsFolderToTheDesktop)
{
    sheet->shareFiles({file});
    ASSERT_NE(shownMenu(), nullptr);
    choose(shownMenu(), QStringLiteral("Open"));
    sheet->shareFiles({file});
    ASSERT_NE(shownMenu(), nullptr);
    choose(shownMenu(), QStringLiteral("Show in Folder"));
    // Open hands over the file's own URL and Show in Folder the URL of its containing folder,
    // recorded in the order they were chosen.
    EXPECT_EQ(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.path())}));
}

TEST_F(ShareSheet, AMissingFileShowsNothing)
{
    sheet->shareFiles({dir.filePath(QStringLiteral("gone.jpg"))});
    // An empty list shows no menu either.
    sheet->shareFiles({});
    EXPECT_EQ(shownMenu(), nullptr);
}
