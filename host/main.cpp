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

    dovrin::host::AppDelegate delegate;
    dovrin::host::MainWindow window;
    window.awakeFromNib();

    dovrin::platform::EngineContext engine;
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
