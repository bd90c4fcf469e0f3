/*
 * Exercises the file-dialog plug-in through the real QFileDialog widgets it shows. Each test calls
 * openFile, saveFile or chooseFolder with a recorder callback, finds the visible dialog among the
 * top-level widgets, and checks its title, modes and filters. It then accepts or rejects the
 * dialog directly and checks the recorded answers. The plug-in's calls return before any answer,
 * so the answer list stays empty until the dialog finishes. TearDown rejects leftover dialogs and
 * runs pending deletions, so a later test never finds an earlier test's dialog.
 */
#include "host/plugins/native_plugins.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace dovrin;

namespace {

// Fixture shared by the named tests and by the parameterised cancel tests, which derive from it.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dialogs = host::plugins::createFileDialogs();
    }
    // Rejecting answers any callback still waiting, and the deferred deletes then run at once, so
    // the widget is gone before the next SetUp.
    void TearDown() override
    {
        // A failed test must not leave its dialog to the next one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w))
                d->reject();
        // Runs only deleteLater requests, so a dialog the plug-in scheduled for deletion is
        // destroyed here rather than at some later event-loop turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The dialog the plug-in opened; it is shown without blocking the caller.
    static QFileDialog* shownDialog()
    {
        // qWaitFor keeps the event loop running for up to two seconds; if no dialog shows, null is
        // returned and the caller's ASSERT_NE stops the test. If several are visible, the last one
        // listed wins.
        QFileDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                        found = d;
                return found != nullptr;
            },
            2000);
        return found;
    }

    // Each answer is appended, with nullopt for a cancelled dialog, so the tests can check both
    // the value and that exactly one answer came.
    platform::FileDialogs::PathCallback recorder()
    {
        return [this](std::optional<QString> path) { answers.push_back(std::move(path)); };
    }

    // Creates an empty file, because ExistingFile mode only accepts a selection that exists on
    // disk.
    QString touch(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::FileDialogs> dialogs;
    std::vector<std::optional<QString>> answers;
};

} // namespace

TEST_F(FileDialogs, OpenFileOffersTheExtensionAndAnswersWithTheChosenFile)
{
    const QString archive = touch(QStringLiteral("Chat.zip"));
    dialogs->openFile(QStringLiteral("Select Chat ZIP"), {QStringLiteral("zip")}, recorder());
    // Checked straight after the call: a dialog that blocked or answered on its own would already
    // have filled the list.
    EXPECT_TRUE(answers.empty()) << "the dialog must not block or answer before the user does";

    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Chat ZIP"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    // Only the pattern is checked, by substring, so any label text around it is allowed.
    EXPECT_TRUE(dialog->nameFilters().front().contains(QStringLiteral("*.zip")));

    // QPointer turns null when the dialog is destroyed, so the test can watch for deletion without
    // holding a dangling pointer.
    QPointer<QFileDialog> guard(dialog);
    dialog->setDirectory(dir.path());
    dialog->selectFile(archive);
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own acceptance checks still run
    // The callback runs during accept itself, so the answer is there without waiting for the event
    // loop.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front(), std::optional<QString>(archive));
    // The dialog goes once it has answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 1000));
}

TEST_F(FileDialogs, OpenFileWithoutExtensionsAllowsEveryFile)
{
    dialogs->openFile(QStringLiteral("Any"), {}, recorder());
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    // No filter containing a "*." pattern means no extension restricts the choice; an empty filter
    // list also passes.
    for (const QString& filter : dialog->nameFilters())
        EXPECT_FALSE(filter.contains(QStringLiteral("*."))) << filter.toStdString();
}

TEST_F(FileDialogs, SaveFileSuggestsTheNameAndAnswersWithTheChosenPath)
{
    dialogs->saveFile(QStringLiteral("Save Video As"), QStringLiteral("VID-2024.mp4"), recorder());
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Video As"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The suggested name must already be preselected before the user types anything.
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().front()).fileName(), QStringLiteral("VID-2024.mp4"));

    const QString target = dir.filePath(QStringLiteral("VID-2024.mp4"));
    dialog->setDirectory(dir.path());
    dialog->selectFile(target);
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own acceptance checks still run
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front(), std::optional<QString>(target));
}

TEST_F(FileDialogs, SaveFileSuggestsOnlyTheNameOfAPath)
{
    // Only the last component, report.pdf, may reach the dialog; the parent steps and the folder
    // name are dropped, so the suggestion cannot point outside the dialog's own folder.
    dialogs->saveFile(QStringLiteral("Save"), QStringLiteral("../../elsewhere/report.pdf"), recorder());
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    const QFileInfo suggested(dialog->selectedFiles().front());
    EXPECT_EQ(suggested.fileName(), QStringLiteral("report.pdf"));
    EXPECT_FALSE(suggested.absoluteFilePath().contains(QStringLiteral("elsewhere")));
}

TEST_F(FileDialogs, ChooseFolderAnswersWithTheFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Saved")));
    const QString folder = dir.filePath(QStringLiteral("Saved"));
    dialogs->chooseFolder(QStringLiteral("Choose where to save"), recorder());
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // No file is selected: the test expects accepting in Directory mode to answer with the folder
    // set here.
    dialog->setDirectory(folder);
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own acceptance checks still run
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front(), std::optional<QString>(folder));
}

// Cancelling any of the three dialogs answers "nothing", exactly once.
class FileDialogsCancel : public FileDialogs, public ::testing::WithParamInterface<const char*> {};

// The parameter picks the dialog; any value other than "open" or "save" opens the folder chooser.
TEST_P(FileDialogsCancel, AnswersNothingOnce)
{
    const std::string kind = GetParam();
    if (kind == "open")
        dialogs->openFile(QStringLiteral("t"), {QStringLiteral("zip")}, recorder());
    else if (kind == "save")
        dialogs->saveFile(QStringLiteral("t"), QStringLiteral("a.txt"), recorder());
    else
        dialogs->chooseFolder(QStringLiteral("t"), recorder());
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    QPointer<QFileDialog> guard(dialog);
    dialog->reject();
    // A short wait lets any answer that was queued rather than given directly arrive before the
    // count is checked.
    QTest::qWait(20);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 1000));
    // Checked again after destruction, so tearing the dialog down must not call the callback a
    // second time.
    EXPECT_EQ(answers.size(), 1u);
}

// Three instances, one for each kind of dialog, each cancelled once.
INSTANTIATE_TEST_SUITE_P(Kinds, FileDialogsCancel, ::testing::Values("open", "save", "folder"));
