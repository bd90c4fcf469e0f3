/*
 * Checks that RegisterGeneratedPlugins fills a fresh PluginRegistry with thirteen plug-ins, keyed
 * in a fixed order, and that each kind can be fetched by its type. A second test calls it twice on
 * one registry and still expects thirteen entries, so registering a kind again does not add to the
 * order.
 */
#include "host/generated_plugin_registrant.h"

#include "platform/plugins.h"

#include <gtest/gtest.h>

using namespace dovrin;

TEST(RegisterGeneratedPlugins, RegistersTheThirteenPluginsInTheirFixedOrder)
{
    platform::PluginRegistry registry;
    host::RegisterGeneratedPlugins(&registry);

    const std::vector<std::string> expected{
        platform::AudioPlayer::pluginKey,        platform::FileDialogs::pluginKey,
        platform::IdentityAuthPlugin::pluginKey, platform::IdentityCorePlugin::pluginKey,
        platform::ZipExtractor::pluginKey,       platform::PackageInfo::pluginKey,
        platform::PathProvider::pluginKey,       platform::ShareSheet::pluginKey,
        platform::Preferences::pluginKey,        platform::UrlLauncher::pluginKey,
        platform::VideoPlayer::pluginKey,        platform::Wakelock::pluginKey,
        platform::WebView::pluginKey,
    };
    // The order is compared as a whole, so an added, removed or reordered plug-in fails here, and
    // the expected list must change with it.
    EXPECT_EQ(registry.registrationOrder(), expected);

    // Every kind the App library looks up is really there.
    EXPECT_NE(registry.get<platform::AudioPlayer>(), nullptr);
    EXPECT_NE(registry.get<platform::FileDialogs>(), nullptr);
    EXPECT_NE(registry.get<platform::IdentityAuthPlugin>(), nullptr);
    EXPECT_NE(registry.get<platform::IdentityCorePlugin>(), nullptr);
    EXPECT_NE(registry.get<platform::ZipExtractor>(), nullptr);
    EXPECT_NE(registry.get<platform::PackageInfo>(), nullptr);
    EXPECT_NE(registry.get<platform::PathProvider>(), nullptr);
    EXPECT_NE(registry.get<platform::ShareSheet>(), nullptr);
    EXPECT_NE(registry.get<platform::Preferences>(), nullptr);
    EXPECT_NE(registry.get<platform::UrlLauncher>(), nullptr);
    EXPECT_NE(registry.get<platform::VideoPlayer>(), nullptr);
    EXPECT_NE(registry.get<platform::Wakelock>(), nullptr);
    EXPECT_NE(registry.get<platform::WebView>(), nullptr);
}

TEST(RegisterGeneratedPlugins, RegisteringTwiceKeepsOneEntryPerKind)
{
    platform::PluginRegistry registry;
    host::RegisterGeneratedPlugins(&registry);
    host::RegisterGeneratedPlugins(&registry);
    // The second call leaves one entry per kind instead of appending thirteen more, so a doubled
    // registration would show up here as 26.
    EXPECT_EQ(registry.registrationOrder().size(), 13u);
}
