#pragma once

#include "platform/engine.h"

#include <QString>

namespace dovrin::host {

struct AppLoadResult {
    bool ok = false;
    int exitCode = 0;  // non-zero when !ok
    QString error;
};

// The App library's path inside the application folder.
QString defaultAppLibraryPath();

// Loads the App library and runs its entry point. The library stays loaded for the
// life of the process.
AppLoadResult loadAndStartApp(const QString& libraryPath, platform::EngineContext* engine);

} // namespace dovrin::host
