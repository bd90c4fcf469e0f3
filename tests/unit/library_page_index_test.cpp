// The import page's hold on the library index: loading the whole object, appending and
// writing it back, refusals, and that an index it could not read is never written over.
#include "library/archive_checks.h"
#include "library/page_alerts.h"
#include "library/page_chat_index.h"
#include "unit/library_test_support.h"

#include <QCoroTask>
#include <QSemaphore>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;

namespace {

// kNew is the entry each import adds. kNewJson is the exact compact text it must encode to, with
// its members in name, folder, date, time order.
const ChatMapEntry kNew{QStringLiteral("Ben & Anna"), QStringLiteral("1700000000000"), QStringLiteral("2024-06-03"),
                        QStringLiteral("15:15:31")};
const QByteArray kNewJson =
    R"({"name":"Ben & Anna","folder":"1700000000000","date":"2024-06-03","time":"15:15:31"})";

class PageIndexTest : public dovrin::testing::LibraryFixture {
protected:
    // open runs the page's load step to completion. add runs the add step and returns its alert
    // text, or nullopt when the entry was written.
    void open() { QCoro::waitFor(index->_checkAndCreateChatsFolder()); }
    std::optional<QString> add(const ChatMapEntry& entry) { return QCoro::waitFor(index->_addNewChat(entry)); }

    // Each test gets a fresh index object and calls open before add, except the test that checks
    // whether add waits for a load that was started but not awaited.
    std::shared_ptr<PageChatIndex> index = PageChatIndex::create();
};

TEST_F(PageIndexTest, AMissingIndexIsCreatedEmptyAndTheFirstImportIsWrittenToIt)
{
    open();
    // A missing index file is created holding the empty list before any import touches it.
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));
    ASSERT_TRUE(index->chatIndex());
    EXPECT_EQ(add(kNew), std::nullopt);
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[)") + kNewJson + "]}");
}

TEST_F(PageIndexTest, TheWholeObjectIsWrittenBackWithEveryMemberInItsPlace)
{
    const QByteArray old = R"({"name":"Old","folder":"1","date":"2023-01-01","time":"09:00:00","pinned":true})";
    // The seeded file has members before and after chatMap, an entry key the program does not use,
    // a non-ASCII string and an escaped newline. The write-back must keep all of them in place and
    // only append to chatMap.
    seedLibrary(R"({"version":2,"chatMap":[)" + old + R"(],"theme":{"dark":false,"names":["é","\n"]}})");
    open();
    EXPECT_EQ(add(kNew), std::nullopt);
    EXPECT_EQ(readAll(indexFile()),
              R"({"version":2,"chatMap":[)" + old + "," + kNewJson + R"(],"theme":{"dark":false,"names":["é","\n"]}})");

    // A second import on the same page adds to what the first one wrote.
    ChatMapEntry second = kNew;
    // Same name, different folder: the add is accepted, so only the pair of name and folder counts
    // as already present.
    second.folder = QStringLiteral("1700000000001");
    EXPECT_EQ(add(second), std::nullopt);
    // The second write is decoded rather than compared byte for byte. Only the count and the
    // folder at the end matter here.
    const auto written = decodeIndexObject(readAll(indexFile()));
    ASSERT_TRUE(written);
    ASSERT_EQ((*written)["chatMap"].size(), 3u);
    EXPECT_EQ((*written)["chatMap"][2]["folder"], "1700000000001");
}

// One refusal case: a label that names the test, the entry offered, and the alert text expected
// back.
struct Refusal {
    const char* label;
    ChatMapEntry entry;
    const char16_t* text;
};

class PageIndexRefusalTest : public PageIndexTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PageIndexRefusalTest, ARefusedEntryLeavesTheFileAndTheObjectAsTheyWere)
{
    // The file already holds kNew, so offering kNew again is refused as an existing combination.
    const QByteArray text = R"({"chatMap":[)" + kNewJson + "]}";
    seedLibrary(text);
    open();
    EXPECT_EQ(add(GetParam().entry), QString::fromUtf16(GetParam().text));
    // A refusal writes nothing. It also leaves the in-memory object at one entry, so a later add
    // cannot carry the refused entry to disk.
    EXPECT_EQ(readAll(indexFile()), text);
    EXPECT_EQ(index->chatIndex()->at("chatMap").size(), 1u);
}

// An empty name and an empty folder share one message. The duplicate of the seeded entry gets the
// existing-combination message.
INSTANTIATE_TEST_SUITE_P(
    Entries, PageIndexRefusalTest,
    ::testing::Values(
        Refusal{"emptyName", {QString(), QStringLiteral("1700000000009"), QStringLiteral("d"), QStringLiteral("t")},
                kEmptyNameOrFolderMessage},
        Refusal{"emptyFolder", {QStringLiteral("Anna"), QString(), QStringLiteral("d"), QStringLiteral("t")},
                kEmptyNameOrFolderMessage},
        Refusal{"sameNameAndFolder", kNew, kCombinationExistsMessage}),
    [](const auto& info) { return std::string(info.param.label); });

