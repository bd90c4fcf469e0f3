// The chat viewer on screen, over real chat folders written by the tests: loading, the
// three bodies, search with jumps, the swap of sides, the host's construction values,
// and the actions behind the media bubbles.

#include "components/chat_viewer.h"
#include "components/chat_viewer/date_picker_sheet.h"
#include "components/chat_viewer/media/pdf_viewer_screen.h"
#include "components/chat_viewer/media_library_screen.h"
#include "components/fullscreen_image_view.h"
#include "components/chat_viewer/viewer_hooks.h"
#include "framework/navigator.h"
#include "framework/notices.h"
#include "support/fake_plugins.h"
#include "support/media_files.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace dovrin;
using namespace dovrin::model;
using namespace dovrin::chat_viewer;
using dovrin::model::MessageKind;

namespace {

// The platform's audio player as the viewer sees it: records, and lets the test end or
// fail playback.
class FakeAudioPlayer final : public platform::AudioPlayer {
public:
    // Records only the file's name, not its temporary folder, so expected events do not depend on
    // the path. Returning canPlay lets a test make the player refuse a file outright.
    bool play(const QString& filePath) override
    {
        events.push_back(QStringLiteral("play ") + QFileInfo(filePath).fileName());
        return canPlay;
    }
    void stop() override { events.push_back(QStringLiteral("stop")); }
    void release() override { events.push_back(QStringLiteral("release")); }
    // The viewer's callbacks are stored so that complete() and fail() can call them the way the
    // player would.
    void setOnComplete(std::function<void()> f) override { onComplete = std::move(f); }
    void setOnError(std::function<void(const QString&)> f) override { onError = std::move(f); }

    // Calls a copy of the callback, so the callback may clear or replace onComplete while it runs
    // without destroying the function being executed. Does nothing when no callback is set.
    void complete()
    {
        if (auto f = onComplete)
            f();
    }
    // Same as complete(), passing the player's error text to the stored error callback.
    void fail(const QString& text)
    {
        if (auto f = onError)
            f(text);
    }

    QStringList events;
    bool canPlay = true;
    // The removal test checks that this is empty once the viewer is gone.
    std::function<void()> onComplete;
    std::function<void(const QString&)> onError;
};

// An ASSERT in a void helper only returns from the helper, so a failed open does not end the
// calling test. The write's result is not checked.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QStringList sampleLog()
{
    // Four dates with one system line and no sender. Messages hold a link, an image, two audio
    // files, a video, a PDF in the <attached: …> form whose name holds a blank, and an archive.
    // Matched without case, "hello" has three hits, and "hello " only two, since a comma follows
    // the second one.
    QStringList lines{
        "12/31/20, 10:15 PM - Messages and calls are end-to-end encrypted. Nobody else can read them.",
        "12/31/20, 10:16 PM - Ann: Hello there",
        "12/31/20, 10:17 PM - Bo: hello, see https://example.com/page",
        "12/31/20, 10:18 PM - Bo: IMG-0001.png (file attached)",
        "1/1/21, 9:00 AM - Ann: voice-1.wav (file attached)",
        "1/1/21, 9:01 AM - Bo: voice-2.wav (file attached)",
        "1/1/21, 9:02 AM - Ann: null",
        "1/1/21, 9:03 AM - Bo: clip.mp4 (file attached)",
        "1/1/21, 9:04 AM - Ann: <attached: my doc.pdf>",
        "1/1/21, 9:05 AM - Bo: notes.zip (file attached)",
    };
    // Sixty lines on one day, minutes 00 to 59, with senders alternating from the first. Each
    // holds "filler", which gives the 60 hits of the toggle test and pushes the last line far
    // down.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("1/2/21, 8:%1 AM - %2: filler message number %3 that takes a line or two of room")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(i % 2 ? QStringLiteral("Bo") : QStringLiteral("Ann"))
                     .arg(i);
    // The third "hello" hit, far below the first screen, so jumping to it must scroll.
    lines << "1/3/21, 8:00 AM - Ann: Hello again";
    return lines;
}

// A long chat, a new day every 50 messages, "needle" in every tenth message.
QStringList longLog(int messages)
{
    QStringList lines;
    lines.reserve(messages);
    // Message i gets month 1 + (i / 1500) mod 12, day 1 + (i / 50) mod 28, and minute i mod 60.
    // Every third message, from i = 0, comes from the first sender. For i = 1 234 that is month 1,
    // day 25, minute 34, the other sender, and "of the chat". Of 100 000 messages, 10 000 say
    // "with a needle" and 90 000 "of the chat".
    for (int i = 0; i < messages; ++i)
        lines << QStringLiteral("%1/%2/21, 9:%3 AM - %4: message %5 %6")
                     .arg(1 + (i / 1500) % 12)
                     .arg(1 + (i / 50) % 28)
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 3 ? QStringLiteral("Bo") : QStringLiteral("Ann"))
                     .arg(i)
                     .arg(i % 10 ? QStringLiteral("of the chat") : QStringLiteral("with a needle"));
    return lines;
}

// Messages of 3 to 25 lines, now and then with a colour emoji, as long chats hold them.
QStringList multiLineLog(int messages)
{
    QStringList entries;
    for (int i = 0; i < messages; ++i) {
        QString entry = QStringLiteral("2/%1/22, 10:%2 AM - %3: ")
                            .arg(1 + i / 400)
                            .arg(i % 60, 2, 10, QLatin1Char('0'))
                            .arg(i % 2 ? QStringLiteral("Bo") : QStringLiteral("Ann"));
        for (int line = 0; line < 3 + i % 23; ++line)
            entry += QStringLiteral("%1line %2 of message %3 with a few more words%4")
                         .arg(line ? QStringLiteral("\n") : QString())
                         .arg(line)
                         .arg(i)
                         .arg(line % 3 ? QString() : QStringLiteral(" \U0001F600"));
        entries << entry;
    }
    return entries;
}

