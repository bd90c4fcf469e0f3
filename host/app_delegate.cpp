#include "host/app_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>

namespace dovrin::host {

QString AppDelegate::appIconPath()
{
#ifdef Q_OS_MACOS
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/AppIcon.png");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/AppIcon.png");
#endif
}

void AppDelegate::applicationDidFinishLaunching()
{
    const QString path = appIconPath();
    if (QFileInfo(path).isFile()) {
        QIcon icon(path);
        if (!icon.isNull())
            QApplication::setWindowIcon(icon);
    }
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace dovrin::host
