// The import page on a real navigation stack over a real library folder: a run from
// the file dialog to "View Chat", and every refusal with what it leaves on disk.
#include "screens/pages/import_chat_page.h"

#include "framework/navigator.h"
#include "home_test_support.h"
#include "host/plugins/native_plugins.h"
#include "library/archive_checks.h"
#include "library/archive_import.h"
#include "library/page_alerts.h"
#include "library/page_chat_index.h"
#include "my_app.h"
#include "screens/pages/page_chrome.h"
#include "support/fake_plugins.h"
#include "support/wait_until.h"
#include "support/zip_builder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// A log of three lines: a notice with no sender, then one message from each of two senders, the
// second in the bracketed form with seconds and naming an attached image.
const QByteArray kTwoSenders = "12/03/2023, 10:14 - Messages and calls are end-to-end encrypted. Tap to learn more.\n"
                               "12/03/2023, 10:15 - Anna: Hi\n"
                               "[12/03/2023, 10:16:02] Ben: IMG-0001.jpg (file attached)\n";

// An unreadable file reads as "<unreadable>", which matches no expected content, so a missing file
// is never taken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Fixture over the zip engine fixture; chatsDir holds the chat folders and the index file
// chat_map.json.
class ImportPageTest : public ZipEngineFixture {
protected:
    QString indexFile() const { return chatsDir() + QStringLiteral("/chat_map.json"); }
    // Chat folders are the subfolders of chatsDir; the index file and any kept-aside files are not
    // counted.
    QStringList chatFolders() const { return QDir(chatsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // The page pushed by name over an opener, as the home page does; waits for its index
    // unless the index cannot be read.
    void openPage(bool indexReadable = true)
    {
        // The page is pushed under "import" over a route named "opener", as the later checks on
        // topRouteName show.
        page = pushPageOverOpener<Importchatpage>(QStringLiteral("import"), QSize(900, 700));
        ASSERT_NE(page, nullptr) << "the route table builds the import page";
        if (indexReadable) {
            // Waits up to 3000 ms for the page's index to load before any test step.
            ASSERT_EVENTUALLY(page->chatIndex().chatIndex().has_value(), 3000);
        }
    }

    void clickSelect()
    {
        auto* b = page->findChild<QAbstractButton*>(QStringLiteral("selectChatFileButton"));
        ASSERT_NE(b, nullptr);
        // The click consumes the next queued answer of the fake file dialog, if any.
        b->click();
    }

    QPointer<Importchatpage> page;
};

TEST_F(ImportPageTest, TheScreenExplainsTheExportAndOffersTheFile)
{
    openPage();
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Import New Chat"));
    EXPECT_TRUE(page->backButton()->isVisible()) << "pushed over another page, it can be closed";
    QStringList texts;
    for (auto* l : page->findChildren<QLabel*>(QStringLiteral("instructionText")))
        texts << l->text();
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("Open WhatsApp on your phone and open the chat you want to export."),
                         QStringLiteral("Tap the 3 dots (Android) or the contact name (iOS) at the top of the chat."),
                         QStringLiteral("Select 'More' \u2794 'Export Chat' (Android) or simply 'Export Chat' (iOS)."),
                         QStringLiteral("Choose 'Attach Media' to include photos and videos, or 'Without Media' for "
                                        "just text."),
                         QStringLiteral("Save the exported ZIP file to your device and select it using the button "
                                        "above!"),
                     }));
    // A missing index was created when the page opened.
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})")) << "a missing index is created at start";

    // Back pops the import page and the opener is on top again.
    page->backButton()->click();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("opener"), 3000);
}

