#pragma once
// The engine objects the host handed to the App library, reachable from every screen.
// Tests install an engine of their own with fake plug-ins.

#include "platform/binary_messenger.h"
#include "platform/engine.h"
#include "platform/plugin_registry.h"
#include "platform/plugins.h"

class QWidget;

namespace dovrin {

class AppEngine {
public:
    static void install(const platform::EngineContext& engine);
    static void reset();

    static platform::PluginRegistry* registry();
    static platform::BinaryMessenger* messenger();
    static QWidget* contentArea();

    // The registered plug-in of that kind, or null when the host has none.
    template <typename Interface>
    static Interface* plugin()
    {
        auto* r = registry();
        return r ? r->get<Interface>() : nullptr;
    }
};

} // namespace dovrin
