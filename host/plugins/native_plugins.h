/*
 * Each factory returns a new instance behind a shared pointer to the platform interface. The
 * caller holds the plug-in without knowing its concrete class, which stays inside the source file
 * that defines it. The factories keep no state, and each call makes a separate object.
 */
#pragma once
// Factories of the host's real plug-ins, each a thin adapter over Qt or a library.

#include "platform/plugins.h"

#include <memory>

namespace dovrin::host::plugins {

std::shared_ptr<platform::AudioPlayer> createAudioPlayer();
std::shared_ptr<platform::FileDialogs> createFileDialogs();
std::shared_ptr<platform::IdentityAuthPlugin> createIdentityAuthPlugin();
std::shared_ptr<platform::IdentityCorePlugin> createIdentityCorePlugin();
std::shared_ptr<platform::ZipExtractor> createZipExtractor();
std::shared_ptr<platform::PackageInfo> createPackageInfo();
std::shared_ptr<platform::PathProvider> createPathProvider();
std::shared_ptr<platform::ShareSheet> createShareSheet();
std::shared_ptr<platform::Preferences> createPreferences();
std::shared_ptr<platform::UrlLauncher> createUrlLauncher();
std::shared_ptr<platform::VideoPlayer> createVideoPlayer();
std::shared_ptr<platform::Wakelock> createWakelock();
std::shared_ptr<platform::WebView> createWebView();

} // namespace dovrin::host::plugins
