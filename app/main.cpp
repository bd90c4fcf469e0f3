#include "framework/app_engine.h"
#include "my_app.h"

#include <QPointer>
#include <QWidget>

#if defined(_WIN32)
#define DOVRIN_EXPORT __declspec(dllexport)
#else
#define DOVRIN_EXPORT __attribute__((visibility("default")))
#endif

// The app module's entry point. Installing the engine binds the platform services
// (preferences, folders) so they work before the first frame; appMain then restores
// what must be known at start and builds MyApp.
extern "C" DOVRIN_EXPORT int dovrin_app_main(dovrin::platform::EngineContext* engine)
{
    if (!engine || engine->abiVersion != dovrin::platform::kEngineAbiVersion || !engine->contentArea)
        return 10;
    dovrin::AppEngine::install(*engine);
    dovrin::appMain(engine->contentArea);
    return 0;
}
