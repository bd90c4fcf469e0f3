// The incognito reader on real archives and a real documents folder: a run from the
// file dialog to the opened chat, every way it fails, and every way it stops standing
// while its archive is half unpacked.
#include "library/incognito_reader.h"
#include "support/gated_extractor.h"
#include "support/wait_until.h"
#include "support/zip_builder.h"
#include "unit/library_test_support.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <ostream>

using namespace dovrin;
using namespace dovrin::library;
using dovrin::testing::GatedExtractor;
using dovrin::testing::readAll;
using dovrin::testing::writeAll;
using dovrin::testing::ZipBuilder;
using End = IncognitoOutcome::End;

namespace {

// A log with two senders, used as the content of every chat archive.
const QByteArray kLog = "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: Hello\n";
const QString kLogName = QStringLiteral("WhatsApp Chat with Anna.txt");

class IncognitoReaderTest : public dovrin::testing::LibraryFixture {
protected:
    IncognitoReaderTest()
    {
        // The real extractor is wrapped in a gate and registered as the ZIP extractor, so tests
        // can hold extraction partway and act on the reader meanwhile.
        gate = std::make_shared<GatedExtractor>(host::plugins::createZipExtractor());
        engine.registry.registerPlugin<platform::ZipExtractor>(gate);
        progress.status.subscribe([this](const QString& s) { statuses << s; });
    }

    void TearDown() override
    {
        // Opening the gate lets held extractions finish, then the pool is waited on for up to 5000
        // ms, so no worker is still writing when the fixture's folders go.
        gate->open();
        QThreadPool::globalInstance()->waitForDone(5000);
    }

    QString incognito() const { return engine.documents() + QStringLiteral("/incognito"); }

