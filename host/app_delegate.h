#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

namespace dovrin::host {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets the application icon when the asset exists.
    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    bool applicationSupportsSecureRestorableState() const { return true; }

    // Where the icon asset is looked for: beside the bundle's executable folder.
    static QString appIconPath();
    // The icon in the file at `path`, null when there is no readable image.
    static QIcon loadAppIcon(const QString& path);
};

} // namespace dovrin::host
