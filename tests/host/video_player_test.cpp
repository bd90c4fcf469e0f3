#include "host/plugins/native_plugins.h"
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

namespace {

// Players opened in rounds and let go at the moments their back end is busiest: right
// after the file is handed over, while the pipeline links the streams it found to the
// outputs, with requests arriving meanwhile, as playback starts, and while it plays.
// Every open and release must finish: a player that waits for ever stops every player
// after it, and the plug-in's end with them. The back end's threads meet in the wrong
// order only now and then, so the players are many and open side by side.
enum class LetGo { AtOnce, WhileOpening, WithRequestsWhileOpening, AsItStartsPlaying, WhilePlaying };
struct LetGoCase {
    const char* name;
    LetGo at;
};
void PrintTo(const LetGoCase& c, std::ostream* os) { *os << c.name; }

class VideoPlayerChurn : public VideoPlayer, public ::testing::WithParamInterface<LetGoCase> {
protected:
    // Runs `step` and watches it from a thread of its own for at most `seconds`. A step
    // that hangs cannot be taken back: the run ends there, with the failure told.
    static void finishesWithin(int seconds, const char* what, const std::function<void()>& step)
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; }))
                return;
            ADD_FAILURE() << what << " did not finish within " << seconds << " s: the players' thread hangs";
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        });
        step();
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        cv.notify_one();
        watchdog.join();
    }

    // Opens and lets go `rounds` players on each of several plug-ins at once: each
    // plug-in has a players' thread of its own, so the opens overlap.
    void churn(int rounds)
    {
        constexpr int kPlugins = 3;
        std::vector<std::shared_ptr<platform::VideoPlayer>> plugins;
        for (int k = 0; k < kPlugins; ++k)
            plugins.push_back(host::plugins::createVideoPlayer());
        for (int i = 0; i < rounds; ++i) {
            std::vector<std::unique_ptr<platform::VideoController>> videos;
            std::vector<Events> seen(kPlugins);
            for (int k = 0; k < kPlugins; ++k) {
                videos.push_back(plugins[k]->open(clip));
                ASSERT_TRUE(videos.back());
                videos.back()->setCallbacks(seen[k].callbacks());
                videos.back()->view()->resize(64, 48);
            }
            const auto opened = [&] {
                for (int k = 0; k < kPlugins; ++k)
                    if (!videos[k]->isReady() && seen[k].errors.isEmpty())
                        return false;
                return true;
            };
            const auto each = [&](const std::function<void(platform::VideoController&)>& f) {
                for (auto& video : videos)
                    f(*video);
            };
            switch (GetParam().at) {
            case LetGo::AtOnce:
                break;
            case LetGo::WhileOpening:
                // Spread over the time the back end takes to open the file.
                QTest::qWait(i * 4 % 60);
                break;
            case LetGo::WithRequestsWhileOpening:
                for (int n = 0; n < 20 && !opened(); ++n) {
                    each([&](auto& v) { n % 2 ? v.seek(n * 40) : v.play(); });
                    QTest::qWait(2);
                }
                break;
            case LetGo::AsItStartsPlaying:
                ASSERT_TRUE(QTest::qWaitFor(opened, 10000)) << "round " << i << " never opened";
                each([](auto& v) { v.play(); });
                QTest::qWait(i % 4);
                break;
            case LetGo::WhilePlaying:
                ASSERT_TRUE(QTest::qWaitFor(opened, 10000)) << "round " << i << " never opened";
                each([](auto& v) { v.play(); });
                QTest::qWait(40 + i % 8 * 10);
                break;
            }
            for (const Events& e : seen)
                EXPECT_TRUE(e.errors.isEmpty()) << e.errors.join(", ").toStdString();
        }
        // Each plug-in's end waits for every release posted before it.
        plugins.clear();
    }
};

TEST_P(VideoPlayerChurn, EveryOpenAndReleaseFinishes)
{
    finishesWithin(90, "opening and letting go of players", [&] { churn(16); });

    // The players' thread still answers: a new player opens and plays to its end.
    finishesWithin(30, "the player after them", [&] {
        auto last = openReady(clip);
        ASSERT_TRUE(last && last->isReady()) << "the players' thread stopped answering";
        last->play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.completed == 1; }, 10000));
    });

    // The plug-in's end waits for every release posted before it.
    finishesWithin(20, "the plug-in's end", [&] { player.reset(); });
}

INSTANTIATE_TEST_SUITE_P(Moments, VideoPlayerChurn,
                         ::testing::Values(LetGoCase{"AtOnce", LetGo::AtOnce},
                                           LetGoCase{"WhileOpening", LetGo::WhileOpening},
                                           LetGoCase{"WithRequestsWhileOpening", LetGo::WithRequestsWhileOpening},
                                           LetGoCase{"AsItStartsPlaying", LetGo::AsItStartsPlaying},
                                           LetGoCase{"WhilePlaying", LetGo::WhilePlaying}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
