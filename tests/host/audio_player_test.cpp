#include "host/plugins/native_plugins.h"
#include "support/media_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrin;

namespace {

class AudioPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        player = host::plugins::createAudioPlayer();
        player->setOnComplete([this] { ++completions; });
    }

    QString wav(const QString& name, int durationMs)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(dovrin::testing::writeWavFile(path, durationMs));
        return path;
    }

    // Waits for the completion count to reach `count`. Where the machine cannot play sound
    // at all, the test is skipped rather than failed.
    bool waitForCompletions(int count, int timeoutMs = 5000)
    {
        if (QTest::qWaitFor([&] { return completions >= count; }, timeoutMs))
            return true;
        if (QMediaDevices::audioOutputs().isEmpty())
            noOutput = true;
        return false;
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::AudioPlayer> player;
    int completions = 0;
    bool noOutput = false;
};

#define WAIT_FOR_COMPLETIONS(n)                                                                          \
    do {                                                                                                 \
        if (!waitForCompletions(n)) {                                                                    \
            if (noOutput)                                                                                \
                GTEST_SKIP() << "no audio output device, and the media back end cannot play without one"; \
            FAIL() << "playback did not reach its end; completions: " << completions;                   \
        }                                                                                                \
    } while (0)

} // namespace

TEST_F(AudioPlayer, PlaysAFileToItsEndAndReportsThatOnce)
{
    const QString path = wav(QStringLiteral("tone.wav"), 300);
    ASSERT_TRUE(player->play(path));
    EXPECT_EQ(completions, 0) << "playback cannot have ended before play() returned";
    WAIT_FOR_COMPLETIONS(1);
    QTest::qWait(300);
    EXPECT_EQ(completions, 1);
}

TEST_F(AudioPlayer, EachPlayToTheEndIsReportedAgain)
{
    const QString path = wav(QStringLiteral("tone.wav"), 200);
    ASSERT_TRUE(player->play(path));
    WAIT_FOR_COMPLETIONS(1);
    // The same file once more starts from its beginning.
    ASSERT_TRUE(player->play(path));
    WAIT_FOR_COMPLETIONS(2);
    QTest::qWait(200);
    EXPECT_EQ(completions, 2);
}

TEST_F(AudioPlayer, PlayingAnotherFileReplacesTheOneThatPlays)
{
    const QString longFile = wav(QStringLiteral("long.wav"), 10000);
    const QString shortFile = wav(QStringLiteral("short.wav"), 200);
    ASSERT_TRUE(player->play(longFile));
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(player->play(shortFile));
    WAIT_FOR_COMPLETIONS(1);
    // The end that was reported is the short file's, and the long one no longer plays.
    EXPECT_LT(clock.elapsed(), 9000);
    QTest::qWait(300);
    EXPECT_EQ(completions, 1);
}

TEST_F(AudioPlayer, StoppingIsNotAnEndOfPlayback)
{
    // Long enough that it cannot end before the stop, even on a loaded machine.
    const QString path = wav(QStringLiteral("tone.wav"), 5000);
    ASSERT_TRUE(player->play(path));
    QTest::qWait(150);
    player->stop();
    QTest::qWait(800);
    EXPECT_EQ(completions, 0);
    // A stopped player plays again.
    ASSERT_TRUE(player->play(wav(QStringLiteral("short.wav"), 200)));
    WAIT_FOR_COMPLETIONS(1);
}

TEST_F(AudioPlayer, PlaysAgainAfterBeingReleasedEvenFromItsOwnCallback)
{
    const QString path = wav(QStringLiteral("tone.wav"), 200);
    player->setOnComplete([this] {
        ++completions;
        player->release();
    });
    ASSERT_TRUE(player->play(path));
    WAIT_FOR_COMPLETIONS(1);
    QTest::qWait(50);  // lets the released player go
    ASSERT_TRUE(player->play(path));
    WAIT_FOR_COMPLETIONS(2);
    player->release();
    player->release();  // releasing twice is harmless
}

TEST_F(AudioPlayer, RefusesWhatItCannotOpen)
{
    for (const QString& path : {dir.filePath(QStringLiteral("missing.wav")), dir.path(), QString()})
        EXPECT_FALSE(player->play(path)) << path.toStdString();
    player->stop();  // nothing to stop: harmless
    QTest::qWait(100);
    EXPECT_EQ(completions, 0);
}

TEST_F(AudioPlayer, AFileThatIsNoAudioReportsAnErrorAndNoEnd)
{
    QStringList errors;
    player->setOnError([&](const QString& e) { errors << e; });
    const QString bogus = dir.filePath(QStringLiteral("voice.opus"));
    QFile f(bogus);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'x'));
    f.close();

    // Readable, so play() accepts it; what it holds only shows once the back end reads it.
    ASSERT_TRUE(player->play(bogus));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors.front().isEmpty());
    EXPECT_EQ(completions, 0);

    // The player is still good for a playable file.
    ASSERT_TRUE(player->play(wav(QStringLiteral("tone.wav"), 200)));
    WAIT_FOR_COMPLETIONS(1);
    EXPECT_EQ(errors.size(), 1);
}
