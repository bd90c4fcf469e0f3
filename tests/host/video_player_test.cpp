#include "host/plugins/native_plugins.h"
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <cmath>

using namespace dovrin;

namespace {

// Records what a controller reports, and whether any of it came on another thread
// than the UI thread.
struct Events {
    int ready = 0;
    int completed = 0;
    std::vector<std::int64_t> positions;
    std::vector<bool> playing;
    QStringList errors;
    int offUiThread = 0;

    void onUiThread()
    {
        if (QThread::currentThread() != qApp->thread())
            ++offUiThread;
    }
    platform::VideoController::Callbacks callbacks()
    {
        return {[this] {
                    onUiThread();
                    ++ready;
                },
                [this](std::int64_t ms) {
                    onUiThread();
                    positions.push_back(ms);
                },
                [this](bool p) {
                    onUiThread();
                    playing.push_back(p);
                },
                [this] {
                    onUiThread();
                    ++completed;
                },
                [this](const QString& e) {
                    onUiThread();
                    errors << e;
                }};
    }
};

class VideoPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("clip.avi"));
        // One second: ten frames of 64 x 48 at 10 frames per second.
        ASSERT_TRUE(dovrin::testing::writeAviFile(clip, QSize(64, 48), 10, 10));
        player = host::plugins::createVideoPlayer();
    }

    std::unique_ptr<platform::VideoController> openReady(const QString& path)
    {
        auto controller = player->open(path);
        if (!controller)
            return nullptr;
        controller->setCallbacks(events.callbacks());
        if (!QTest::qWaitFor([&] { return events.ready > 0 || !events.errors.isEmpty(); }, 5000))
            ADD_FAILURE() << "the player never became ready";
        return controller;
    }

    QTemporaryDir dir;
    QString clip;
    std::shared_ptr<platform::VideoPlayer> player;
    Events events;
};

} // namespace

TEST_F(VideoPlayer, BecomesReadyWithTheDurationAndSizeOfTheFile)
{
    auto video = openReady(clip);
    ASSERT_TRUE(video);
    ASSERT_TRUE(events.errors.isEmpty()) << events.errors.join(", ").toStdString();
    EXPECT_EQ(events.ready, 1);
    EXPECT_TRUE(video->isReady());
    EXPECT_FALSE(video->isPlaying());
    EXPECT_NEAR(double(video->durationMs()), 1000.0, 100.0);
    EXPECT_EQ(video->videoSize(), QSize(64, 48));
    EXPECT_EQ(video->positionMs(), 0);
    ASSERT_NE(video->view(), nullptr);
}

TEST_F(VideoPlayer, PlaysToTheEndShowingFramesAndReportsTheEndOnce)
{
    auto video = openReady(clip);
    ASSERT_TRUE(video && video->isReady());
    video->view()->resize(128, 96);
    video->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed > 0; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(events.completed, 1);
    EXPECT_EQ(events.playing, (std::vector<bool>{true, false}));
    EXPECT_FALSE(video->isPlaying());
    ASSERT_FALSE(events.positions.empty());
    EXPECT_TRUE(std::is_sorted(events.positions.begin(), events.positions.end()));
    EXPECT_NEAR(double(events.positions.back()), 1000.0, 100.0);
    EXPECT_EQ(events.offUiThread, 0);

    // The view paints the last frame (dark blue in its blue channel, never plain black).
    const QImage shown = video->view()->grab().toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.blue(), 150) << centre.name().toStdString();
}

TEST_F(VideoPlayer, SeeksPausesAndPlaysAgainAfterTheEnd)
{
    auto video = openReady(clip);
    ASSERT_TRUE(video && video->isReady());
    video->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->positionMs() >= 200; }, 5000));
    video->pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !video->isPlaying(); }, 2000));
    const std::int64_t pausedAt = video->positionMs();
    QTest::qWait(300);
    EXPECT_NEAR(double(video->positionMs()), double(pausedAt), 60.0);  // paused: it does not run on
    EXPECT_EQ(events.completed, 0);

    video->seek(700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(video->positionMs() - 700) <= 100; }, 2000))
        << video->positionMs();
    video->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed == 1; }, 5000));

    // After the end: back to the start, and the next end is reported too.
    video->seek(0);
    video->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed == 2; }, 5000));
}