    QString archive(const QString& name, const ZipBuilder& zip)
    {
        const QString path = engine.root.path() + QStringLiteral("/picked/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(zip.write(path)) << ZipBuilder::lastError().toStdString();
        return path;
    }
    QString chatArchive(const QString& name = QStringLiteral("chat.zip"), const QByteArray& log = kLog)
    {
        return archive(name, ZipBuilder().file(kLogName, log).file(QStringLiteral("IMG-0001.jpg"), "jpeg"));
    }

    // Returns the run without waiting, so midway tests can stop it while the gate holds it. The
    // lambda tells the reader whether its owner is still open.
    QCoro::Task<IncognitoOutcome> start(const std::optional<QString>& answer)
    {
        engine.fileDialogs->answers.push_back(answer);
        return reader->pickAndOpen(&progress, [this] { return ownerOpen; });
    }
    IncognitoOutcome run(const std::optional<QString>& answer) { return QCoro::waitFor(start(answer)); }

    // A chat opened by an earlier run, still in the folder.
    void openEarlierChat() { ASSERT_EQ(run(chatArchive(QStringLiteral("earlier.zip"))).end, End::opened); }

    std::shared_ptr<GatedExtractor> gate;
    // A new reader for each test, so no run or folder state carries over between tests.
    std::shared_ptr<IncognitoReader> reader = IncognitoReader::create();
    ImportProgress progress;
    QStringList statuses;
    bool ownerOpen = true;
};

TEST_F(IncognitoReaderTest, AnArchiveOpensFromAFreshFolderOutsideTheLibrary)
{
    // A file from an earlier session, which must be gone once the new archive opens.
    ASSERT_TRUE(writeAll(incognito() + QStringLiteral("/left over.txt"), "old"));
    const IncognitoOutcome out = run(chatArchive());

    EXPECT_EQ(out.end, End::opened);
    EXPECT_EQ(out.fileName, QStringLiteral("chat.zip"));
    EXPECT_EQ(out.folder, incognito());
    EXPECT_TRUE(out.tookFolder);
    EXPECT_EQ(readAll(incognito() + QLatin1Char('/') + kLogName), kLog);
    EXPECT_FALSE(QFileInfo::exists(incognito() + QStringLiteral("/left over.txt")));
    // An incognito run writes nothing into the library's chats folder.
    EXPECT_FALSE(QFileInfo::exists(chatsDir())) << "the library is not touched";
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses.first(), QString::fromUtf16(kExtractingAndLoadingStatus));
    // The second status is the extractor's "Extracting…" text followed by details of the current
    // step.
    EXPECT_TRUE(statuses[1].startsWith(QStringLiteral("Extracting\u2026 "))) << statuses.join(u'|').toStdString();
    EXPECT_EQ(statuses.last(), QString::fromUtf16(kValidatingChatStatus));
    EXPECT_GT(progress.progress.value(), 0.0);
}

// Each value is one way a pick fails, set up in the switch below.
enum class Pick { cancel, noDialog, notZip, damaged, bomb, logInSubFolder };

struct FailureCase {
    const char* name;
    Pick pick;
    End end;
    bool earlierChatStays;  // the folder is only cleared once the archive is accepted
    const char16_t* extractionMessage;  // what extractionFailedMessage says, for a failed extraction
};

// Lets GoogleTest print a case by its name instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class IncognitoReaderFailureTest : public IncognitoReaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IncognitoReaderFailureTest, EndsInItsReasonAndLeavesNoPartOfTheArchive)
{
    const FailureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openEarlierChat());
    // Left empty for `cancel` and `noDialog`. An empty answer is a cancelled pick, and with no
    // dialog plugin there is nothing to answer.
    std::optional<QString> answer;
    switch (c.pick) {
    case Pick::cancel:
        break;
    case Pick::noDialog:
        engine.registry.unregisterPlugin<platform::FileDialogs>();
        break;
    case Pick::notZip:
        answer = engine.root.path() + QStringLiteral("/notes.pdf");
        ASSERT_TRUE(writeAll(*answer, "%PDF-1.4"));
        break;
    case Pick::damaged: {
        answer = archive(QStringLiteral("broken.zip"),
                         ZipBuilder().file(kLogName, kLog).file(QStringLiteral("a.jpg"), ZipBuilder::randomBytes(100'000),
                                                                ZipBuilder::Store));
        // Keeping only 3000 bytes cuts the stored 100 000-byte image and the archive's end.
        ASSERT_TRUE(ZipBuilder::truncate(*answer, 3000));
        break;
    }
    case Pick::bomb:
        answer = engine.root.path() + QStringLiteral("/bomb.zip");
        // The bomb archive is expected to end with the too-large message, not the generic
        // extraction failure.
        ASSERT_TRUE(ZipBuilder::bomb(kLog).write(*answer));
        break;
    case Pick::logInSubFolder:
        // The log sits only under "Media/", so nothing at the top level counts as chat data.
        answer = archive(QStringLiteral("nested.zip"), ZipBuilder().file(QStringLiteral("Media/chat.txt"), kLog));
        break;
    }

    const IncognitoOutcome out = run(answer);
    EXPECT_EQ(out.end, c.end);
    // The three cases that fail before an archive is accepted (cancel, no dialog, not a ZIP) never
    // take the folder, so the earlier chat stays. The other three take the folder and must leave
    // nothing.
    EXPECT_EQ(out.tookFolder, !c.earlierChatStays);
    if (c.earlierChatStays) {
        EXPECT_EQ(readAll(incognito() + QLatin1Char('/') + kLogName), kLog) << "the open chat is untouched";
    } else {
        EXPECT_FALSE(QFileInfo::exists(incognito())) << "nothing of the archive stays on disk";
    }
    if (c.pick == Pick::notZip) {
        EXPECT_EQ(out.fileName, QStringLiteral("notes.pdf"));
    }
    if (c.extractionMessage) {
        EXPECT_EQ(extractionFailedMessage(out.extraction), QString::fromUtf16(c.extractionMessage));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, IncognitoReaderFailureTest,
    ::testing::Values(FailureCase{"Cancelled", Pick::cancel, End::cancelled, true, nullptr},
                      FailureCase{"NoDialog", Pick::noDialog, End::dialogFailed, true, nullptr},
                      FailureCase{"NotZip", Pick::notZip, End::refused, true, nullptr},
                      FailureCase{"Damaged", Pick::damaged, End::extractionFailed, false, kExtractionFailedMessage},
                      FailureCase{"Bomb", Pick::bomb, End::extractionFailed, false, kTooLargeForLibraryMessage},
                      FailureCase{"LogInSubFolder", Pick::logInSubFolder, End::noChatData, false, nullptr}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Each value stops a run while its extraction is held at the gate.
enum class Midway { wipe, close, ownerGone, end };

struct MidwayCase {
    const char* name;
    Midway what;
    End end;
};

void PrintTo(const MidwayCase& c, std::ostream* os) { *os << c.name; }

class IncognitoReaderMidwayTest : public IncognitoReaderTest, public ::testing::WithParamInterface<MidwayCase> {};

TEST_P(IncognitoReaderMidwayTest, ARunThatStopsStandingLeavesNothingOfItsArchive)
{
    const MidwayCase& c = GetParam();
    // Holds every extraction, so the run below stays partway until the gate opens.
    gate->close();
    auto running = start(chatArchive());
    // Waits until the run has reached the extractor before stopping it.
    ASSERT_EVENTUALLY(gate->held() == 1, 5000);

    // Set only in the wipe case; the other cases leave it empty.
    std::optional<bool> wiped;
    switch (c.what) {
    case Midway::wipe:
        wiped = QCoro::waitFor(reader->wipe());
        break;
    case Midway::close:
        reader->close();
        break;
    case Midway::ownerGone:
        ownerOpen = false;
        break;
    case Midway::end:
        reader->end();
        break;
    }
    // Opening the gate lets the stopped run write its remaining entries, which then must be
    // cleaned up.
    gate->open();
    ASSERT_EVENTUALLY(running.isReady(), 5000);
    const IncognitoOutcome out = QCoro::waitFor(std::move(running));

    EXPECT_EQ(out.end, c.end);
    // value_or(true) makes this check apply only to the wipe case.
    EXPECT_EQ(wiped.value_or(true), true);
    if (c.what == Midway::wipe) {
        EXPECT_TRUE(out.removed) << "what was written after the wipe is wiped too";
    }
    // Cleanup may finish after the run's result, so the test waits up to 5000 ms for the folder to
    // go.
    EXPECT_EVENTUALLY(!QFileInfo::exists(incognito()), 5000);
}

INSTANTIATE_TEST_SUITE_P(Ways, IncognitoReaderMidwayTest,
                         ::testing::Values(MidwayCase{"Wipe", Midway::wipe, End::wiped},
                                           MidwayCase{"Close", Midway::close, End::gone},
                                           MidwayCase{"OwnerGone", Midway::ownerGone, End::gone},
                                           MidwayCase{"End", Midway::end, End::gone}),
                         [](const ::testing::TestParamInfo<MidwayCase>& info) { return std::string(info.param.name); });

TEST_F(IncognitoReaderTest, ANewerRunOvertakesTheOneStillUnpackingAndKeepsTheFolder)
{
    // Both runs are held at the gate together. The second is started after the first reached the
    // extractor, so it is the newer one.
    gate->close();
    auto first = start(chatArchive(QStringLiteral("first.zip")));
    ASSERT_EVENTUALLY(gate->held() == 1, 5000);
    // A different log, with a single sender, so the opened chat can be told from the first run's
    // chat.
    auto second = start(chatArchive(QStringLiteral("second.zip"), "12/03/2023, 10:15 - Cleo: Hi\n"));
    ASSERT_EVENTUALLY(gate->held() == 2, 5000);
    gate->open();
    ASSERT_EVENTUALLY(first.isReady() && second.isReady(), 5000);

    // The older run ends as overtaken, and the newer run opens its own archive.
    EXPECT_EQ(QCoro::waitFor(std::move(first)).end, End::overtaken);
    const IncognitoOutcome out = QCoro::waitFor(std::move(second));
    EXPECT_EQ(out.end, End::opened);
    EXPECT_EQ(out.fileName, QStringLiteral("second.zip"));
    EXPECT_TRUE(QFileInfo::exists(incognito())) << "the overtaken run leaves the newer run's folder alone";
}

TEST_F(IncognitoReaderTest, AWipeBetweenRunsLeavesTheNextRunStanding)
{
    ASSERT_NO_FATAL_FAILURE(openEarlierChat());
    // The wipe removes the earlier chat. The next run must still open normally afterwards.
    EXPECT_TRUE(QCoro::waitFor(reader->wipe()));
    EXPECT_FALSE(QFileInfo::exists(incognito()));
    EXPECT_EQ(run(chatArchive()).end, End::opened);
}

} // namespace