// Counts, at each paint of the list showing the chat of `folder`, the lines in view that
// were not yet shaped.
class ShapedAtPaint : public QObject {
public:
    // Watches paints of the list's viewport through an event filter. The probe holds a reference
    // to the list, so it must not outlive it.
    ShapedAtPaint(ChatListView& list, const QString& folder) : list_(list), folder_(folder)
    {
        list.viewport()->installEventFilter(this);
    }
    int paints = 0;
    // Summed over all counted paints, so a single unshaped line at any paint leaves this above
    // zero.
    int unshaped = 0;

    // The lines of the texts meeting [top, bottom) of the list's content not yet shaped.
    static int unshapedIn(ChatListView& list, double top, double bottom)
    {
        MessageLayout& layout = list.messageLayout();
        int n = 0;
        // itemAt(top) gives the first item reaching the range, and the walk stops at the first
        // item starting at or below bottom. Items that paint no text are skipped.
        for (int i = layout.itemAt(top); i >= 0 && i < layout.count() && layout.itemTop(i) < bottom; ++i) {
            if (!layout.paintsText(i))
                continue;
            const TextPaint& tp = layout.textPaint(i);
            // The text's own origin in list content, so top − y and bottom − y ask linesIn for the
            // lines within the range. It returns a half-open [first, last) pair.
            const double y = layout.itemTop(i) + layout.geometry(i).content.top();
            const auto [first, last] = tp.linesIn(top - y, bottom - y);
            for (int line = first; line < last; ++line)
                n += !tp.isLaidOut(line);
        }
        return n;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only paints of the chat under test are counted. Paints of the chat opened before it, or
        // of a list still empty, are ignored.
        if (event->type() == QEvent::Paint && list_.list() && list_.list()->folderPath() == folder_
            && list_.messageLayout().count() > 0) {
            ++paints;
            const double y = list_.scrollY();
            unshaped += unshapedIn(list_, y, y + list_.viewport()->height());
        }
        // The filter only observes; the paint always goes on to the viewport.
        return QObject::eventFilter(watched, event);
    }

private:
    ChatListView& list_;
    QString folder_;
};

// A chat folder as the importer leaves it: the log and the media beside it.
void writeChatFolder(const QString& folder, const QStringList& log, bool withMedia = true)
{
    // The log is joined with newlines and ends in one. The media files carry the names the sample
    // log mentions, so its attachments resolve.
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/WhatsApp Chat with Bo.txt"), log.join(u'\n').toUtf8() + "\n");
    if (!withMedia)
        return;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/IMG-0001.png")));
    ASSERT_TRUE(dovrin::testing::writeWavFile(folder + QStringLiteral("/voice-1.wav"), 200));
    ASSERT_TRUE(dovrin::testing::writeWavFile(folder + QStringLiteral("/voice-2.wav"), 200));
    writeFile(folder + QStringLiteral("/clip.mp4"), "not really a video");
    writeFile(folder + QStringLiteral("/my doc.pdf"), "%PDF-1.4");
    writeFile(folder + QStringLiteral("/notes.zip"), "PK\x03\x04 archive bytes");
}

class ChatViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Route animations are turned off for each test and turned back on in TearDown.
        Navigator::setAnimationsEnabled(false);
        audio = std::make_shared<FakeAudioPlayer>();
        // The fake is registered as the platform's audio player, so every playback of the viewer
        // goes through it.
        engine.registry.registerPlugin<platform::AudioPlayer>(audio);
        ASSERT_TRUE(dir.isValid());
        chatFolder = dir.filePath(QStringLiteral("chats/1700000000000"));
        writeChatFolder(chatFolder, sampleLog());

        auto& hooks = viewerHooks();
        // viewerHooks() is shared by all tests. It is saved here and restored in TearDown, so the
        // recording hooks below do not stay in place for later tests.
        savedHooks = hooks;
        // Each hook records what would open instead of opening it. The sheet and library hooks
        // return nullptr, so nothing is pushed onto the navigator.
        hooks.openImage = [this](QWidget*, const QString& p) { opened << QStringLiteral("image ") + p; };
        hooks.openVideo = [this](QWidget*, const QString& p) { opened << QStringLiteral("video ") + p; };
        hooks.openPdf = [this](QWidget*, const QString& p) { opened << QStringLiteral("pdf ") + p; };
        hooks.createDatePickerSheet = [this](const auto&, auto) -> QWidget* {
            opened << QStringLiteral("dates");
            return nullptr;
        };
        hooks.createMediaLibrary = [this](const QStringList& files, const QString&) -> QWidget* {
            opened << QStringLiteral("library ") + QString::number(files.size());
            return nullptr;
        };

        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        layout->addWidget(nav);
    }

    void TearDown() override
    {
        // The window goes first, taking the navigator and the viewer with it, before the shared
        // hooks and the animations are restored.
        window.reset();
        viewerHooks() = savedHooks;
        Navigator::setAnimationsEnabled(true);
    }

    ChatViewer values(const QString& folder)
    {
        // The folder and false as the second value (one test passes true). Errors are collected
        // into errors. The swap callback counts swaps and notes whether the viewer was still
        // loading when it was told.
        return ChatViewer{folder, false,
                          [this](const QString& e) { errors << e; },
                          [this] {
                              ++switches;
                              // viewer is a QPointer, so this reads false rather than touching a
                              // deleted viewer.
                              loadingWhenSwitched = viewer && viewer->isLoading();
                          }};
    }

    void open(const QString& folder)
    {
        // The navigator takes ownership through the unique_ptr; the fixture keeps only the
        // QPointer.
        viewer = new ChatViewerState(values(folder));
        nav->push(std::unique_ptr<QWidget>(viewer), RouteTransition::none());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        waitLoaded();
    }

    void waitLoaded()
    {
        // The processEvents afterwards lets the layout and paints queued when loading ends run
        // before the test reads them.
        ASSERT_EVENTUALLY(viewer && !viewer->isLoading(), 10000);
        QCoreApplication::processEvents();
    }

    ChatListView& list() { return *viewer->listView(); }

    int indexOf(MessageKind kind, int nth = 0)
    {
        const auto& items = *viewer->messages();
        // nth is compared before it is decremented, so nth = 0 returns the first item of the kind
        // and nth = 1 the second. It returns −1 when there are fewer.
        for (int i = 0; i < int(items.size()); ++i)
            if (items.at(i).kind == kind && nth-- == 0)
                return i;
        return -1;
    }

    int expectedScroll(int index, double alignment)
    {
        // The scroll that puts the item's top at alignment × viewport height from the top, rounded
        // and clamped to the scroll bar's range. An item top of 1 500 in a 600 px viewport at 0.2
        // gives 1 380.
        const int target = int(std::lround(list().messageLayout().itemTop(index) - alignment * list().viewport()->height()));
        return std::clamp(target, 0, list().verticalScrollBar()->maximum());
    }

    // Clicks the clickable part of an item (its link for text bubbles).
    void clickItem(int index)
    {
        ASSERT_GE(index, 0);
        // Jumping first brings the item on screen, so the computed point lies inside the viewport.
        list().jumpTo(index, 0.3);
        QCoreApplication::processEvents();
        auto& layout = list().messageLayout();
        const ItemGeometry g = layout.geometry(index);
        QPointF local = g.action.center();
        if (isTextKind(viewer->messages()->at(index).kind))
            local = layout.textPaint(index).linkRects().at(0).center() + g.content.topLeft();
        const QPoint at = list().viewportPointOf(local + QPointF(0, layout.itemTop(index)));
        // Checking the hit first makes a miss fail here, naming the item, instead of clicking
        // nothing.
        ASSERT_TRUE(list().hitAt(at).isClickable()) << "item " << index;
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QString noticeText() { return Notices::currentText(viewer); }

    // Members are destroyed in reverse order, so the window, when TearDown has not already reset
    // it, goes before the player and the engine holding the plugins.
    dovrin::testing::TestEngine engine;
    std::shared_ptr<FakeAudioPlayer> audio;
    QTemporaryDir dir;
    QString chatFolder;
    ViewerHooks savedHooks;
    QStringList opened;
    QStringList errors;
    int switches = 0;
    bool loadingWhenSwitched = false;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    // Becomes null once the navigator or a test deletes the viewer.
    QPointer<ChatViewerState> viewer;
};

