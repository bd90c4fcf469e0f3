// The version line both about screens read from the package plug-in.
#include "services/package_version.h"
#include "support/fake_plugins.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace dovrin;
using dovrin::testing::TestEngine;

namespace {

// A PackageInfo plug-in whose info() always throws, to show that packageVersionText returns
// nullopt instead of passing the exception on.
class FailingPackageInfo final : public platform::PackageInfo {
public:
    platform::PackageInfoData info() const override { throw std::runtime_error("no package"); }
};

TEST(PackageVersionText, NamesVersionAndBuildOrNothingForTheScreensStandIn)
{
    TestEngine engine;
    engine.packageInfo->data.version = QStringLiteral("1.2.0");
    engine.packageInfo->data.buildNumber = QStringLiteral("7");
    // With both fields set the text reads "Version <version> (<build>)", here Version 1.2.0 (7).
    EXPECT_EQ(packageVersionText(), QStringLiteral("Version 1.2.0 (7)"));

    engine.packageInfo->data.version.clear();
    EXPECT_EQ(packageVersionText(), std::nullopt) << "without a version";

    // Registering over the fake replaces the engine's PackageInfo, so the next call reaches the
    // throwing plug-in.
    engine.registry.registerPlugin<platform::PackageInfo>(std::make_shared<FailingPackageInfo>());
    EXPECT_EQ(packageVersionText(), std::nullopt) << "a plug-in that fails";

    engine.registry.unregisterPlugin<platform::PackageInfo>();
    EXPECT_EQ(packageVersionText(), std::nullopt) << "without the plug-in";
}

} // namespace
