#include "app_engine.h"
#include "my_app.h"

#include <QLayout>
#include <QWidget>

#if defined(_WIN32)
#define DOVRIN_EXPORT __declspec(dllexport)
#else
#define DOVRIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" DOVRIN_EXPORT int dovrin_app_main(dovrin::platform::EngineContext* engine)
{
    if (!engine || engine->abiVersion != dovrin::platform::kEngineAbiVersion || !engine->contentArea)
        return 10;
    dovrin::AppEngine::install(*engine);
    dovrin::startApp(engine->contentArea);
    return 0;
}