TEST_F(ChatViewerTest, OpensAChatSearchesJumpsAndSwapsSides)
{
    viewer = new ChatViewerState(values(chatFolder));
    // The viewer starts loading on construction, before it is shown or pushed.
    EXPECT_TRUE(viewer->isLoading()) << "the first frame shows the loading view";
    EXPECT_EQ(viewer->body(), ChatViewerState::Body::Loading);
    nav->push(std::unique_ptr<QWidget>(viewer), RouteTransition::none());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    waitLoaded();

    EXPECT_EQ(viewer->body(), ChatViewerState::Body::List);
    EXPECT_EQ(viewer->localUser(), "Ann");
    // Six files are written beside the log; all of them count.
    EXPECT_EQ(viewer->extractedFiles().size(), 6);
    // One entry for each of the sample log's four dates.
    EXPECT_EQ(viewer->dateIndex().size(), 4u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_EQ(list().scrollY(), 0);

    // Search: hits in list order, the first one jumped to at a fifth of the height.
    viewer->toggleSearchBar();
    ASSERT_TRUE(viewer->isSearchBarVisible());
    EXPECT_TRUE(viewer->searchBar()->isVisible());
    QTest::keyClicks(viewer->searchField(), QStringLiteral("hello"));
    const QList<int> hits = viewer->searchResults();
    // The three greetings; matching ignores case.
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(viewer->highlightQuery(), "hello");
    auto* counter = viewer->findChild<QLabel*>(QStringLiteral("chatSearchCounter"));
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->text(), "1/3");
    EXPECT_TRUE(counter->isVisible());

    // Next and previous walk round the hits; each jump puts the hit at 0.2 of the height.
    struct Step {
        const char* button;
        int expected;
    };
    // From the last hit, next wraps to the first; from the first, previous wraps to the last.
    for (const Step& s : {Step{"searchNext", 1}, Step{"searchNext", 2}, Step{"searchNext", 0},
                          Step{"searchPrevious", 2}, Step{"searchPrevious", 1}}) {
        QTest::mouseClick(viewer->findChild<QWidget*>(QString::fromUtf8(s.button)), Qt::LeftButton);
        EXPECT_EQ(viewer->currentResultIndex(), s.expected) << s.button;
        EXPECT_EQ(counter->text(), QString::number(s.expected + 1) + QStringLiteral("/3"));
        EXPECT_EQ(list().scrollY(), expectedScroll(hits[s.expected], 0.2)) << s.button;
    }
    EXPECT_GT(list().scrollY(), 0) << "the last hit lies far down";

    // A trailing blank narrows the hits but not the highlight.
    QTest::keyClick(viewer->searchField(), Qt::Key_Space);
    EXPECT_EQ(viewer->searchResults().size(), 2);
    EXPECT_EQ(viewer->highlightQuery(), "hello");
    viewer->searchField()->clear();
    EXPECT_TRUE(viewer->searchResults().isEmpty());
    EXPECT_FALSE(counter->isVisible());
    EXPECT_EQ(viewer->highlightQuery(), "");

    // The swap: the host hears of it at once; the reload moves Ann's bubbles left.
    const int hello = hits[0];
    ASSERT_TRUE(viewer->messages()->at(hello).own);
    ASSERT_TRUE(viewer->messages()->at(hello).rightSide);
    // Its right edge is kept to show below that the bubble stood past the middle before the swap.
    const double rightEdge = list().messageLayout().geometry(hello).frame.right();
    // Text typed before the swap shows that the reload clears it.
    QTest::keyClicks(viewer->searchField(), QStringLiteral("bo"));
    viewer->switchSenderReceiver();
    EXPECT_EQ(switches, 1);
    EXPECT_TRUE(loadingWhenSwitched) << "told before the reloaded list is shown";
    EXPECT_TRUE(viewer->isSwitched());
    waitLoaded();
    EXPECT_FALSE(viewer->isSearchBarVisible()) << "the reload hides the bar and clears the search";
    EXPECT_TRUE(viewer->searchField()->text().isEmpty());
    EXPECT_TRUE(viewer->searchResults().isEmpty());
    EXPECT_FALSE(viewer->messages()->at(hello).rightSide);
    // After the swap, the bubble starts at the list's side padding.
    EXPECT_DOUBLE_EQ(list().messageLayout().geometry(hello).frame.left(), listSidePadding);
    EXPECT_GT(rightEdge, list().viewport()->width() / 2);
    const int call = indexOf(MessageKind::Call);
    EXPECT_TRUE(viewer->messages()->at(call).own) << "still the local user's call";
    EXPECT_FALSE(viewer->messages()->at(call).rightSide);
}