struct Unusable {
    const char* label;
    QByteArray text;
};

class PageIndexUnusableTest : public PageIndexTest, public ::testing::WithParamInterface<Unusable> {};

TEST_P(PageIndexUnusableTest, AnUnreadableIndexIsKeptAsideAndRebuiltBeforeTheEntryIsWritten)
{
    // The second argument places a chat folder on disk. The rebuilt index must hold an entry for
    // it first, before the import.
    seedLibrary(GetParam().text, {QStringLiteral("1600000000000")});
    open();
    // takeNotice hands over the message about the kept copy once, and returns nothing after that.
    const auto notice = index->takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(index->takeNotice()) << "told once";
    // There must be exactly one copy matching chat_map.json.damaged-*. It holds the unreadable
    // bytes unchanged, and the notice names it.
    const QStringList kept = QDir(chatsDir()).entryList({QStringLiteral("chat_map.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(notice->contains(kept[0]));
    EXPECT_EQ(readAll(chatsDir() + QLatin1Char('/') + kept[0]), GetParam().text);

    // The add writes over the rebuilt index, not the damaged one, so the recovered chat comes
    // first and the import follows it.
    EXPECT_EQ(add(kNew), std::nullopt);
    const auto written = decodeChatMap(readAll(indexFile()));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2u);
    EXPECT_EQ(ChatMapEntry::fromJson(written->at(0)).folder, QStringLiteral("1600000000000"));
    EXPECT_EQ(ChatMapEntry::fromJson(written->at(0)).name, QStringLiteral("Anna"));
    EXPECT_EQ(ChatMapEntry::fromJson(written->at(1)).folder, kNew.folder);
}

// Each text fails to load for a different reason: truncated JSON, a leading byte order mark, an
// array at the top level, an invalid UTF-8 sequence, and a chatMap that is text.
INSTANTIATE_TEST_SUITE_P(Files, PageIndexUnusableTest,
                         ::testing::Values(Unusable{"notJson", R"({"chatMap":[{"name":"A")"},
                                           Unusable{"byteOrderMark", "\xEF\xBB\xBF{\"chatMap\":[]}"},
                                           Unusable{"topLevelArray", R"([{"name":"A","folder":"1"}])"},
                                           Unusable{"invalidUtf8", "{\"chatMap\":[{\"name\":\"\xC3\x28\"}]}"},
                                           Unusable{"listIsText", R"({"chatMap":"none","keep":1})"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PageIndexTest, AMissingOrNullListIsTheEmptyLibrary)
{
    // An object with no chatMap, or with a null one, loads as an empty library. The add then
    // writes a one-entry list beside the untouched keep member.
    for (const QByteArray& text : {QByteArray(R"({"keep":1})"), QByteArray(R"({"chatMap":null,"keep":1})")}) {
        seedLibrary(text);
        // A new index for each pass makes the second pass load the newly seeded file instead of
        // reusing the object from the first pass.
        index = PageChatIndex::create();
        open();
        EXPECT_EQ(add(kNew), std::nullopt) << text.toStdString();
        const auto written = decodeIndexObject(readAll(indexFile()));
        ASSERT_TRUE(written);
        EXPECT_EQ((*written)["keep"], 1);
        ASSERT_EQ((*written)["chatMap"].size(), 1u);
        EXPECT_EQ((*written)["chatMap"][0]["folder"], "1700000000000");
    }
}

TEST_F(PageIndexTest, AnEntryWhoseWriteFailedIsNotWrittenByTheNextImport)
{
    open();
    // The file's place is taken by a folder: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(indexFile()));
    // A directory at the index path makes the replacing write fail, while the folder for the chat
    // can still be made.
    ASSERT_TRUE(QDir().mkpath(indexFile()));
    // The failed write reports the extraction failure message, and the entry is taken back out of
    // the in-memory list.
    EXPECT_EQ(add(kNew), QString::fromUtf16(kExtractionFailedMessage));
    EXPECT_TRUE(index->chatIndex()->at("chatMap").empty());

    // With the directory gone, the next add must write only its own entry, which shows that the
    // failed one was not left pending in memory.
    ASSERT_TRUE(QDir(indexFile()).removeRecursively());
    ChatMapEntry next = kNew;
    next.folder = QStringLiteral("1700000000005");
    EXPECT_EQ(add(next), std::nullopt);
    const auto written = decodeIndexObject(readAll(indexFile()));
    ASSERT_TRUE(written);
    ASSERT_EQ((*written)["chatMap"].size(), 1u);
    EXPECT_EQ((*written)["chatMap"][0]["folder"], "1700000000005");
}

TEST_F(PageIndexTest, AnImportWaitsForTheLoadThePageStarted)
{
    seedLibrary(R"({"chatMap":[],"keep":true})");
    // Holds the index worker, so the page's load is certain to be still under way.
    QSemaphore gate;
    // This task occupies the worker until release.
    auto held = QtConcurrent::run(indexWorker(), [&gate] { gate.acquire(); });
    auto start = index->_checkAndCreateChatsFolder();  // not awaited, as the page does
    // The add is started while the load is held. Processing events gives any part of the add that
    // does not wait for the load the chance to run.
    auto adding = index->_addNewChat(kNew);
    QCoreApplication::processEvents();
    EXPECT_FALSE(adding.isReady()) << "the add step waits for the index";
    gate.release();
    // After release, the add completes against the loaded object, so the file keeps its keep
    // member and gains the new entry.
    EXPECT_EQ(QCoro::waitFor(std::move(adding)), std::nullopt);
    EXPECT_EQ(readAll(indexFile()), R"({"chatMap":[)" + kNewJson + R"(],"keep":true})");
    // The blocking task is joined, so nothing from this test is still running on the worker
    // afterwards.
    held.waitForFinished();
}

// A file name, the alert title expected for it, and the text its message must start with.
struct NotZipCase {
    const char* fileName;
    const char16_t* title;
    const char16_t* messageStart;
};

class PageNotZipAlertTest : public ::testing::TestWithParam<NotZipCase> {};

TEST_P(PageNotZipAlertTest, TheTextAfterTheLastDotChoosesTitleAndMessage)
{
    const AlertText alert = pageUserFriendlyErrorAlert(QString::fromUtf8(GetParam().fileName));
    EXPECT_EQ(alert.title, QString::fromUtf16(GetParam().title));
    // Only the opening of each message is compared here. The full texts are pinned in the test
    // that follows.
    EXPECT_TRUE(alert.message.startsWith(QString::fromUtf16(GetParam().messageStart))) << alert.message.toStdString();
}

// The extension after the last dot chooses the alert, whatever its case. Archive, document and
// media extensions each have their own texts, and .tar.gz is matched by gz. Other extensions,
// including jpeg, and a missing or empty extension, fall to the general text.
INSTANTIATE_TEST_SUITE_P(
    Names, PageNotZipAlertTest,
    ::testing::Values(NotZipCase{"chat.rar", u"RAR Files Not Supported", u"RAR files are not supported."},
                      NotZipCase{"CHAT.7Z", u"7Z Files Not Supported", u"7Z files are not supported."},
                      NotZipCase{"chat.tar", u"TAR/GZ Files Not Supported", u"TAR/GZ files are not supported."},
                      NotZipCase{"backup.tar.gz", u"TAR/GZ Files Not Supported", u"TAR/GZ files are not supported."},
                      NotZipCase{"notes.txt", u"Document Files Not Supported", u"Document files are not supported."},
                      NotZipCase{"notes.Doc", u"Document Files Not Supported", u"Document files are not supported."},
                      NotZipCase{"notes.pdf", u"Document Files Not Supported", u"Document files are not supported."},
                      NotZipCase{"photo.jpg", u"Media Files Not Supported", u"Media files are not supported."},
                      NotZipCase{"photo.PNG", u"Media Files Not Supported", u"Media files are not supported."},
                      NotZipCase{"clip.mp4", u"Media Files Not Supported", u"Media files are not supported."},
                      NotZipCase{"photo.jpeg", u"Invalid File Type", u"Only ZIP files containing"},
                      NotZipCase{"export", u"Invalid File Type", u"Only ZIP files containing"},
                      NotZipCase{"archive.", u"Invalid File Type", u"Only ZIP files containing"}));

TEST(PageNotZipAlertMessages, TheLongMessagesCarryTheirGuides)
{
    // The RAR message adds numbered export steps, the document message adds a note, the general
    // message has its own steps, and the 7Z message is only the opening sentence.
    EXPECT_EQ(pageUserFriendlyErrorAlert(QStringLiteral("a.rar")).message,
              QStringLiteral("RAR files are not supported. Please select a ZIP file containing your WhatsApp Chat "
                             "Export.\n\nTo export from WhatsApp:\n1. Open the chat in WhatsApp\n2. Tap the 3 dots "
                             "menu\n3. Select \"More\" \u2192 \"Export chat\"\n4. Choose \"Include media\" or "
                             "\"Without media\"\n5. Save as ZIP file"));
    EXPECT_EQ(pageUserFriendlyErrorAlert(QStringLiteral("a.txt")).message,
              QStringLiteral("Document files are not supported. Please select a ZIP file containing your WhatsApp "
                             "Chat Export.\n\nNote: WhatsApp exports chats as ZIP files, not individual text files."));
    EXPECT_EQ(pageUserFriendlyErrorAlert(QStringLiteral("a.bin")).message,
              QStringLiteral("Only ZIP files containing WhatsApp Chat Exports are supported.\n\nTo export from "
                             "WhatsApp:\n1. Open the chat\n2. Tap 3 dots \u2192 More \u2192 Export chat\n3. Choose "
                             "include/exclude media\n4. Save the ZIP file\n5. Select that ZIP file here"));
    EXPECT_EQ(pageUserFriendlyErrorAlert(QStringLiteral("a.7z")).message,
              QStringLiteral("7Z files are not supported. Please select a ZIP file containing your WhatsApp Chat Export."));
}

} // namespace
