#include "host/app_delegate.h"
#include "host/app_loader.h"
#include "host/main_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dovrin"));
    QApplication::setOrganizationDomain(QStringLiteral("quarnel.com"));
    QApplication::setApplicationVersion(QStringLiteral(DOVRIN_VERSION));

    // Everything here ends in the reverse order: the window first, its App widgets before
    // the plug-ins they use (see MainWindow), the engine the App was handed after both, and
    // the application object last, whose end waits for the App's last work on disk.
    dovrin::host::AppDelegate delegate;
    dovrin::platform::EngineContext engine;
    dovrin::host::MainWindow window;
    window.awakeFromNib();

    engine.contentArea = window.contentArea();
    engine.registry = window.registry();
    engine.messenger = window.messenger();

    const auto loaded = dovrin::host::loadAndStartApp(dovrin::host::defaultAppLibraryPath(), &engine);
    if (!loaded.ok) {
        std::fprintf(stderr, "Dovrin: %s\n", qPrintable(loaded.error));
        return loaded.exitCode;
    }

    delegate.applicationDidFinishLaunching();
    window.show();
    return app.exec();
}