TEST_F(ChatViewerTest, TogglingTheSearchBarTwiceLeavesNoSearch)
{
    open(chatFolder);
    viewer->toggleSearchBar();
    QTest::keyClicks(viewer->searchField(), QStringLiteral("filler"));
    EXPECT_EQ(viewer->searchResults().size(), 60);
    viewer->toggleSearchBar();
    EXPECT_FALSE(viewer->isSearchBarVisible());
    EXPECT_TRUE(viewer->searchField()->text().isEmpty());
    EXPECT_TRUE(viewer->searchResults().isEmpty());
    EXPECT_EQ(viewer->highlightQuery(), "");
    viewer->toggleSearchBar();
    EXPECT_TRUE(viewer->searchField()->text().isEmpty());
}

TEST_F(ChatViewerTest, ANewFolderResetsTheSwapAndStopsAudioTheSameFolderChangesNothing)
{
    open(chatFolder);
    viewer->switchSenderReceiver();
    waitLoaded();
    // Audio is started after the swap, so both the swap and a playback exist to be kept or reset.
    clickItem(indexOf(MessageKind::Audio));
    ASSERT_EVENTUALLY(viewer->isPlaying(), 2000);
    const auto listBefore = viewer->messages();

    // The same path with other callbacks: nothing reloads, nothing stops.
    int otherErrors = 0;
    audio->events.clear();
    // The second value and the callbacks change; only the path stays the same.
    viewer->setWidget(ChatViewer{chatFolder, true, [&](const QString&) { ++otherErrors; }, {}});
    EXPECT_FALSE(viewer->isLoading());
    EXPECT_TRUE(viewer->isSwitched());
    EXPECT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(audio->events.isEmpty());
    EXPECT_EQ(viewer->messages(), listBefore);

    // Another path: the player stops, the swap is undone, the new chat loads.
    const QString other = dir.filePath(QStringLiteral("chats/other"));
    // One message, and with its day's header it makes a count of 2.
    writeChatFolder(other, {"2/2/22, 10:00 - Cy: only one message"}, false);
    viewer->setWidget(values(other));
    // The stop comes at once inside setWidget, before the new load finishes.
    EXPECT_EQ(audio->events, QStringList{"stop"});
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_FALSE(viewer->currentAudioPath().has_value());
    EXPECT_FALSE(viewer->isSwitched());
    EXPECT_TRUE(viewer->isLoading());
    waitLoaded();
    EXPECT_EQ(viewer->messages()->folderPath(), other);
    EXPECT_EQ(viewer->localUser(), "Cy");
    EXPECT_EQ(viewer->messageCount(), 2);
}

