#pragma once
// What the host hands to the App library's entry point.

#include "platform/binary_messenger.h"
#include "platform/plugin_registry.h"

class QWidget;

namespace dovrin::platform {

inline constexpr int kEngineAbiVersion = 1;

struct EngineContext {
    int abiVersion = kEngineAbiVersion;
    QWidget* contentArea = nullptr;   // the main window's content; App fills it
    PluginRegistry* registry = nullptr;
    BinaryMessenger* messenger = nullptr;
};

// Exported by the App library with C linkage; returns 0 when the app started.
using AppEntryPoint = int (*)(EngineContext* engine);
inline constexpr const char* kAppEntrySymbol = "dovrin_app_main";

} // namespace dovrin::platform
