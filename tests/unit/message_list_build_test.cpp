#include "model/message_list_builder.h"

#include "support/pool_gate.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <QCoreApplication>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace dovrin::model;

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

// Everything a finished list holds and shows, one line per record: each text as it reads,
// its length and what a few searches find, then the bytes the list holds. Where in the
// stores a text stands is left out: texts prepared aside keep the places they were
// written to.
std::vector<std::string> everything(const MessageList& list)
{
    auto str = [](QStringView v) { return v.toString().toStdString(); };
    std::vector<std::string> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const MessageItem& item = list.at(i);
        out.push_back("item " + std::to_string(int(item.kind)) + " rewrite " + std::to_string(int(item.rewrite))
                      + (item.rightSide ? " right" : " left") + (item.own ? " own" : "") + " text+"
                      + std::to_string(item.text.length) + " " + str(list.text(item)).substr(0, 40) + " | "
                      + str(list.timestamp(item)) + " | " + str(list.shortTime(item)) + " | " + str(list.sender(item))
                      + " | " + (item.file == noIndex ? std::string("-") : list.fileName(item).toStdString()));
        // A long text compared whole, without printing it.
        out.push_back("text hash " + std::to_string(qHash(list.text(item))));
    }
    for (const DateEntry& d : list.dateIndex())
        out.push_back("date " + d.date.toStdString() + " " + std::to_string(d.index));
    for (const SearchEntry& e : list.searchIndex())
        out.push_back("search " + std::to_string(e.index) + " +" + std::to_string(e.text.length) + " "
                      + std::to_string(qHash(list.searchText(e))));
    // The scans match the places where a query stands to their entries; queries found in
    // texts before and after long ones, in several ranges, and across lines.
    for (const char* query : {"short 1", "message 1", "m1", "lorem", "ab", "wörd 1", "kept whole", "https://",
                              "ünïcödé", "\nand a second"}) {
        std::string hits = std::string("hits ") + query;
        for (const int hit : list.findHits(QString::fromUtf8(query)))
            hits += " " + std::to_string(hit);
        out.push_back(hits);
    }
    for (const QString& sender : list.senders())
        out.push_back("sender " + sender.toStdString());
    out.push_back("bytes " + std::to_string(list.memoryBytes()));
    return out;
}

struct BuildSetting {
    const char* name;
    qsizetype aside;  // the build's last argument: which entries go to a worker
};

// Builds the same input once per setting and checks that every build publishes what
// the first one does, in the same steps. The first build's list, for further checks.
std::vector<std::string> buildsAgree(const BuildInput& input, std::initializer_list<BuildSetting> settings)
{
    std::vector<std::string> firstEvents, firstList;
    std::size_t firstBytes = 0;
    bool first = true;
    for (const BuildSetting& setting : settings) {
        SCOPED_TRACE(setting.name);
        Recorder r;
        EXPECT_TRUE(QCoro::waitFor(_buildChatItemsInChunks(input, r.sink(), LoadTicket{}, r.pause(),
                                                           std::chrono::nanoseconds(0), setting.aside)));
        if (!r.list) {
            ADD_FAILURE() << "no list was published";
            return {};
        }
        std::vector<std::string> list = everything(*r.list);
        // The bytes held, the last line, differ with where the texts were written.
        const std::size_t bytes = r.list->memoryBytes();
        list.pop_back();
        if (std::exchange(first, false)) {
            firstEvents = r.events;
            firstList = std::move(list);
            firstBytes = bytes;
            continue;
        }
        EXPECT_EQ(list, firstList);
        EXPECT_EQ(r.events, firstEvents);
        EXPECT_LE(bytes, firstBytes + firstBytes / 8) << "held " << bytes << " bytes, built in its chunks " << firstBytes;
    }
    return firstList;
}

