// What the three media viewers share: titles, and saving a copy where the user chooses.

#include "components/chat_viewer/media_viewer_logic.h"

#include "support/coro_wait.h"
#include "support/file_permissions_bind.h"
#include "support/fake_plugins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using namespace dovrin;
using namespace dovrin::media_viewer;
using namespace dovrin::testing;

namespace {

// One row per path: the display name expected for it and the header title each of the three viewer
// kinds shows for it.
struct NameCase {
    const char* path;
    const char* displayName;
    const char* imageTitle;
    const char* videoTitle;
    const char* pdfTitle;
};

// Google Test prints a parameter through PrintTo in failure messages and test listings, so a
// failing row is named by its path alone.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.path; }

class DisplayNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DisplayNameTest, NameAndTitle)
{
    // Each row checks the display name and then the title for all three kinds against the same
    // path.
    const auto& c = GetParam();
    const QString path = QString::fromUtf8(c.path);
    // The rows show the rule. A path with a last component gives that component as the name, and
    // all three titles match it whatever the extension, so "IMG-0001.jpg" is also the PDF title. A
    // path ending in a slash, or an empty one, gives an empty name, and each kind falls back to
    // its own title.
    EXPECT_EQ(_displayName(path), QString::fromUtf8(c.displayName));
    EXPECT_EQ(headerTitle(ViewerKind::Image, path), QString::fromUtf8(c.imageTitle));
    EXPECT_EQ(headerTitle(ViewerKind::Video, path), QString::fromUtf8(c.videoTitle));
    EXPECT_EQ(headerTitle(ViewerKind::Pdf, path), QString::fromUtf8(c.pdfTitle));
}

// The five rows are a full path, a bare name, a folder path ending in a slash, an empty path, and
// a name with non-ASCII characters and a space in its folder. That last row shows the name is kept
// as written.
INSTANTIATE_TEST_SUITE_P(
    Paths, DisplayNameTest,
    ::testing::Values(
        NameCase{"/lib/chats/17/IMG-0001.jpg", "IMG-0001.jpg", "IMG-0001.jpg", "IMG-0001.jpg", "IMG-0001.jpg"},
        NameCase{"clip.mp4", "clip.mp4", "clip.mp4", "clip.mp4", "clip.mp4"},
        NameCase{"/lib/chats/17/", "", "Image Viewer", "Video Player", "PDF Document"},
        NameCase{"", "", "Image Viewer", "Video Player", "PDF Document"},
        NameCase{"/lib/chats/a b/Übersicht ✓.pdf", "Übersicht ✓.pdf", "Übersicht ✓.pdf", "Übersicht ✓.pdf",
                 "Übersicht ✓.pdf"}));

// A file that cannot be opened reads as "<missing>", so a comparison with expected bytes fails and
// shows that word rather than an empty array.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Google Test's ASSERT macros in a void helper return only from the helper, so a failed write here
// does not stop the calling test by itself.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A save dialog that stays open until the test answers it, as the real one does.
class PendingFileDialogs final : public platform::FileDialogs {
public:
    // Opening a file and choosing a folder answer at once with no path, as a cancel would.
    void openFile(const QString&, const QStringList&, PathCallback done) override { done(std::nullopt); }
    void chooseFolder(const QString&, PathCallback done) override { done(std::nullopt); }
    // The save request only records its title and keeps the callback uncalled, so the caller's
    // task stays suspended until answer() runs. The suggested name is ignored.
    void saveFile(const QString& title, const QString& suggestedName, PathCallback done) override
    {
        lastTitle = title;
        pending = std::move(done);
    }
    // The callback is moved out and pending cleared before it runs, so pending reads as closed
    // from inside the callback.
    void answer(std::optional<QString> path)
    {
        auto done = std::move(pending);
        pending = nullptr;
        done(std::move(path));
    }
    QString lastTitle;
    PathCallback pending;
};

