/*
 * Tests of importing chat archives into the home window's library: the path from file picker
 * through the progress dialog to an open, selected chat; how the progress card maps its values;
 * and refused files. A refusal must end in the matching alert, with no library entry and no chat
 * folder left. Each test queues the picked path in engine.fileDialogs->answers before starting the
 * import with Key_O, quickImportButton or the import dialog. The helpers read the chat folders on
 * disk and the rows of the sidebar's list model.
 */
#include "widgets/home_test_support.h"

#include "library/archive_checks.h"
#include "screens/home/macos_import_dialog.h"
#include "screens/home/macos_sidebar.h"

#include <QLabel>
#include <QProgressBar>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

class HomeImportTest : public HomeFixture {
protected:
    // Subfolders of the chats directory; empty means no import left a folder behind.
    QStringList chatFolders() const
    {
        return QDir(chatsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Names in the sidebar model's row order; empty when the list is not found.
    QStringList sidebarNames() const
    {
        QStringList out;
        auto* list = find<home::SidebarChatList>(QStringLiteral("sidebarChatList"));
        for (int i = 0; list && i < list->chatModel()->rowCount(); ++i)
            out << list->chatModel()->index(i).data().toString();
        return out;
    }
};

TEST_F(HomeImportTest, AnImportedArchiveOpensInTheChatsWorkspaceAndListsNewestFirst)
{
    // An older chat already exists, so the new one must list first in the sidebar but come last in
    // the entries.
    prepareLibrary({{QStringLiteral("Older"), QStringLiteral("1600000000000")}});
    openHome(1200);
    press(Qt::Key_3);  // start from another workspace: the import shows the chats one
    const QString zip = makeArchive(QStringLiteral("WhatsApp Chat - Anna.zip"),
                                    "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: Hello\n", 200'000);
    // Queued before Key_O; the picker returns this path.
    engine.fileDialogs->answers.push_back(zip);

    // The progress dialog is up while the archive unpacks, and follows the two values.
    bool sawProgressDialog = false;
    QStringList statuses;
    // stackChanged fires on each push and pop; the flag only records that the progress dialog was
    // on top at some point.
    QMetaObject::Connection watch = QObject::connect(nav, &Navigator::stackChanged, nav, [&] {
        if (topRouteName() == QStringLiteral("importProgressDialog"))
            sawProgressDialog = true;
    });
    press(Qt::Key_O);
    ASSERT_TRUE(eventually([&] { return home->chatLibrary().chatEntries().size() == 2; }));
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));
    // The lambda captures locals by reference, so it is disconnected before they go out of scope.
    QObject::disconnect(watch);
    EXPECT_TRUE(sawProgressDialog);
    ASSERT_EQ(engine.fileDialogs->requests.size(), 1u);
    EXPECT_EQ(engine.fileDialogs->requests[0].extensions, QStringList{QStringLiteral("zip")});

    const auto& entries = home->chatLibrary().chatEntries();
    // The new entry is the last one in the library's entries.
    const QString folder = library::entryFolder(entries.back());
    EXPECT_EQ(library::entryText(entries.back(), "name"), QStringLiteral("Ben & Anna"));
    EXPECT_TRUE(QFileInfo::exists(chatDir(folder) + QStringLiteral("/WhatsApp Chat with Anna.txt")));
    EXPECT_EQ(QFileInfo(chatDir(folder) + QStringLiteral("/IMG-0001.jpg")).size(), 200'000);

    EXPECT_EQ(home->section(), MacOSWorkspaceSection::chats);
    EXPECT_EQ(home->chatLibrary().selectedChatFolder(), folder);
    ASSERT_NE(home->chatViewer(), nullptr) << "the chat opens in a viewer";
    EXPECT_EQ(home->chatViewer()->widget().folderPath, chatDir(folder));
    EXPECT_FALSE(home->chatViewer()->widget().isTemporary);
    EXPECT_EQ(Notices::currentText(home), QStringLiteral("Imported \"Ben & Anna\""));
    // The sidebar lists the newest first, though the entries keep the new chat last.
    EXPECT_EQ(sidebarNames(), (QStringList{QStringLiteral("Ben & Anna"), QStringLiteral("Older")}));

    // The index on disk holds both, the new one last.
    QFile index(chatsDir() + QStringLiteral("/chat_map.json"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const auto onDisk = library::decodeChatMap(index.readAll());
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(onDisk->size(), 2u);
    EXPECT_EQ(library::entryFolder(onDisk->back()), folder);
}

TEST_F(HomeImportTest, TheProgressCardFollowsPercentageAndStatus)
{
    openHome(1200);
    Observable<double> progress{0.0};
    Observable<QString> status{QStringLiteral("Please wait...")};
    home::ImportProgressCard card(progress, status);
    // A maximum of 0 makes the bar run without a value.
    EXPECT_EQ(card.bar()->maximum(), 0) << "at 0 the bar runs without a value";
    EXPECT_EQ(card.percentText(), QString());
    progress.set(42.5);
    status.set(QStringLiteral("Extracting IMG-0001.jpg \u2022 43%"));
    // The bar counts tenths of a percent: 42.5 becomes 425 of 1000, and the percent text rounds it
    // to 43%.
    EXPECT_EQ(card.bar()->maximum(), 1000);
    EXPECT_EQ(card.bar()->value(), 425);
    EXPECT_EQ(card.percentText(), QStringLiteral("43%"));
    EXPECT_EQ(card.statusText(), QStringLiteral("Extracting IMG-0001.jpg \u2022 43%"));
    // 140 is held at the maximum, 1000.
    progress.set(140);
    EXPECT_EQ(card.bar()->value(), 1000);
}

struct RefusedCase {
    const char* fileName;
    QByteArray bytes;  // written as the picked file; empty: a real archive without a log
    const char16_t* title;
    bool notZipAlert;
};

// Runs once for each RefusedCase listed below.
class HomeRefusedImportTest : public HomeImportTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HomeRefusedImportTest, ARefusedFileEndsInItsAlertAndLeavesTheLibraryAsItWas)
{
    const RefusedCase& c = GetParam();
    openHome(1200);
    const QString path = engine.root.filePath(QString::fromUtf8(c.fileName));
    if (c.bytes.isEmpty())
        ASSERT_TRUE(ZipBuilder().file(QStringLiteral("Media/chat.txt"), "x").file(QStringLiteral("a.jpg"), "y").write(path));
    else
        ASSERT_TRUE(writeFile(path, c.bytes));
    // Only the picked file differs between cases: its name and, unless empty, its bytes.
    engine.fileDialogs->answers.push_back(path);
    click(QStringLiteral("quickImportButton"));
    ASSERT_TRUE(eventually([&] { return !alertTitle().isEmpty(); }));
    EXPECT_EQ(alertTitle(), QString::fromUtf16(c.title));
    EXPECT_EQ(alertMessage(), c.notZipAlert ? QString::fromUtf16(library::kNotZipMessage)
                                            : QString::fromUtf16(library::kNoChatDataMessage));
    EXPECT_EQ(topRouteName(), c.notZipAlert ? QStringLiteral("notZipAlert") : QStringLiteral("errorAlert"))
        << "the progress dialog is closed under the alert";
    EXPECT_TRUE(home->chatLibrary().chatEntries().empty());
    EXPECT_TRUE(chatFolders().isEmpty()) << "no chat folder stays behind";

    click(QStringLiteral("alertOk"));
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));
}

// .tar.gz and .pdf get titles of their own; a name with no extension holding only "PK" gets the
// generic title; nested.zip is a valid archive with chat.txt only inside Media/ and gets the
// no-chat-data error.
INSTANTIATE_TEST_SUITE_P(
    Files, HomeRefusedImportTest,
    ::testing::Values(RefusedCase{"backup.tar.gz", "\x1f\x8b\x08\x00 not a zip", u"GZ Files Not Supported", true},
                      RefusedCase{"notes.pdf", "%PDF-1.4", u"Document Files Not Supported", true},
                      RefusedCase{"README", "PK", u"Invalid File Type", true},
                      RefusedCase{"nested.zip", QByteArray(), u"Error", false}));

TEST_F(HomeImportTest, ADamagedArchiveEndsInTheExtractionAlertWithoutAFolder)
{
    openHome(1200);
    const QString zip = makeArchive(QStringLiteral("chat.zip"), "12/03/2023, 10:15 - Anna: Hi\n", 100'000);
    // The archive holds 100'000 bytes of media and is truncated at 3000, so its extraction cannot
    // complete.
    ASSERT_TRUE(ZipBuilder::truncate(zip, 3000));
    engine.fileDialogs->answers.push_back(zip);
    press(Qt::Key_O);
    ASSERT_TRUE(eventually([&] { return !alertTitle().isEmpty(); }));
    EXPECT_EQ(alertTitle(), QStringLiteral("Error"));
    EXPECT_EQ(alertMessage(), QString::fromUtf16(library::kExtractionFailedMessage));
    EXPECT_TRUE(chatFolders().isEmpty());
    EXPECT_TRUE(home->chatLibrary().chatEntries().empty());
}

TEST_F(HomeImportTest, ABombIsRefusedWithItsOwnTextNotAsADamagedArchive)
{
    openHome(1200);
    const QString zip = engine.root.filePath(QStringLiteral("bomb.zip"));
    ASSERT_TRUE(ZipBuilder::bomb("12/03/2023, 10:15 - Anna: Hi\n").write(zip)) << ZipBuilder::lastError().toStdString();
    // The archive itself stays under 200'000 bytes, so it is refused for what it unpacks to, not
    // for its own size.
    ASSERT_LT(QFileInfo(zip).size(), 200'000);
    engine.fileDialogs->answers.push_back(zip);
    press(Qt::Key_O);
    ASSERT_TRUE(eventually([&] { return !alertTitle().isEmpty(); }));
    EXPECT_EQ(alertTitle(), QStringLiteral("Error"));
    // The too-large message, not kExtractionFailedMessage.
    EXPECT_EQ(alertMessage(), QString::fromUtf16(library::kTooLargeForLibraryMessage));
    EXPECT_TRUE(chatFolders().isEmpty());
    EXPECT_TRUE(home->chatLibrary().chatEntries().empty());
}

TEST_F(HomeImportTest, TheImportDialogLeadsToTheFilePickerAndACancelLeavesTheHomeAsItWas)
{
    openHome(1200);
    click(QStringLiteral("sidebarImportButton"));
    ASSERT_EQ(topRouteName(), QStringLiteral("importDialog"));
    auto* dialog = find(QStringLiteral("importDialog"));
    ASSERT_NE(dialog, nullptr);
    // The dialog is at most 680 wide.
    EXPECT_LE(dialog->width(), 680);
    QStringList texts;
    for (auto* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Import WhatsApp Chat")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Choose \"More \u2192 Export Chat\" (Android) or \"Export Chat\" (iOS).")));

    // The file dialog is cancelled: nothing changes and the import dialog is gone.
    click(QStringLiteral("importDialogSelect"));
    ASSERT_TRUE(eventually([&] { return topRouteName() == QStringLiteral("home"); }));
    EXPECT_EQ(engine.fileDialogs->requests.size(), 1u);
    EXPECT_TRUE(home->chatLibrary().chatEntries().empty());
    EXPECT_TRUE(chatFolders().isEmpty());
    // A cancelled pick shows no notice.
    EXPECT_EQ(Notices::currentText(home), QString());
}

} // namespace
