#pragma once

#include "platform/plugin_registry.h"

namespace dovrin::host {

// Registers the thirteen native plug-ins, always in the same order.
void RegisterGeneratedPlugins(platform::PluginRegistry* registry);

} // namespace dovrin::host
