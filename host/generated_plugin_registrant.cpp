/*
 * Creates each native plug-in through its factory and registers it in the given registry under its
 * platform interface type, one call per plug-in in a fixed order.
 */
#include "host/generated_plugin_registrant.h"

#include "host/plugins/native_plugins.h"

namespace dovrin::host {

// The registry pointer is dereferenced without a check for each of the thirteen registrations, so
// it must not be null.
void RegisterGeneratedPlugins(platform::PluginRegistry* registry)
{
    registry->registerPlugin<platform::AudioPlayer>(plugins::createAudioPlayer());
    registry->registerPlugin<platform::FileDialogs>(plugins::createFileDialogs());
    registry->registerPlugin<platform::IdentityAuthPlugin>(plugins::createIdentityAuthPlugin());
    registry->registerPlugin<platform::IdentityCorePlugin>(plugins::createIdentityCorePlugin());
    // Registered under the ZipExtractor interface; the benchmark builds its own extractor from the
    // same factory rather than taking this one.
    registry->registerPlugin<platform::ZipExtractor>(plugins::createZipExtractor());
    registry->registerPlugin<platform::PackageInfo>(plugins::createPackageInfo());
    registry->registerPlugin<platform::PathProvider>(plugins::createPathProvider());
    registry->registerPlugin<platform::ShareSheet>(plugins::createShareSheet());
    registry->registerPlugin<platform::Preferences>(plugins::createPreferences());
    registry->registerPlugin<platform::UrlLauncher>(plugins::createUrlLauncher());
    registry->registerPlugin<platform::VideoPlayer>(plugins::createVideoPlayer());
    registry->registerPlugin<platform::Wakelock>(plugins::createWakelock());
    registry->registerPlugin<platform::WebView>(plugins::createWebView());
}

} // namespace dovrin::host
