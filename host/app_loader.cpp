#include "host/app_loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace dovrin::host {

QString defaultAppLibraryPath()
{
    const QString dir = QCoreApplication::applicationDirPath();
#if defined(Q_OS_MACOS)
    return dir + QStringLiteral("/App.dylib");
#elif defined(Q_OS_WIN)
    return dir + QStringLiteral("/App.dll");
#else
    return dir + QStringLiteral("/../lib/libApp.so");
#endif
}

AppLoadResult loadAndStartApp(const QString& libraryPath, platform::EngineContext* engine)
{
    const QString shown = QFileInfo(libraryPath).absoluteFilePath();
    if (!QFileInfo(libraryPath).isFile())
        return {false, 3, QStringLiteral("The App library was not found at %1").arg(shown)};

    // Deliberately leaked: the library must outlive every object it created.
    auto* library = new QLibrary(libraryPath);
    if (!library->load()) {
        const QString reason = library->errorString();
        delete library;
        return {false, 3, QStringLiteral("The App library at %1 could not be loaded: %2").arg(shown, reason)};
    }
    auto entry = reinterpret_cast<platform::AppEntryPoint>(library->resolve(platform::kAppEntrySymbol));
    if (!entry)
        return {false, 4,
                QStringLiteral("The App library at %1 has no entry point \"%2\"")
                    .arg(shown, QString::fromLatin1(platform::kAppEntrySymbol))};
    const int rc = entry(engine);
    if (rc != 0)
        return {false, rc, QStringLiteral("The App library's entry point failed with code %1").arg(rc)};
    return {true, 0, {}};
}

} // namespace dovrin::host
