/*
 * One process-wide engine context. The install() call copies it in, reset() puts back a
 * value-initialised one, and every accessor reads from that copy.
 */
#include "framework/app_engine.h"

namespace dovrin {
namespace {
platform::EngineContext g_engine;
}

void AppEngine::install(const platform::EngineContext& engine) { g_engine = engine; }
void AppEngine::reset() { g_engine = {}; }
platform::PluginRegistry* AppEngine::registry() { return g_engine.registry; }
platform::BinaryMessenger* AppEngine::messenger() { return g_engine.messenger; }
QWidget* AppEngine::contentArea() { return g_engine.contentArea; }

} // namespace dovrin
