#include "components/chat_viewer/message_list_builder.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using namespace dovrin::message_list;

namespace {

QStringList dayOfMessages(int count, const QString& day = QStringLiteral("3/4/21"))
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.push_back(QStringLiteral("%1, 10:%2 - %3: m%4")
                          .arg(day)
                          .arg(i % 60, 2, 10, QLatin1Char('0'))
                          .arg(i % 3 ? QStringLiteral("Bo") : QStringLiteral("Ann"))
                          .arg(i));
    return out;
}

// Records what a build publishes, in order, and when it hands the UI loop back.
struct Recorder {
    std::vector<std::string> events;
    std::shared_ptr<const MessageList> list;

    BuildSink sink(const std::string& name = {})
    {
        BuildSink s;
        s.onStart = [this, name](const std::shared_ptr<const MessageList>& l) {
            list = l;
            events.push_back(name + "start " + std::to_string(l->size()));
        };
        s.onChunk = [this, name](const std::shared_ptr<const MessageList>& l, int first, int count) {
            list = l;
            events.push_back(name + "chunk " + std::to_string(first) + "+" + std::to_string(count));
        };
        return s;
    }
    SliceYield pause(std::function<void()> during = {})
    {
        return [this, during]() -> QCoro::Task<> {
            events.push_back("pause");
            if (during)
                during();
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        };
    }
};

TEST(BuildChatItemsInChunks, ChunksOfTwentyRunOnAndASpentSliceYieldsAfterEach)
{
    QTemporaryDir dir;
    Recorder r;
    LoadGeneration generation;
    const bool done = QCoro::waitFor(
        _buildChatItemsInChunks({dir.path(), dayOfMessages(45), {}, false}, r.sink(), generation.begin(),
                                r.pause(), std::chrono::nanoseconds(0)));
    EXPECT_TRUE(done);
    // A spent budget yields after every chunk, the last one too; the indexes run on.
    EXPECT_EQ(r.events, (std::vector<std::string>{"start 0", "chunk 0+21", "pause", "chunk 21+20", "pause",
                                                  "chunk 41+5", "pause"}));
    ASSERT_TRUE(r.list);
    EXPECT_EQ(r.list->size(), 46);
    EXPECT_EQ(r.list->searchIndex().back().index, 45u);
}

TEST(BuildChatItemsInChunks, TheDefaultSliceBuildsTheWholeList)
{
    QTemporaryDir dir;
    Recorder r;
    LoadGeneration generation;
    EXPECT_TRUE(QCoro::waitFor(
        _buildChatItemsInChunks({dir.path(), dayOfMessages(41), {}, false}, r.sink(), generation.begin())));
    EXPECT_EQ(r.events, (std::vector<std::string>{"start 0", "chunk 0+21", "chunk 21+20", "chunk 41+1"}));
}

TEST(BuildChatItemsInChunks, EmptyChatOnlyResets)
{
    QTemporaryDir dir;
    Recorder r;
    LoadGeneration generation;
    EXPECT_TRUE(QCoro::waitFor(
        _buildChatItemsInChunks({dir.path(), {}, {QStringLiteral("a.jpg")}, false}, r.sink(), generation.begin(),
                                r.pause(), std::chrono::nanoseconds(0))));
    EXPECT_EQ(r.events, (std::vector<std::string>{"start 0", "pause"}));
    EXPECT_EQ(r.list->extractedFiles(), QStringList{QStringLiteral("a.jpg")});
}

TEST(BuildChatItemsInChunks, OvertakenBuildStopsPublishing)
{
    QTemporaryDir dir;
    Recorder r;
    LoadGeneration generation;
    // A newer load starts while the first one pauses after its first chunk.
    std::optional<QCoro::Task<bool>> newer;
    int pauses = 0;
    auto overtake = [&] {
        if (++pauses == 1)
            newer.emplace(_buildChatItemsInChunks({dir.path(), dayOfMessages(3, QStringLiteral("9/9/21")), {}, false},
                                                  r.sink("new "), generation.begin(), r.pause(),
                                                  std::chrono::nanoseconds(0)));
    };
    const bool first = QCoro::waitFor(
        _buildChatItemsInChunks({dir.path(), dayOfMessages(100), {}, false}, r.sink(), generation.begin(),
                                r.pause(overtake), std::chrono::nanoseconds(0)));
    ASSERT_TRUE(newer);
    const bool second = QCoro::waitFor(*newer);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    // The newer build ran to its end; the older one published nothing after it started.
    EXPECT_EQ(r.events, (std::vector<std::string>{"start 0", "chunk 0+21", "pause", "new start 0", "new chunk 0+4",
                                                  "pause"}));
    EXPECT_EQ(r.list->dateIndex().front().date, QStringLiteral("9/9/21"));
}

TEST(BuildChatItemsInChunks, CancelledOrOrphanedBuildsTouchNothing)
{
    QTemporaryDir dir;
    {
        Recorder r;
        LoadGeneration generation;
        auto ticket = generation.begin();
        generation.cancelAll();
        EXPECT_FALSE(QCoro::waitFor(
            _buildChatItemsInChunks({dir.path(), dayOfMessages(5), {}, false}, r.sink(), ticket, r.pause(),
                                    std::chrono::nanoseconds(0))));
        EXPECT_TRUE(r.events.empty());
    }
    {
        // The screen that asked for the list goes away during a pause.
        Recorder r;
        auto* screen = new QObject;
        auto sink = r.sink();
        sink.context = QPointer<const QObject>(screen);
        EXPECT_FALSE(QCoro::waitFor(_buildChatItemsInChunks({dir.path(), dayOfMessages(50), {}, false}, sink,
                                                            LoadTicket{}, r.pause([&] { delete screen; }),
                                                            std::chrono::nanoseconds(0))));
        EXPECT_EQ(r.events, (std::vector<std::string>{"start 0", "chunk 0+21", "pause"}));
    }
}

TEST(BuildChatItemsInChunks, ChecksFilesOnDiskAtBuildTime)
{
    QTemporaryDir dir;
    for (const char* name : {"kept.jpg", "removed.jpg"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList listed{QStringLiteral("kept.jpg"), QStringLiteral("removed.jpg")};
    // Gone between the folder listing and the build.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("removed.jpg"))));

    Recorder r;
    EXPECT_TRUE(QCoro::waitFor(_buildChatItemsInChunks(
        {dir.path(),
         {QStringLiteral("1/1/21, 9:00 - Ann: kept.jpg (file attached)"),
          QStringLiteral("1/1/21, 9:01 - Ann: removed.jpg (file attached)")},
         listed,
         false},
        r.sink(), LoadTicket{}, r.pause(), std::chrono::nanoseconds(0))));
    ASSERT_EQ(r.list->size(), 3);
    EXPECT_EQ(r.list->at(1).kind, MessageKind::Image);
    EXPECT_EQ(r.list->fileName(r.list->at(1)), QStringLiteral("kept.jpg"));
    EXPECT_EQ(r.list->at(2).kind, MessageKind::Text);
    EXPECT_EQ(r.list->displayText(r.list->at(2)), QStringLiteral("removed.jpg (file attached)"));
}

} // namespace