TEST(BuildChatItemsInChunks, LongEntriesBuildTheSameListOnAWorker)
{
    QTemporaryDir dir;
    for (const char* name : {"IMG-1.jpg", "clip.mp4", "notes.docx"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList files{QStringLiteral("IMG-1.jpg"), QStringLiteral("clip.mp4"), QStringLiteral("notes.docx"),
                            QStringLiteral("gone.jpg")};
    const QString words = QStringLiteral("Lorem ipsum Dolor sit amet ").repeated(100);  // 2,700 units
    const QString blanks = QString(3000, u' ');
    const QStringList longOnes{
        QStringLiteral("1/1/21, 9:00 - ") + words,  // system line
        QStringLiteral("1/1/21, 9:01 - Ann: ") + words,
        QStringLiteral("1/1/21, 9:02 - Bo: ") + words + QStringLiteral("see https://example.com/x ") + words,
        QStringLiteral("1/1/21, 9:03 - Bo: ") + words + QStringLiteral("<attached: img-1.JPG>"),
        QStringLiteral("1/1/21, 9:04 - Ann: ") + words + QStringLiteral(" clip.mp4 (file attached)"),
        QStringLiteral("1/1/21, 9:05 - Ann: ") + words + QStringLiteral("<attached: notes.docx>"),
        QStringLiteral("1/1/21, 9:06 - Ann: ") + words + QStringLiteral("<attached: gone.jpg>"),
        QStringLiteral("1/2/21, 9:07 - Bo: ") + words + QStringLiteral("<Media omitted>"),
        QStringLiteral("1/2/21, 9:08 - Bo: ") + words + QStringLiteral("You deleted this message"),
        QStringLiteral("1/2/21, 9:09 - Bo: ") + words + QStringLiteral("Ann created group \"x\""),
        QStringLiteral("1/2/21, 9:10 - Bo: ") + blanks + QStringLiteral("NULL") + blanks,  // a call
        QStringLiteral("1/2/21, 9:11 - Bo: ") + blanks,                                    // no item
        QStringLiteral("1/2/21, 9:12 - ") + blanks,                                        // no item
        blanks + words,                                                                    // no timestamp
        // Longer than a page of the stores.
        QStringLiteral("1/3/21, 9:13 - Ann: ") + QStringLiteral("Ab").repeated(600000),
    };
    QStringList entries;
    for (int i = 0; i < longOnes.size(); ++i) {
        entries.push_back(longOnes[i]);
        for (int j = 0; j < 2; ++j)
            entries.push_back(QStringLiteral("1/%1/21, 10:%2 - %3: short %4")
                                  .arg(i / 7 + 1)
                                  .arg(2 * i + j, 2, 10, QLatin1Char('0'))
                                  .arg((i + j) % 2 ? QStringLiteral("Bo") : QStringLiteral("Ann"))
                                  .arg(i));
    }
    ASSERT_EQ(entries.size(), 45);  // chunks of 20, 20 and 5

    // The inline build is what the other two must match; a few of its items as expected.
    const std::vector<std::string> list =
        buildsAgree({dir.path(), entries, files, false}, {{"inline", std::numeric_limits<qsizetype>::max()},
                                                          {"long ones aside", 2000},
                                                          {"all aside", 0}});
    ASSERT_FALSE(HasFailure());
    auto has = [&](const std::string& prefix) {
        return std::any_of(list.begin(), list.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("item " + std::to_string(int(MessageKind::Image))));
    EXPECT_TRUE(has("item " + std::to_string(int(MessageKind::Video))));
    EXPECT_TRUE(has("item " + std::to_string(int(MessageKind::Call))));
    EXPECT_TRUE(has("item " + std::to_string(int(MessageKind::Link))));
    EXPECT_TRUE(has("item " + std::to_string(int(MessageKind::Text)) + " rewrite "
                    + std::to_string(int(TextRewrite::MediaOmitted))));
}

TEST(BuildChatItemsInChunks, EntriesPreparedAheadBuildTheSameListAsTheirChunks)
{
    QTemporaryDir dir;
    for (const char* name : {"IMG-1.jpg", "clip.mp4", "voice.opus", "scan.pdf", "pack.zip", "notes.docx"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList files{QStringLiteral("IMG-1.jpg"), QStringLiteral("clip.mp4"), QStringLiteral("voice.opus"),
                            QStringLiteral("scan.pdf"),  QStringLiteral("pack.zip"), QStringLiteral("notes.docx"),
                            QStringLiteral("gone.jpg")};
    // A text of every kind, one of them every few entries.
    const QStringList texts{
        QStringLiteral("<attached: img-1.JPG>"),
        QStringLiteral("clip.mp4 (file attached)\nwith a caption"),
        QStringLiteral("voice.opus (file attached)"),
        QStringLiteral("<attached: scan.pdf>"),
        QStringLiteral("pack.zip"),
        QStringLiteral("<attached: notes.docx>"),
        QStringLiteral("gone.jpg (file attached)"),
        QStringLiteral("<Media omitted>"),
        QStringLiteral("You deleted this message"),
        QStringLiteral("  NULL "),
        QStringLiteral("null and void"),
        QStringLiteral("see https://example.com/a?b=1"),
        QStringLiteral("https://maps.google.com/?q=52.5,13.4"),
        QStringLiteral("Your security code with Bo changed"),
        QStringLiteral("Ünïcödé ÄND 😀 İstanbul"),
        QStringLiteral("   "),  // no item
    };
    // Days change every seven entries (A, B, C, A, ...), on a range's first entry or across
    // it depending on the offset.
    auto chat = [&](int dayOffset) {
        QStringList entries;
        for (int i = 0; i < 2 * MessageListBuilder::rangeSize + 500; ++i) {
            const QString stamp = QStringLiteral("1/%1/21, 9:%2 - ")
                                      .arg(1 + (i + dayOffset) / 7 % 3)
                                      .arg(i % 60, 2, 10, QLatin1Char('0'));
            if (i % 29 == 0)
                entries.push_back(stamp + QStringLiteral("Bo changed the subject from \"a\" to \"b\""));
            else if (i % 31 == 0)
                entries.push_back(stamp);  // a system line without text: no item
            else if (i % 37 == 0)
                entries.push_back(QStringLiteral("no timestamp here"));
            else if (i % 5 == 0)
                entries.push_back(stamp + (i % 2 ? QStringLiteral("Bo: ") : QStringLiteral("Ann: "))
                                  + texts[(i / 5) % texts.size()]);
            else
                entries.push_back(stamp + (i % 3 ? QStringLiteral("Bo: ") : QStringLiteral("Cy: "))
                                  + QStringLiteral("message %1").arg(i));
        }
        return entries;
    };
    // With an offset of 2 the second range begins with a new day; with 0 its day goes on.
    ASSERT_EQ((MessageListBuilder::rangeSize + 2) % 7, 0);

    for (const int dayOffset : {0, 2}) {
        for (const bool switched : {false, true}) {
            SCOPED_TRACE(std::to_string(dayOffset) + (switched ? " switched" : ""));
            buildsAgree({dir.path(), chat(dayOffset), files, switched},
                        {{"in the chunks", prepareNone}, {"all ahead", prepareAll}, {"longer ones ahead", 36}});
        }
    }
}

TEST(BuildChatItemsInChunks, BuildStoppedWhileALongEntryIsAsideNeverPublishes)
{
    QTemporaryDir dir;
    QStringList entries = dayOfMessages(30);
    entries[5] = QStringLiteral("3/4/21, 11:00 - Bo: ") + QStringLiteral("long text ").repeated(1000);

    enum class Stop { NewerLoad, ScreenGone };
    for (const Stop stop : {Stop::NewerLoad, Stop::ScreenGone}) {
        SCOPED_TRACE(int(stop));
        Recorder r;
        LoadGeneration generation;
        auto* screen = new QObject;
        auto sink = r.sink();
        sink.context = QPointer<const QObject>(screen);
        // The first chunk holds the long entry: the build hands it to the worker and waits
        // before it publishes that chunk.
        dovrin::testing::PoolGate pool;
        auto older = _buildChatItemsInChunks({dir.path(), entries, {}, false}, sink, generation.begin(), r.pause(),
                                             std::chrono::nanoseconds(0), 1000);
        ASSERT_EQ(r.events, std::vector<std::string>{"start 0"});
        pool.release();
        std::optional<QCoro::Task<bool>> newer;
        if (stop == Stop::NewerLoad)
            newer.emplace(_buildChatItemsInChunks({dir.path(), dayOfMessages(3, QStringLiteral("9/9/21")), {}, false},
                                                  r.sink("new "), generation.begin(), r.pause(),
                                                  std::chrono::nanoseconds(0)));
        else
            delete screen;
        EXPECT_FALSE(QCoro::waitFor(older));
        std::vector<std::string> expected{"start 0"};
        if (newer) {
            EXPECT_TRUE(QCoro::waitFor(*newer));
            for (const char* e : {"new start 0", "new chunk 0+4", "pause"})
                expected.push_back(e);
            delete screen;
        }
        EXPECT_EQ(r.events, expected);
    }
}

// A build that alone holds entries read from a log gives back their memory range by range
// as their chunks are built; the chunks still read every entry they build themselves.
TEST(BuildChatItemsInChunks, ALogsEntriesGivenBackAsBuiltStillBuildTheWholeList)
{
    QTemporaryDir dir;
    QFile log(dir.filePath(QStringLiteral("_chat.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // Large enough for the reader to map its text; entries of every length around the one
    // the chunks build themselves, some of several lines.
    QByteArray text;
    for (int i = 0; text.size() < (3 << 20); ++i) {
        text += QStringLiteral("1/%1/21, 9:%2 - %3: ")
                    .arg(1 + i / 5000)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 3 ? QStringLiteral("Bo") : QStringLiteral("Ann"))
                    .toUtf8();
        text += QStringLiteral("wörd %1 ").arg(i).repeated(1 + i % 13).toUtf8();
        // A few texts long enough to be kept where the log's text holds them, in ranges
        // whose entries are given back.
        if (i % 2500 == 1000)
            text += QStringLiteral(" kept whole %1").arg(i).repeated(2000).toUtf8();
        if (i % 7 == 0)
            text += "\nand a second line";
        text += '\n';
    }
    ASSERT_EQ(log.write(text), text.size());
    log.close();

    dovrin::model::LoadResult loaded = dovrin::model::_processFilesInBackground(dir.path());
    ASSERT_TRUE(loaded.success);
    ASSERT_GT(loaded.chatLines.size(), 4 * MessageListBuilder::rangeSize);
    const QStringList copy = loaded.chatLines.toStringList();

    std::vector<std::vector<std::string>> lists;
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "alone" : "from a copy");
        BuildInput input{dir.path(), alone ? std::move(loaded.chatLines) : dovrin::model::ChatLines(copy), {}, false};
        Recorder r;
        EXPECT_TRUE(QCoro::waitFor(_buildChatItemsInChunks(std::move(input), r.sink(), LoadTicket{}, {},
                                                           std::chrono::seconds(1), 60)));
        ASSERT_TRUE(r.list);
        lists.push_back(everything(*r.list));
    }
    EXPECT_EQ(lists[0], lists[1]);
}

} // namespace