// The fixture puts a source file of random bytes in a chat folder under the engine's documents,
// and creates a separate save folder under the engine root.
class SaveCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = engine.documents() + QStringLiteral("/chats/1700000000000");
        ASSERT_TRUE(QDir().mkpath(folder));
        source = folder + QStringLiteral("/VID-20240101-WA0001.mp4");
        // 3,145,745 bytes: the odd 17 means the size is no multiple of any power of two.
        content = QByteArray(3 * 1024 * 1024 + 17, Qt::Uninitialized);  // crosses the copy's buffer size
        // Random bytes make a copy that drops, repeats or zero-fills any part of the file show up
        // as a mismatch.
        for (auto& b : content)
            b = char(QRandomGenerator::global()->generate());
        writeFile(source, content);
        saveDir = engine.root.path() + QStringLiteral("/Desktop");
        ASSERT_TRUE(QDir().mkpath(saveDir));
    }

    // Runs the Save action with the viewer still shown; answers the notices it showed.
    QStringList save(ViewerKind kind, const QString& file)
    {
        QStringList notices;
        QObject viewer;
        // waitForOutcome runs the task to its end. out.ok() only says the task finished. The
        // cancel and failure tests also go through here and still expect it, so it does not mean
        // the copy succeeded. The viewer object lives until this returns, so notices still reach
        // the callback.
        auto out = waitForOutcome(saveCopyAndReport(kind, file, &viewer, [&](const QString& n) { notices << n; }));
        EXPECT_TRUE(out.ok());
        return notices;
    }

    // Tests queue dialog answers in the engine's fileDialogs and read back its logged requests,
    // the share sheet's shared lists and the URL launcher's launches.
    TestEngine engine;
    QString folder;
    QString source;
    QByteArray content;
    QString saveDir;
};

// On success the dialog is asked once, titled by kind, with the source's own file name suggested.
// Exactly one notice names the destination. The destination matches the source byte for byte, and
// nothing goes to the share sheet.
TEST_F(SaveCopyTest, SavesACopyAndShowsTheViewersNotice)
{
    const QString destination = saveDir + QStringLiteral("/copy.mp4");
    engine.fileDialogs->answers.push_back(destination);
    EXPECT_EQ(save(ViewerKind::Video, source), QStringList{QStringLiteral("Saved video to ") + destination});
    ASSERT_EQ(engine.fileDialogs->requests.size(), 1u);
    EXPECT_EQ(engine.fileDialogs->requests[0].kind, QStringLiteral("save"));
    EXPECT_EQ(engine.fileDialogs->requests[0].title, QStringLiteral("Save Video As"));
    EXPECT_EQ(engine.fileDialogs->requests[0].suggestedName, QStringLiteral("VID-20240101-WA0001.mp4"));
    EXPECT_EQ(readAll(destination), content);
    EXPECT_EQ(readAll(source), content) << "the viewer only reads its file";
    EXPECT_TRUE(engine.shareSheet->shared.empty());
}

// The existing file is 10 MiB, larger than the ~3 MiB source, so exact equality afterwards proves
// it was truncated rather than overwritten in place. The notice says "PDF" for an .mp4 source: its
// wording follows the viewer kind, not the file. The folder listing holding only old.pdf shows no
// temporary file is left behind.
TEST_F(SaveCopyTest, ReplacesAFileThatIsThere)
{
    const QString destination = saveDir + QStringLiteral("/old.pdf");
    writeFile(destination, QByteArray(10 * 1024 * 1024, 'x'));
    engine.fileDialogs->answers.push_back(destination);
    EXPECT_EQ(save(ViewerKind::Pdf, source), QStringList{QStringLiteral("Saved PDF to ") + destination});
    EXPECT_EQ(readAll(destination), content);
    EXPECT_EQ(QDir(saveDir).entryList(QDir::Files), QStringList{QStringLiteral("old.pdf")}) << "no stray temporary";
}

// A cancelled dialog shows no notice, shares nothing and creates nothing in the save folder. The
// Image kind still sets the dialog title.
TEST_F(SaveCopyTest, CancelShowsNothing)
{
    engine.fileDialogs->answers.push_back(std::nullopt);
    EXPECT_TRUE(save(ViewerKind::Image, source).isEmpty());
    EXPECT_TRUE(engine.shareSheet->shared.empty());
    EXPECT_EQ(engine.fileDialogs->requests[0].title, QStringLiteral("Save Image As"));
    EXPECT_TRUE(QDir(saveDir).isEmpty());
}

