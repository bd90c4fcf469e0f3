// The ad hooks do only their underlying job: share one file, run the action at once.

#include "utils/ad_helper.h"

#include "support/fake_plugins.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace dovrin;
using namespace dovrin::testing;

TEST(AdHelperTest, SharesExactlyTheOneFileAndReturnsAtOnce)
{
    TestEngine engine;
    const QString path = engine.documents() + QStringLiteral("/chats/1/IMG-0001.jpg");
    AdHelper::showDownloadAdAndShare(path);
    ASSERT_EQ(engine.shareSheet->shared.size(), 1u);
    EXPECT_EQ(engine.shareSheet->shared[0], QStringList{path});
}

TEST(AdHelperTest, SharingWithoutAShareSheetIsSilent)
{
    TestEngine engine;
    engine.registry.unregisterPlugin<platform::ShareSheet>();
    AdHelper::showDownloadAdAndShare(QStringLiteral("/tmp/x.jpg"));
    EXPECT_TRUE(engine.shareSheet->shared.empty());
}

TEST(AdHelperTest, InterstitialRunsTheActionOnceBeforeReturning)
{
    int runs = 0;
    bool returned = false;
    bool ranBeforeReturn = false;
    AdHelper::showInterstitialThen([&] {
        ++runs;
        ranBeforeReturn = !returned;
    });
    returned = true;
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranBeforeReturn);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "nothing may run it again later";
}
