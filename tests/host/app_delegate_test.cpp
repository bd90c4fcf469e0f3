/*
 * Checks the host's application delegate on its own. loadAppIcon must turn the icon bundled beside
 * the built executable into an icon with 512, 256 and 32 pixel renditions, and it must give a null
 * icon for a file that is not an image, a path with no file and a folder. Finishing the launch
 * must switch Qt to quitting when the last window closes, and the delegate must report secure
 * restorable state.
 */
#include "host/app_delegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace dovrin;

TEST(AppDelegate, TheBundlesIconComesWithRenditionsThatEveryDesktopTakes)
{
    // Where the executable looks for it inside the application folder.
    const QString bundled = QFileInfo(QStringLiteral(DOVRIN_TEST_HOST_EXECUTABLE)).absolutePath() +
#ifdef Q_OS_MACOS
                            QStringLiteral("/../Resources/AppIcon.png");
#else
                            QStringLiteral("/../share/AppIcon.png");
#endif
    ASSERT_TRUE(QFileInfo(bundled).isFile()) << bundled.toStdString();
    const QIcon icon = host::AppDelegate::loadAppIcon(bundled);
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(512, 512)));
    // X11 drops window icons above 256 pixels: without a smaller one the window has none.
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

TEST(AppDelegate, NoIconWithoutAReadableImage)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("AppIcon.png"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    EXPECT_TRUE(host::AppDelegate::loadAppIcon(text).isNull());
    EXPECT_TRUE(host::AppDelegate::loadAppIcon(dir.filePath(QStringLiteral("missing.png"))).isNull());
    // A folder is passed as the path; it can be found but is not a readable image, so the icon is
    // null.
    EXPECT_TRUE(host::AppDelegate::loadAppIcon(dir.path()).isNull());
}

TEST(AppDelegate, FinishingTheLaunchMakesTheLastWindowQuitTheApplication)
{
    // Set to false first, so the check below sees the delegate turn it on and not Qt's default
    // value.
    QApplication::setQuitOnLastWindowClosed(false);
    host::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(delegate.applicationSupportsSecureRestorableState());
}
