/*
 * Finds the application icon beside the executable and loads it together with smaller scaled
 * copies. At launch, applicationDidFinishLaunching sets that icon as the window icon and makes the
 * application quit when its last window closes. A missing or unreadable file leaves the default
 * icon in place.
 */
#include "host/app_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace dovrin::host {

QString AppDelegate::appIconPath()
{
#ifdef Q_OS_MACOS
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/AppIcon.png");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/AppIcon.png");
#endif
}

QIcon AppDelegate::loadAppIcon(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {};
    const QImage image(path);
    if (image.isNull())
        return {};
    QIcon icon;
    // X11 gets no window icon from Qt for renditions above 256 pixels, so the large
    // artwork travels with smaller copies.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        // Only sizes strictly below the image's longer side are added, so nothing is scaled up; a
        // 100-pixel image gets copies at 16, 24, 32, 48 and 64, plus itself.
        if (side < std::max(image.width(), image.height()))
            icon.addPixmap(QPixmap::fromImage(
                image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

void AppDelegate::applicationDidFinishLaunching()
{
    const QIcon icon = loadAppIcon(appIconPath());
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace dovrin::host