// The destination is relative to the save folder and is joined to it in the test.
struct FailCase {
    const char* name;
    bool sourceMissing;
    const char* destination;  // under the save folder
};

// Case names, not bytes, in the test listings.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class SaveCopyFailureTest : public SaveCopyTest, public ::testing::WithParamInterface<FailCase> {};

// Every failure shows no notice. It hands the source path, as a one-element list, to the share
// sheet exactly once, and leaves keep.jpg as it was. In the SourceVanished case the destination is
// keep.jpg itself, so a copy from a missing file must not truncate the file it would replace.
TEST_P(SaveCopyFailureTest, FailedCopySharesTheFileAndKeepsWhatWasThere)
{
    const auto& c = GetParam();
    // vanished.jpg is never created.
    const QString file = c.sourceMissing ? folder + QStringLiteral("/vanished.jpg") : source;
    const QString kept = saveDir + QStringLiteral("/keep.jpg");
    writeFile(kept, "earlier copy");
    // This folder is the destination in the DestinationIsAFolder case. The other cases pay no
    // attention to it.
    ASSERT_TRUE(QDir().mkpath(saveDir + QStringLiteral("/a folder")));
    engine.fileDialogs->answers.push_back(saveDir + QLatin1Char('/') + QString::fromUtf8(c.destination));

    EXPECT_TRUE(save(ViewerKind::Image, file).isEmpty());
    ASSERT_EQ(engine.shareSheet->shared.size(), 1u);
    EXPECT_EQ(engine.shareSheet->shared[0], QStringList{file});
    EXPECT_EQ(readAll(kept), "earlier copy");
}