TEST_F(ImportPageTest, AnArchiveIsImportedAndViewChatReturnsToTheOpener)
{
    // An existing entry that must come back in the rewritten index verbatim.
    const QByteArray old = R"({"name":"Old","folder":"1600000000000","date":"2023-01-01","time":"09:00:00"})";
    // The index also holds "version" and "sync" members, which the import must keep.
    ASSERT_TRUE(writeFile(indexFile(), R"({"version":2,"chatMap":[)" + old + R"(],"sync":{"on":false}})"));
    openPage();
    // The name ends in .dat; the file is accepted by its content, not its extension.
    const QString zip = archive(QStringLiteral("chat.dat"),  // accepted by its signature
                                ZipBuilder()
                                    .file(QStringLiteral("WhatsApp Chat with Anna.txt"), kTwoSenders)
                                    .file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(300'000), ZipBuilder::Store));
    // Queued answer for the next file dialog request.
    engine.fileDialogs->answers.push_back(zip);

    QStringList routes;
    // Records the top route on every stack change, so the short-lived progress dialog is seen
    // although it is gone by the end.
    QObject::connect(nav, &Navigator::stackChanged, nav, [&] { routes << topRouteName(); });
    clickSelect();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("importSuccessDialog"), 5000);
    EXPECT_TRUE(routes.contains(QStringLiteral("importProgressDialog")));
    EXPECT_FALSE(page->isProgressDialogShown());
    // One file dialog request, limited to the zip extension.
    ASSERT_EQ(engine.fileDialogs->requests.size(), 1u);
    EXPECT_EQ(engine.fileDialogs->requests[0].extensions, QStringList{QStringLiteral("zip")});
    EXPECT_EQ(dialogText("dialogTitle"), QStringLiteral("Success!"));
    EXPECT_EQ(dialogText("dialogMessage"), QStringLiteral("Chat imported successfully!"));

    const QString folder = page->newChatFolder();
    // The new folder name is thirteen digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{13}$")).match(folder).hasMatch()) << folder.toStdString();
    EXPECT_EQ(chatFolders(), QStringList{folder});
    // The image came out with all its 300,000 bytes.
    EXPECT_EQ(QFileInfo(chatsDir() + QLatin1Char('/') + folder + QStringLiteral("/IMG-0001.jpg")).size(), 300'000);

    // The whole object goes back, its members in their places, the new entry last.
    const QByteArray text = readAll(indexFile());
    // The old entry verbatim, then the new one with a captured thirteen-digit folder and a date
    // and time in fixed shapes, then "sync" after the map, and nothing else.
    const QString pattern = QString::fromUtf8(R"(^\{"version":2,"chatMap":\[)")
                            + QRegularExpression::escape(QString::fromUtf8(old))
                            + QString::fromUtf8(R"re(,\{"name":"Ben & Anna","folder":"(\d{13})","date":"\d{4}-\d\d-\d\d",)re"
                                                R"re("time":"\d\d:\d\d:\d\d"\}\],"sync":\{"on":false\}\}$)re");
    const QRegularExpression shape(pattern);
    const auto m = shape.match(QString::fromUtf8(text));
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    // The folder in the index is the folder created on disk.
    EXPECT_EQ(m.captured(1), folder);

    // Neither a click outside nor Escape closes it.
    QTest::keyClick(nav->currentRoute()->widget(), Qt::Key_Escape);
    QTest::mouseClick(nav->currentRoute()->widget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(topRouteName(), QStringLiteral("importSuccessDialog"));
    auto* view = nav->currentRoute()->content()->findChild<QAbstractButton*>(QStringLiteral("viewChatButton"));
    ASSERT_NE(view, nullptr);
    view->click();
    // View Chat closes the dialog and the import page, leaving only the opener.
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("opener"), 3000);
    EXPECT_EQ(nav->depth(), 1);
}

// One file the import must refuse, with the dialog title and message it should show.
struct Refusal {
    const char* label;
    const char* fileName;
    // Bytes of the picked file; empty: the archive of `entries`.
    QByteArray bytes;
    // Archive entries as name and content, used only when bytes is empty.
    std::vector<std::pair<const char*, QByteArray>> entries;
    const char16_t* title;
    const char16_t* message;  // null: the not-a-ZIP message of the title's kind, checked elsewhere
};

// Runs the refusal test once for each Refusal below.
class ImportPageRefusalTest : public ImportPageTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ImportPageRefusalTest, EndsInItsDialogWithNoChatFolderAndTheIndexUntouched)
{
    const Refusal& c = GetParam();
    openPage();
    const QByteArray indexBefore = readAll(indexFile());
    // The picked file sits under the test root in "picked", outside the library.
    const QString path = engine.root.path() + QStringLiteral("/picked/") + QString::fromUtf8(c.fileName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (c.bytes.isEmpty()) {
        ZipBuilder zip;
        for (const auto& [name, bytes] : c.entries)
            zip.file(QString::fromUtf8(name), bytes);
        // lastError explains a failed write.
        ASSERT_TRUE(zip.write(path)) << ZipBuilder::lastError().toStdString();
    } else {
        ASSERT_TRUE(writeFile(path, c.bytes));
    }
    engine.fileDialogs->answers.push_back(path);
    clickSelect();
    // Waits for any route whose name ends in "Dialog" other than the progress dialog, that is the
    // refusal's alert.
    ASSERT_EVENTUALLY(topRouteName().endsWith(QStringLiteral("Dialog"))
                          && topRouteName() != QStringLiteral("importProgressDialog"),
                      5000);
    EXPECT_EQ(dialogText("dialogTitle"), QString::fromUtf16(c.title));
    // With no message given, the expected text is the one pageUserFriendlyErrorAlert returns for
    // the file name.
    const QString expected = c.message ? QString::fromUtf16(c.message)
                                       : library::pageUserFriendlyErrorAlert(QString::fromUtf8(c.fileName)).message;
    EXPECT_EQ(dialogText("dialogMessage"), expected);
    // Opener, import page and alert: three routes, with no progress dialog left between them.
    EXPECT_EQ(nav->depth(), 3) << "the progress dialog is closed under the alert";
    EXPECT_FALSE(page->isProgressDialogShown());
    EXPECT_TRUE(chatFolders().isEmpty()) << "no chat folder stays behind";
    // The index bytes equal those read before the attempt.
    EXPECT_EQ(readAll(indexFile()), indexBefore);

    // "OK" closes it and the page stays for another attempt.
    auto* ok = nav->currentRoute()->content()->findChild<QAbstractButton*>(QStringLiteral("dialogOk"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    // The page is on top again after OK.
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("import"), 3000);
}

// A log of notices only, with no line from a sender.
const QByteArray kNoticesOnly = "12/03/2023, 10:14 - Messages and calls are end-to-end encrypted. Tap to learn more.\n"
                                "12/03/2023, 10:15 - Anna created group \"Trip\"\n";

// The first four are plain files, each with its own title and the not-a-ZIP message of that kind;
// the last three are archives titled "Error": an upper-case .ZIP with a .TXT log and a log without
// senders get the empty name or folder message, a log found only in a subfolder gets the no chat
// data message.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportPageRefusalTest,
    ::testing::Values(
        Refusal{"photo", "photo.jpg", "\xFF\xD8\xFF\xE0 jpeg", {}, u"Media Files Not Supported", nullptr},
        Refusal{"tarGz", "backup.tar.gz", "\x1f\x8b\x08\x00 gz", {}, u"TAR/GZ Files Not Supported", nullptr},
        Refusal{"noDot", "export", "plain text", {}, u"Invalid File Type", nullptr},
        Refusal{"shortSignature", "tiny.bin", "PK\x03", {}, u"Invalid File Type", nullptr},
        Refusal{"upperCaseLog", "Chat.ZIP", {}, {{"Chat.TXT", kTwoSenders}}, u"Error",
                library::kEmptyNameOrFolderMessage},
        Refusal{"noSender", "chat.zip", {}, {{"chat.txt", kNoticesOnly}}, u"Error",
                library::kEmptyNameOrFolderMessage},
        Refusal{"logInSubFolder", "nested.zip", {}, {{"Media/chat.txt", kTwoSenders}, {"a.jpg", "y"}}, u"Error",
                library::kNoChatDataMessage}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImportPageTest, ADamagedArchiveEndsInTheExtractionDialog)
{
    openPage();
    const QString zip = archive(QStringLiteral("chat.zip"),
                                ZipBuilder()
                                    .file(QStringLiteral("chat.txt"), kTwoSenders)
                                    .file(QStringLiteral("IMG-0001.jpg"), ZipBuilder::randomBytes(100'000)));
    // Cuts the written archive to its first 3000 bytes.
    ASSERT_TRUE(ZipBuilder::truncate(zip, 3000));
    engine.fileDialogs->answers.push_back(zip);
    clickSelect();
    // The damaged archive ends in the general error dialog with the extraction-failed message, no
    // folder left and the index still empty.
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("pageErrorDialog"), 5000);
    EXPECT_EQ(dialogText("dialogMessage"), QString::fromUtf16(library::kExtractionFailedMessage));
    EXPECT_TRUE(chatFolders().isEmpty());
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));
}

TEST_F(ImportPageTest, ABombIsRefusedWithItsOwnTextNotAsADamagedArchive)
{
    openPage();
    // An archive bomb built around the two-sender log gets the too-large message, not the
    // extraction one.
    engine.fileDialogs->answers.push_back(archive(QStringLiteral("bomb.zip"), ZipBuilder::bomb(kTwoSenders)));
    clickSelect();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("pageErrorDialog"), 5000);
    EXPECT_EQ(dialogText("dialogMessage"), QString::fromUtf16(library::kTooLargeForLibraryMessage));
    EXPECT_TRUE(chatFolders().isEmpty());
    EXPECT_EQ(readAll(indexFile()), QByteArray(R"({"chatMap":[]})"));
}

TEST_F(ImportPageTest, ACancelledFileDialogIsReportedAndCreatesNothing)
{
    openPage();
    clickSelect();  // no answer prepared: the user cancels
    // Without an answer the cancellation is reported as an error.
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("pageErrorDialog"), 3000);
    EXPECT_EQ(dialogText("dialogTitle"), QStringLiteral("Error"));
    EXPECT_EQ(dialogText("dialogMessage"), QStringLiteral("No file selected."));
    EXPECT_TRUE(chatFolders().isEmpty());
    // A click outside closes it.
    QTest::mouseClick(nav->currentRoute()->widget(), Qt::LeftButton, {}, QPoint(3, 3));
    // Unlike the success dialog, this one closes on a click outside.
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("import"), 3000);
}