TEST_F(VideoPlayer, AFileThatIsNoVideoReportsAnError)
{
    const QString bogus = dir.filePath(QStringLiteral("broken.mp4"));
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();

    auto video = player->open(bogus);
    ASSERT_TRUE(video);
    video->setCallbacks(events.callbacks());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.errors.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(events.errors.size(), 1);
    EXPECT_FALSE(events.errors.front().isEmpty());
    EXPECT_EQ(events.ready, 0);
    EXPECT_FALSE(video->isReady());
}

TEST_F(VideoPlayer, OpensNothingForAMissingFile)
{
    EXPECT_EQ(player->open(dir.filePath(QStringLiteral("gone.mp4"))), nullptr);
    EXPECT_EQ(player->open(dir.path()), nullptr);
}

TEST_F(VideoPlayer, TheViewMayBeReparentedAndOutliveOrPrecedeTheController)
{
    // Reparented, then the controller goes first: the view stays with its new parent.
    {
        QWidget screen;
        auto video = openReady(clip);
        ASSERT_TRUE(video && video->isReady());
        QPointer<QWidget> view = video->view();
        view->setParent(&screen);
        video->play();
        QTest::qWait(150);
        video.reset();
        EXPECT_TRUE(view);
        screen.show();
        QTest::qWait(50);
    }
    // The parent deletes the view while the video plays; the controller goes on safely.
    events = {};
    auto video = openReady(clip);
    ASSERT_TRUE(video && video->isReady());
    {
        QWidget screen;
        video->view()->setParent(&screen);
        video->play();
        QTest::qWait(150);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed == 1; }, 5000));
    EXPECT_EQ(video->view(), nullptr);
}

namespace {

// Releasing a controller at any point of its life: nothing is reported afterwards, the
// players that follow work as before, and the plug-in goes cleanly after them.
enum class ReleaseAt { Opening, Ready, Playing };
struct ReleaseCase {
    const char* name;
    ReleaseAt at;
};
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class VideoPlayerRelease : public VideoPlayer, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(VideoPlayerRelease, ReportsNothingAfterwardsAndTheNextPlayerPlays)
{
    auto first = player->open(clip);
    ASSERT_TRUE(first);
    int reportsAfterRelease = 0;
    bool released = false;
    auto count = [&] {
        if (released)
            ++reportsAfterRelease;
    };
    first->setCallbacks({count, [&](std::int64_t) { count(); }, [&](bool) { count(); }, count,
                         [&](const QString&) { count(); }});
    if (GetParam().at != ReleaseAt::Opening) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->isReady(); }, 5000));
    }
    if (GetParam().at == ReleaseAt::Playing) {
        first->view()->resize(64, 48);
        first->play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->positionMs() > 100; }, 5000));
    }
    QPointer<QWidget> view = first->view();
    released = true;
    first.reset();
    EXPECT_FALSE(view) << "an unparented view goes with its controller";

    auto second = openReady(clip);
    ASSERT_TRUE(second && second->isReady());
    second->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.completed == 1; }, 5000));
    EXPECT_EQ(reportsAfterRelease, 0);
    EXPECT_EQ(events.offUiThread, 0);

    // The plug-in may go while a player it made is still being released.
    second.reset();
    player.reset();
}

INSTANTIATE_TEST_SUITE_P(Moments, VideoPlayerRelease,
                         ::testing::Values(ReleaseCase{"WhileOpening", ReleaseAt::Opening},
                                           ReleaseCase{"WhenReady", ReleaseAt::Ready},
                                           ReleaseCase{"WhilePlaying", ReleaseAt::Playing}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