// The naming lambda makes each case's name its test name, so the listings read SourceVanished and
// so on.
INSTANTIATE_TEST_SUITE_P(Failures, SaveCopyFailureTest,
                         ::testing::Values(FailCase{"SourceVanished", true, "keep.jpg"},
                                           FailCase{"DestinationIsAFolder", false, "a folder"},
                                           FailCase{"FolderDoesNotExist", false, "no/such/dir/x.jpg"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Called directly, the copy reports failure with an error text naming the missing source, and
// creates no destination file.
TEST_F(SaveCopyTest, DirectCopyReportsItsError)
{
    const CopyResult missing = copyReplacing(folder + QStringLiteral("/nope.mp4"), saveDir + QStringLiteral("/x"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("nope.mp4"))) << missing.error.toStdString();
    EXPECT_FALSE(QFile::exists(saveDir + QStringLiteral("/x")));
}

// Saving onto the file itself, by its own path, another path to it, a link or a second
// name, leaves it whole: also where its folder can hold no temporary file, so that the
// copy would write the destination directly.
TEST_F(SaveCopyTest, SavingOntoTheFileItselfLeavesItWhole)
{
    // link is a symbolic link to the source, and secondName a hard link made with POSIX link().
    const QString link = saveDir + QStringLiteral("/link.mp4");
    const QString secondName = saveDir + QStringLiteral("/second name.mp4");
    ASSERT_TRUE(QFile::link(source, link));
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(secondName).constData()), 0);
    // roundabout leaves the chat folder through ".." and comes back through "." to the same file.
    const QString roundabout = folder + QStringLiteral("/../") + QFileInfo(folder).fileName() + QStringLiteral("/./")
                               + QFileInfo(source).fileName();
    // Owner read, write and execute: the permissions each folder gets back after every copy.
    const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const bool foldersReadOnly : {false, true}) {
        for (const QString& destination : {source, roundabout, link, secondName}) {
            SCOPED_TRACE(destination.toStdString() + (foldersReadOnly ? " in read-only folders" : ""));
            if (foldersReadOnly) {
                // Without write permission, neither folder can have entries created in it,
                // including a temporary file beside the destination.
                ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
                ASSERT_TRUE(QFile::setPermissions(saveDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            }
            CopyResult copied;
            {
                // The copy runs inside this guard's scope, which ends before the permissions are
                // put back.
                dovrin::testing::FilePermissionsBind bind;
                copied = copyReplacing(source, destination);
            }
            // Permissions are restored before any expectation, so a failing check does not leave
            // later iterations with read-only folders.
            ASSERT_TRUE(QFile::setPermissions(folder, writable));
            ASSERT_TRUE(QFile::setPermissions(saveDir, writable));
            EXPECT_TRUE(copied.ok) << copied.error.toStdString();
            EXPECT_EQ(readAll(source), content);
        }
    }
    // QDir::System makes the listing include symbolic links even when they are broken. Exactly
    // these two names mean the links survived and no temporary file was left.
    EXPECT_EQ(QDir(saveDir).entryList(QDir::Files | QDir::System), QStringList({QStringLiteral("link.mp4"),
                                                                               QStringLiteral("second name.mp4")}));

    // Through the full Save action, saving onto the source itself still reports the usual notice.
    engine.fileDialogs->answers.push_back(source);
    EXPECT_EQ(save(ViewerKind::Video, source), QStringList{QStringLiteral("Saved video to ") + source});
    EXPECT_EQ(readAll(source), content);
}

TEST_F(SaveCopyTest, ViewerClosedWhileTheDialogIsOpenStillWritesButShowsNothing)
{
    auto dialogs = std::make_shared<PendingFileDialogs>();
    // The pending dialog is registered with the engine, so the save reaches it and stays open
    // until answer() is called.
    engine.registry.registerPlugin<platform::FileDialogs>(dialogs);
    const QString destination = saveDir + QStringLiteral("/late.mp4");
    QStringList notices;
    auto viewer = std::make_unique<QObject>();
    auto task = saveCopyAndReport(ViewerKind::Video, source, viewer.get(), [&](const QString& n) { notices << n; });
    ASSERT_TRUE(dialogs->pending) << "the dialog is open";
    EXPECT_EQ(dialogs->lastTitle, QStringLiteral("Save Video As"));
    // The viewer is destroyed while the dialog is still open. The answer that follows must still
    // write the file, but show no notice and share nothing.
    viewer.reset();
    dialogs->answer(destination);
    ASSERT_TRUE(waitForOutcome(std::move(task)).ok());
    EXPECT_EQ(readAll(destination), content);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(engine.shareSheet->shared.empty());
}

TEST_F(SaveCopyTest, ViewerClosedBeforeAFailedCopySharesNothing)
{
    auto dialogs = std::make_shared<PendingFileDialogs>();
    engine.registry.registerPlugin<platform::FileDialogs>(dialogs);
    auto viewer = std::make_unique<QObject>();
    // The notice callback is empty. The missing source makes the copy fail after the viewer is
    // gone, and the share sheet must not be used.
    auto task = saveCopyAndReport(ViewerKind::Image, folder + QStringLiteral("/vanished.jpg"), viewer.get(), {});
    viewer.reset();
    dialogs->answer(saveDir + QStringLiteral("/x.jpg"));
    ASSERT_TRUE(waitForOutcome(std::move(task)).ok());
    EXPECT_TRUE(engine.shareSheet->shared.empty());
}

TEST_F(SaveCopyTest, ADialogThatDropsItsAnswerCountsAsFailed)
{
    auto dialogs = std::make_shared<PendingFileDialogs>();
    engine.registry.registerPlugin<platform::FileDialogs>(dialogs);
    auto task = _saveCopy(ViewerKind::Image, source);
    // Clearing pending destroys the callback without ever calling it. The task must still finish,
    // with a Failed outcome.
    dialogs->pending = nullptr;  // the callback is gone without an answer
    const auto out = waitForOutcome(std::move(task));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.value->kind, SaveOutcome::Kind::Failed);
}

// With canOpen set, the launcher gets exactly one URL, the one QUrl::fromLocalFile builds for the
// source.
TEST_F(SaveCopyTest, OpenInDefaultApplicationHandsOverAFileUrl)
{
    engine.urlLauncher->canOpen = true;
    EXPECT_TRUE(_openInDefaultApplication(source));
    ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
    EXPECT_EQ(engine.urlLauncher->launched[0], QUrl::fromLocalFile(source));
}

} // namespace