TEST_F(ImportPageTest, AFileDialogThatFailsIsReported)
{
    openPage();
    // With the file dialog plugin removed the request fails, rather than returning no file.
    engine.registry.unregisterPlugin<platform::FileDialogs>();
    clickSelect();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("pageErrorDialog"), 3000);
    EXPECT_EQ(dialogText("dialogMessage"), QString::fromUtf16(library::kFileSelectionFailedMessage));
    EXPECT_TRUE(chatFolders().isEmpty());
}

TEST_F(ImportPageTest, AnIndexThatCannotBeReadIsKeptAsideRebuiltFromTheChatsOnDiskAndTheUserIsTold)
{
    // Index text cut off mid-entry, so it cannot be parsed.
    const QByteArray damaged = R"({"chatMap":[{"name":"Anna","folder":"16)";
    ASSERT_TRUE(writeFile(indexFile(), damaged));
    // A chat folder on disk from which the index must be rebuilt.
    ASSERT_TRUE(writeFile(chatsDir() + QStringLiteral("/1600000000000/chat.txt"), kTwoSenders));
    openPage();
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("pageErrorDialog"), 5000);
    // The damaged file is kept beside the index under a name starting with chat_map.json.damaged-.
    const QStringList kept = QDir(chatsDir()).entryList({QStringLiteral("chat_map.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // Kept byte for byte.
    EXPECT_EQ(readAll(chatsDir() + QLatin1Char('/') + kept[0]), damaged);
    const QString told = dialogText("dialogMessage");
    EXPECT_TRUE(told.startsWith(QStringLiteral("The list of chats was damaged"))) << told.toStdString();
    // The message names the kept file.
    EXPECT_TRUE(told.contains(kept[0])) << told.toStdString();
    const auto rebuilt = library::decodeChatMap(readAll(indexFile()));
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(rebuilt->size(), 1u);
    // The rebuilt entry points at the folder on disk and takes its name from the log's senders.
    EXPECT_EQ(library::ChatMapEntry::fromJson(rebuilt->at(0)).folder, QStringLiteral("1600000000000"));
    EXPECT_EQ(library::ChatMapEntry::fromJson(rebuilt->at(0)).name, QStringLiteral("Ben & Anna"));
}

TEST_F(ImportPageTest, TheProgressDialogFollowsTheRunAndNothingButTheRunClosesIt)
{
    openPage();
    // Shows the progress dialog directly, without any run.
    page->_showProgressDialog();
    ASSERT_EQ(topRouteName(), QStringLiteral("importProgressDialog"));
    EXPECT_TRUE(page->isProgressDialogShown());
    auto* panel = nav->currentRoute()->content()->findChild<pages::ImportProgressPanel*>();
    ASSERT_NE(panel, nullptr);
    // With a maximum of 0 the QProgressBar is a busy indicator without a value, and no percentage
    // is shown.
    EXPECT_EQ(panel->bar()->maximum(), 0) << "at 0 the bar runs without a value";
    EXPECT_EQ(panel->percentText(), QString());
    EXPECT_EQ(panel->status()->text(), QStringLiteral("Please wait..."));

    page->_importProgress().set(42.5);
    page->_importStatus().set(library::_entryStatusText(QString(), 42.5));
    // The bar counts tenths of a percent: 42.5 becomes 425 of 1000, and the text rounds to 43%.
    EXPECT_EQ(panel->bar()->maximum(), 1000);
    EXPECT_EQ(panel->bar()->value(), 425);
    EXPECT_EQ(panel->percentText(), QStringLiteral("43%"));
    EXPECT_EQ(panel->status()->text(), QStringLiteral("Extracting\u2026 43%"));
    page->_importProgress().set(150);
    // 150 is clamped to the maximum of 1000.
    EXPECT_EQ(panel->bar()->value(), 1000);

    // A long status stops at two lines, the second cut with an ellipsis.
    page->_importStatus().set(QStringLiteral("Extracting ") + QString(40, u'w') + QStringLiteral(" and ")
                              + QString(400, u'x'));
    const QStringList lines = panel->status()->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();

    // Escape, a click outside and the back action all leave the progress dialog in place, though
    // maybePop still returns true.
    QTest::keyClick(nav->currentRoute()->widget(), Qt::Key_Escape);
    QTest::mouseClick(nav->currentRoute()->widget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(nav->maybePop()) << "the back action is answered";
    EXPECT_EQ(topRouteName(), QStringLiteral("importProgressDialog")) << "and declined";

    // Only the page's own dismiss removes it.
    page->_dismissDialog();
    EXPECT_FALSE(page->isProgressDialogShown());
    ASSERT_EVENTUALLY(topRouteName() == QStringLiteral("import"), 3000);
    page->_dismissDialog();  // a second close finds nothing to remove
    EXPECT_EQ(topRouteName(), QStringLiteral("import"));
}

} // namespace