TEST_F(ChatViewerTest, ALoadOvertakenByANewerOneNeverPublishes)
{
    open(chatFolder);
    const QString a = dir.filePath(QStringLiteral("chats/a"));
    const QString b = dir.filePath(QStringLiteral("chats/b"));
    QStringList many;
    // Two hundred messages make chat a's build last long enough for b to be given while it is
    // still partway.
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("3/3/23, 10:%1 - Ann: chat a %2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i);
    writeChatFolder(a, many, false);
    writeChatFolder(b, {"4/4/24, 11:00 - Bea: chat b"}, false);

    viewer->setWidget(values(a));
    // Waits until a's list is published, while its build may still run.
    ASSERT_EVENTUALLY(viewer->messages() && viewer->messages()->folderPath() == a, 5000);
    viewer->setWidget(values(b));  // while a is still being built
    bool aFinishedIntoB = false;
    // The predicate runs between turns of the loop, so any moment when a shows as fully loaded is
    // caught.
    ASSERT_TRUE(dovrin::testing::waitUntil(
        [&] {
            if (!viewer->isLoading() && viewer->messages()->folderPath() == a)
                aFinishedIntoB = true;
            return !viewer->isLoading() && viewer->messages()->folderPath() == b;
        },
        5000));
    EXPECT_FALSE(aFinishedIntoB);
    // Let a's remaining chunks come due: they must not touch b's list.
    QTest::qWait(100);
    EXPECT_EQ(viewer->messages()->folderPath(), b);
    // b's one message and its day header.
    EXPECT_EQ(viewer->messageCount(), 2);
    EXPECT_FALSE(viewer->isLoading());
}

TEST_F(ChatViewerTest, TheListsFirstPaintAndEachPageDownFindTheirLinesShaped)
{
    const QString lines = dir.filePath(QStringLiteral("chats/lines"));
    // 4 000 messages of 3 to 25 lines, with no media, so the content is many screens tall.
    writeChatFolder(lines, multiLineLog(4000), false);
    // A window that has shown a chat before: the list has had its size.
    open(chatFolder);
    // The probe is installed before the chat is given, so the new chat's very first paint is
    // counted.
    ShapedAtPaint probe(list(), lines);
    viewer->setWidget(values(lines));
    waitLoaded();
    ASSERT_EQ(viewer->messages()->folderPath(), lines);
    ASSERT_EVENTUALLY(probe.paints > 0, 5000);
    EXPECT_EQ(probe.unshaped, 0) << "the lines of the first screen are shaped while the chat is built";

    // One Page Down should move by about this height.
    const int page = list().viewport()->height();
    for (int key = 0; key < 4; ++key) {
        const double y = list().scrollY();
        // Shaped in the loop's idle turns: the view and the screen a Page Down brings.
        ASSERT_EVENTUALLY(ShapedAtPaint::unshapedIn(list(), y, y + 2.0 * page) == 0, 5000) << "key " << key;
        const int paints = probe.paints;
        QTest::keyClick(&list(), Qt::Key_PageDown);
        ASSERT_EVENTUALLY(probe.paints > paints, 5000);
        // At least a page, less one pixel for rounding.
        EXPECT_GE(list().scrollY(), int(y) + page - 1);
        EXPECT_EQ(probe.unshaped, 0) << "key " << key;
    }
}

TEST_F(ChatViewerTest, AFailedLoadReportsAndShowsTheEmptyState)
{
    // This folder was never written, so the load fails.
    open(dir.filePath(QStringLiteral("no/such/chat")));
    EXPECT_EQ(errors, QStringList{"Folder does not exist"});
    EXPECT_EQ(viewer->body(), ChatViewerState::Body::Empty);
    EXPECT_EQ(viewer->messageCount(), 0);
    // With no dates, no sheet is created and the hook is not called.
    viewer->showDatePicker(window.get());
    EXPECT_TRUE(opened.isEmpty()) << "no dates, no sheet";

    // The component stays usable: another folder loads.
    viewer->setWidget(values(chatFolder));
    waitLoaded();
    EXPECT_EQ(viewer->body(), ChatViewerState::Body::List);
    viewer->showDatePicker(window.get());
    EXPECT_EQ(opened, QStringList{"dates"});
}

TEST_F(ChatViewerTest, AFailedLoadClearsTheSearchOfTheChatBefore)
{
    open(chatFolder);
    viewer->toggleSearchBar();
    QTest::keyClicks(viewer->searchField(), QStringLiteral("hello"));
    ASSERT_EQ(viewer->searchResults().size(), 3);
    auto* counter = viewer->findChild<QLabel*>(QStringLiteral("chatSearchCounter"));
    ASSERT_TRUE(counter->isVisible());

    // A folder that does not exist, so the load fails.
    viewer->setWidget(values(dir.filePath(QStringLiteral("chats/gone"))));
    waitLoaded();
    EXPECT_EQ(viewer->body(), ChatViewerState::Body::Empty);
    EXPECT_TRUE(viewer->searchField()->text().isEmpty());
    EXPECT_TRUE(viewer->searchResults().isEmpty());
    EXPECT_EQ(viewer->highlightQuery(), "");
    EXPECT_FALSE(counter->isVisible());
    EXPECT_FALSE(viewer->isSearchBarVisible());
    // The list's own layout drops the highlight as well.
    EXPECT_EQ(list().messageLayout().highlightQuery(), "");
}

// While a long chat is built the UI loop keeps serving input; what the commands show is
// that of the whole chat.
class LongChatViewerTest : public ChatViewerTest {
protected:
    void SetUp() override
    {
        ChatViewerTest::SetUp();
        longFolder = dir.filePath(QStringLiteral("chats/long"));
        // 100 000 messages, no media, so the build runs for many turns of the loop.
        writeChatFolder(longFolder, longLog(100000), false);
    }

    // Opens the short chat, then gives the viewer the long one and waits until its list
    // has begun to grow.
    void startLongBuild()
    {
        open(chatFolder);
        viewer->setWidget(values(longFolder));
        // The long chat's list is published and has items while it is still loading, which is the
        // window the tests below act in.
        ASSERT_EVENTUALLY(viewer->messages()->folderPath() == longFolder && viewer->messageCount() > 0, 10000);
        ASSERT_TRUE(viewer->isLoading());
    }

    static constexpr int longDays = 2000;  // a new day every 50 messages
    // 100 000 / 50 = 2 000 days, so 102 000 items.
    static constexpr int longItems = 100000 + longDays;  // the messages and a header per day
    QString longFolder;
};

TEST_F(LongChatViewerTest, AClickOnAnotherChatIsHandledWhileTheBuildRuns)
{
    auto* other = new QPushButton(QStringLiteral("Other chat"), window.get());
    window->layout()->addWidget(other);
    bool handled = false;
    bool wasLoading = false;
    int builtWhenHandled = -1;
    // The slot reads the viewer's state when the click is handled, then switches back to the short
    // chat.
    QObject::connect(other, &QPushButton::clicked, [&] {
        handled = true;
        wasLoading = viewer->isLoading();
        builtWhenHandled = viewer->messageCount();
        viewer->setWidget(values(chatFolder));
    });
    startLongBuild();
    // The click arrives through the event loop, as the user's would.
    const QPoint at = other->rect().center();
    // Posted events wait in the queue, so the click is handled only if the build gives turns back
    // to the loop.
    QCoreApplication::postEvent(other, new QMouseEvent(QEvent::MouseButtonPress, at, other->mapToGlobal(at),
                                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(other, new QMouseEvent(QEvent::MouseButtonRelease, at, other->mapToGlobal(at),
                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    ASSERT_EVENTUALLY(handled, 10000);
    EXPECT_TRUE(wasLoading);
    EXPECT_LT(builtWhenHandled, longItems) << "handled only after the whole list was built";
    waitLoaded();
    EXPECT_EQ(viewer->messages()->folderPath(), chatFolder);
    EXPECT_EQ(viewer->body(), ChatViewerState::Body::List);
}

TEST_F(LongChatViewerTest, ASwapDuringTheBuildStartsItOver)
{
    startLongBuild();
    // The list under construction, kept to show that the swap replaces it.
    const auto building = viewer->messages();
    viewer->switchSenderReceiver();
    EXPECT_EQ(switches, 1);
    waitLoaded();
    EXPECT_NE(viewer->messages(), building) << "the swap builds a new list from the start";
    EXPECT_EQ(viewer->messageCount(), longItems);
    EXPECT_TRUE(viewer->isSwitched());
    // Ann is the local user: after the swap her messages stand on the left, all others right.
    const int ann = 1;  // the first message, after the first day's header
    ASSERT_TRUE(viewer->messages()->at(ann).own);
    EXPECT_FALSE(viewer->messages()->at(ann).rightSide);
    // Message 1, from the other sender, now on the right.
    EXPECT_TRUE(viewer->messages()->at(ann + 1).rightSide);
    EXPECT_EQ(viewer->body(), ChatViewerState::Body::List);
}

TEST_F(LongChatViewerTest, ASearchAndTheDateSheetAskedForDuringTheBuildCoverTheWholeChat)
{
    std::size_t sheetDates = 0;
    // This replaced hook records how many dates reach the sheet.
    viewerHooks().createDatePickerSheet = [&](const auto& dates, auto) -> QWidget* {
        sheetDates = dates.size();
        opened << QStringLiteral("dates");
        return nullptr;
    };
    startLongBuild();
    viewer->toggleSearchBar();
    QTest::keyClicks(viewer->searchField(), QStringLiteral("needle"));
    // Asked for while the build runs.
    viewer->showDatePicker(window.get());
    EXPECT_TRUE(opened.isEmpty()) << "the sheet waits for the whole list";
    EXPECT_TRUE(viewer->isSearching());
    EXPECT_TRUE(viewer->searchResults().isEmpty()) << "no count of a part of the chat";

    waitLoaded();
    ASSERT_EVENTUALLY(!viewer->isSearching(), 10000);
    EXPECT_EQ(viewer->messageCount(), longItems);
    // Every tenth of 100 000 messages holds "needle".
    EXPECT_EQ(viewer->searchResults().size(), 10000);
    EXPECT_EQ(viewer->searchResults(), viewer->messages()->findHits(QStringLiteral("needle")));
    auto* counter = viewer->findChild<QLabel*>(QStringLiteral("chatSearchCounter"));
    EXPECT_EQ(counter->text(), "1/10000");
    EXPECT_EQ(opened, QStringList{"dates"});
    EXPECT_EQ(sheetDates, viewer->dateIndex().size());
    EXPECT_EQ(sheetDates, std::size_t(longDays));
}

TEST_F(LongChatViewerTest, EveryChangeOfTheQueryEndsWithTheHitsOfTheLastText)
{
    open(longFolder);
    viewer->toggleSearchBar();
    struct Case {
        const char* typed;   // keys typed at once, each a change of the text ('\b' a backspace)
        const char* query;   // the field's text afterwards
    };
    // Typing up "needle", adding a blank, deleting all seven characters, then typing "chat" and
    // narrowing it to "chats". Each key changes the text, so searches overlap, and only the last
    // text's hits may remain.
    for (const Case& c : {Case{"nee", "nee"}, Case{"dle", "needle"}, Case{" ", "needle "},
                          Case{"\b\b\b\b\b\b\b", ""}, Case{"chat", "chat"}, Case{"s", "chats"}}) {
        for (const char* k = c.typed; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(viewer->searchField(), Qt::Key_Backspace);
            else
                QTest::keyClicks(viewer->searchField(), QString(QChar(*k)));
        }
        ASSERT_EQ(viewer->searchField()->text(), QString::fromUtf8(c.query));
        ASSERT_EVENTUALLY(!viewer->isSearching(), 10000);
        // Compared with a direct search of the whole list for the same text.
        EXPECT_EQ(viewer->searchResults(), viewer->messages()->findHits(QString::fromUtf8(c.query))) << c.query;
    }
    EXPECT_TRUE(viewer->searchResults().isEmpty()) << "no message holds \"chats\"";
    // A query that narrows the last one: the hits of "chat" are the messages without a needle.
    viewer->searchField()->setText(QStringLiteral("chat"));
    ASSERT_EVENTUALLY(!viewer->isSearching(), 10000);
    // 100 000 messages minus the 10 000 that hold a needle.
    EXPECT_EQ(viewer->searchResults().size(), 90000);
}

TEST_F(ChatViewerTest, ADateChosenInTheSheetIsJumpedToNearTheTop)
{
    // The real hooks, so the real sheet is pushed as a route.
    viewerHooks() = savedHooks;  // the real sheet
    open(chatFolder);
    viewer->showDatePicker(viewer);
    ASSERT_EVENTUALLY(nav->depth() == 2, 2000);
    auto* sheet = qobject_cast<DatePickerSheet*>(nav->currentRoute()->content());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->dates().size(), viewer->dateIndex().size());
    // The header of the last day.
    const int target = viewer->dateIndex().back().index;
    sheet->select(target);
    ASSERT_EVENTUALLY(nav->depth() == 1 && list().scrollY() > 0, 2000);
    // The chosen date is placed at 0.05 of the height.
    EXPECT_EQ(list().scrollY(), expectedScroll(target, 0.05));
}

TEST_F(ChatViewerTest, TheMediaLibraryNeedsMediaFiles)
{
    const QString bare = dir.filePath(QStringLiteral("chats/bare"));
    // No media is written; only the log.
    writeChatFolder(bare, {"2/2/22, 10:00 - Cy: hi"}, false);
    open(bare);
    viewer->openMediaLibrary(window.get());
    EXPECT_EQ(noticeText(), "No media found in this chat.");
    EXPECT_TRUE(opened.isEmpty());

    // A file of no media kind still counts: the library opens and shows its empty tabs.
    const QString hidden = dir.filePath(QStringLiteral("chats/hidden"));
    writeChatFolder(hidden, {"2/2/22, 10:00 - Cy: hi"}, false);
    // A hidden file of no media kind, which is the library's one file.
    writeFile(hidden + QStringLiteral("/.DS_Store"), "x");
    viewer->setWidget(values(hidden));
    waitLoaded();
    viewer->openMediaLibrary(window.get());
    EXPECT_EQ(opened, QStringList{"library 1"});
}

TEST_F(ChatViewerTest, ASecondAudioBubbleReplacesTheFirstAndEndsAsIdle)
{
    open(chatFolder);
    const int first = indexOf(MessageKind::Audio, 0);
    const int second = indexOf(MessageKind::Audio, 1);
    clickItem(first);
    ASSERT_EVENTUALLY(viewer->isPlaying(), 2000);
    EXPECT_EQ(viewer->currentAudioPath().value_or(QString()), chatFolder + QStringLiteral("/voice-1.wav"));
    // The player is stopped before each play, even the first.
    EXPECT_EQ(audio->events, (QStringList{"stop", "play voice-1.wav"}));
    EXPECT_EQ(noticeText(), "Playing audio...");
    // The playing bubble's action centre reports as not clickable.
    EXPECT_FALSE(list().hitAt(list().viewportPointOf(list().messageLayout().geometry(first).action.center()
                                                     + QPointF(0, list().messageLayout().itemTop(first))))
                     .isClickable())
        << "the playing bubble ignores clicks";

    clickItem(second);
    ASSERT_EVENTUALLY(viewer->currentAudioPath() == chatFolder + QStringLiteral("/voice-2.wav"), 2000);
    EXPECT_EQ(audio->events, (QStringList{"stop", "play voice-1.wav", "stop", "play voice-2.wav"}));
    EXPECT_TRUE(list().messageLayout().isAudioPlaying(chatFolder + QStringLiteral("/voice-2.wav")));
    EXPECT_FALSE(list().messageLayout().isAudioPlaying(chatFolder + QStringLiteral("/voice-1.wav")));

    // Playing to the end: idle again, the notice gone, no other notice.
    audio->complete();
    // The player's end is handled synchronously through the stored callback.
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_FALSE(viewer->currentAudioPath().has_value());
    EXPECT_EQ(noticeText(), "");
    clickItem(second);
    ASSERT_EVENTUALLY(viewer->isPlaying(), 2000) << "clickable again";
}

TEST_F(ChatViewerTest, StopShowsAudioStoppedAndAFailureIsReported)
{
    open(chatFolder);
    clickItem(indexOf(MessageKind::Audio));
    ASSERT_EVENTUALLY(viewer->isPlaying(), 2000);
    QWidget* notice = Notices::current(viewer);
    ASSERT_TRUE(notice);
    // The notice's stop button, found by its object name.
    auto* stop = notice->findChild<QPushButton*>(QStringLiteral("audioStop"));
    ASSERT_TRUE(stop);
    stop->click();
    ASSERT_EVENTUALLY(!viewer->isPlaying(), 2000);
    EXPECT_EQ(noticeText(), "Audio stopped");
    EXPECT_EQ(audio->events.last(), "stop");

    // The player gives up on the file after accepting it.
    clickItem(indexOf(MessageKind::Audio));
    // Playing starts again, so the failure below hits a running playback.
    ASSERT_EVENTUALLY(viewer->isPlaying(), 2000);
    audio->fail(QStringLiteral("Unsupported format"));
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_EQ(errors, QStringList{"Cannot play audio: Unsupported format"});
    EXPECT_NE(noticeText(), "Playing audio...");

    // The player refuses the file outright.
    audio->canPlay = false;
    // With canPlay false, play() returns false and the click is reported as an error.
    clickItem(indexOf(MessageKind::Audio));
    ASSERT_EVENTUALLY(errors.size() == 2, 2000);
    // Only the prefix is fixed, since this text does not come from the player's error callback.
    EXPECT_TRUE(errors[1].startsWith("Cannot play audio: ")) << errors[1].toStdString();
    EXPECT_FALSE(viewer->isPlaying());
}

TEST_F(ChatViewerTest, FilesGoneAfterTheListWasBuiltAreReported)
{
    open(chatFolder);
    // Both files are removed after the list was built, so the click finds them missing.
    ASSERT_TRUE(QFile::remove(chatFolder + QStringLiteral("/voice-1.wav")));
    ASSERT_TRUE(QFile::remove(chatFolder + QStringLiteral("/clip.mp4")));
    clickItem(indexOf(MessageKind::Audio));
    ASSERT_EVENTUALLY(errors.size() == 1, 2000);
    clickItem(indexOf(MessageKind::Video));
    ASSERT_EVENTUALLY(errors.size() == 2, 2000);
    EXPECT_EQ(errors, (QStringList{"Audio file not found", "Video file not found"}));
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ChatViewerTest, MediaBubblesOpenTheirViewersAndAMissingPdfIsLookedFor)
{
    open(chatFolder);
    clickItem(indexOf(MessageKind::Image));
    clickItem(indexOf(MessageKind::Video));
    ASSERT_EVENTUALLY(opened.size() == 2, 2000);
    EXPECT_EQ(opened[0], QStringLiteral("image ") + chatFolder + QStringLiteral("/IMG-0001.png"));
    EXPECT_EQ(opened[1], QStringLiteral("video ") + chatFolder + QStringLiteral("/clip.mp4"));

    // The PDF's name holds a blank; the folder now has it with an underscore.
    ASSERT_TRUE(QFile::rename(chatFolder + QStringLiteral("/my doc.pdf"), chatFolder + QStringLiteral("/my_doc.pdf")));
    // The viewer looks for the name with an underscore in place of the blank.
    clickItem(indexOf(MessageKind::Pdf));
    ASSERT_EVENTUALLY(opened.size() == 3, 2000);
    EXPECT_EQ(opened[2], QStringLiteral("pdf ") + chatFolder + QStringLiteral("/my_doc.pdf"));

    ASSERT_TRUE(QFile::remove(chatFolder + QStringLiteral("/my_doc.pdf")));
    clickItem(indexOf(MessageKind::Pdf));
    ASSERT_EVENTUALLY(!errors.isEmpty(), 2000);
    // When neither name exists, the error gives the path from the log, with its blank.
    EXPECT_EQ(errors, QStringList{QStringLiteral("PDF file not found at: ") + chatFolder + QStringLiteral("/my doc.pdf")});
}

TEST_F(ChatViewerTest, ALinkThePlatformCannotOpenIsReported)
{
    open(chatFolder);
    const int link = indexOf(MessageKind::Link);
    // The fake opener starts unable to open the link, so the first click is reported.
    clickItem(link);
    EXPECT_EQ(errors, QStringList{"Cannot open URL: https://example.com/page"});
    engine.urlLauncher->canOpen = true;
    clickItem(link);
    ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
    EXPECT_EQ(engine.urlLauncher->launched.back(), QUrl("https://example.com/page"));
    EXPECT_EQ(errors.size(), 1);
    // The opener claims the link and then finds no browser for it: that is reported too.
    engine.urlLauncher->launchAnswer = false;
    // The opener accepted the link but its launch returned false.
    clickItem(link);
    EXPECT_EQ(engine.urlLauncher->launched.size(), 2u);
    EXPECT_EQ(errors, (QStringList{"Cannot open URL: https://example.com/page", "Cannot open URL: https://example.com/page"}));
}

TEST_F(ChatViewerTest, AMapLinkShowsALocationBubbleThatOpensTheMap)
{
    // Tiles come from nowhere here: the bubble shows its background, pin and chip.
    qputenv("DOVRIN_MAP_TILE_URL", "http://127.0.0.1:1/{z}/{x}/{y}.png");
    // One message with a map link, one plain reply, no media.
    const QString folder = dir.filePath(QStringLiteral("chats/places"));
    writeChatFolder(folder, {"1/1/21, 9:00 AM - Ann: here https://maps.google.com/?q=52.52,13.405",
                             "1/1/21, 9:01 AM - Bo: ok"},
                    false);
    open(folder);
    const int link = indexOf(MessageKind::Link);
    // The link was recognised as a place, so its bubble draws a location.
    ASSERT_NE(list().messageLayout().locationOf(link), nullptr);
    engine.urlLauncher->canOpen = true;
    clickItem(link);
    ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
    EXPECT_EQ(engine.urlLauncher->launched.back(), QUrl("https://maps.google.com/?q=52.52,13.405"));
    // One the opener cannot handle does nothing and reports nothing.
    engine.urlLauncher->canOpen = false;
    // canOpen is false, so nothing is launched.
    clickItem(link);
    EXPECT_EQ(engine.urlLauncher->launched.size(), 1u);
    EXPECT_TRUE(errors.isEmpty());
    qunsetenv("DOVRIN_MAP_TILE_URL");
}

TEST_F(ChatViewerTest, TheRealViewersAndTheLibraryOpenOverTheChat)
{
    viewerHooks() = savedHooks;
    open(chatFolder);
    clickItem(indexOf(MessageKind::Image));
    ASSERT_EVENTUALLY(nav->depth() == 2, 2000);
    auto* image = qobject_cast<FullScreenImageView*>(nav->currentRoute()->content());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->filePath(), chatFolder + QStringLiteral("/IMG-0001.png"));
    // Escape closes the image view and pops its route.
    QTest::keyClick(image, Qt::Key_Escape);
    ASSERT_EVENTUALLY(nav->depth() == 1, 2000);

    clickItem(indexOf(MessageKind::Pdf));
    ASSERT_EVENTUALLY(nav->depth() == 2, 2000);
    ASSERT_TRUE(qobject_cast<PDFViewerScreen*>(nav->currentRoute()->content()));
    // The PDF screen is popped by hand.
    nav->pop();
    QCoreApplication::processEvents();

    viewer->openMediaLibrary(viewer);
    ASSERT_EVENTUALLY(nav->depth() == 2, 2000);
    auto* library = qobject_cast<MediaLibraryScreen*>(nav->currentRoute()->content());
    ASSERT_TRUE(library);
    EXPECT_EQ(library->photos(), QStringList{"IMG-0001.png"});
    EXPECT_EQ(library->folderPath(), chatFolder);
    // The library is sized to stay within these bounds inside the 900 × 700 window.
    EXPECT_LE(library->width(), 780);
    EXPECT_LE(library->height(), 600);
}

TEST_F(ChatViewerTest, SavingAnArchiveTakesTheNextFreeName)
{
    open(chatFolder);
    QTemporaryDir target;
    writeFile(target.filePath("notes.zip"), "older");
    // notes.zip and notes_(1).zip are taken, so the copy must become notes_(2).zip.
    writeFile(target.filePath("notes_(1).zip"), "old");
    // One queued answer from the fake dialog; the next request finds none and counts as a cancel.
    engine.fileDialogs->answers.push_back(target.path());
    const int archive = indexOf(MessageKind::Archive);
    clickItem(archive);
    ASSERT_EVENTUALLY(noticeText().startsWith("File downloaded successfully!"), 3000);
    EXPECT_EQ(engine.fileDialogs->requests.back().title, "Choose download location for notes.zip");
    EXPECT_EQ(noticeText(), QStringLiteral("File downloaded successfully!\n\nFile: notes_(2).zip\nLocation: ")
                                + target.path());
    QFile copy(target.filePath("notes_(2).zip"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("PK\x03\x04 archive bytes"));
    // The copy runs under a progress dialog pushed as a route, which is gone once it ends.
    ASSERT_EVENTUALLY(nav->depth() == 1, 2000) << "the progress dialog closed";
    EXPECT_TRUE(errors.isEmpty());

    // Cancelling the chooser shows nothing and copies nothing.
    Notices::hideCurrent(viewer);
    // This click finds no queued answer, so the chooser is cancelled.
    clickItem(archive);
    QTest::qWait(50);
    EXPECT_EQ(noticeText(), "");
    // The two older files and the one copy.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), 3);

    // The archive vanished from the chat folder.
    ASSERT_TRUE(QFile::remove(chatFolder + QStringLiteral("/notes.zip")));
    // This time the chooser answers, but the source is gone.
    engine.fileDialogs->answers.push_back(target.path());
    clickItem(archive);
    ASSERT_EVENTUALLY(!errors.isEmpty(), 3000);
    EXPECT_EQ(errors, QStringList{"Download failed: Exception: Source file not found"});
    ASSERT_EVENTUALLY(nav->depth() == 1, 2000);
}

TEST_F(ChatViewerTest, RemovalReleasesThePlayerItPlayedOn)
{
    open(chatFolder);
    clickItem(indexOf(MessageKind::Audio));
    ASSERT_EVENTUALLY(viewer->isPlaying(), 2000);
    audio->events.clear();
    // The viewer is deleted directly, not popped by the navigator.
    delete viewer.data();
    // Removal stops the player and then releases it.
    EXPECT_EQ(audio->events, (QStringList{"stop", "release"}));
    EXPECT_FALSE(audio->onComplete) << "no callback into a gone viewer";
}

} // namespace
