// Real quits of a real application process (tests/host/quit_child.cpp): the host's
// window with its plug-ins and the App, closed by the user's action after an incognito
// chat or an import, on a plain disk, a full one and a read-only library. What it leaves
// on disk is looked at after the process has ended. In a sanitizer build the same runs
// catch a quit that reads what was already destroyed.
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>
#include <string>

using dovrin::testing::ZipBuilder;

namespace {

struct ChildRun {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

class AppQuitTest : public ::testing::Test {
protected:
    QString documents() const { return home.filePath(QStringLiteral("Documents")); }
    QString incognito() const { return documents() + QStringLiteral("/incognito"); }
    QString chats() const { return documents() + QStringLiteral("/chats"); }

    QProcessEnvironment environment(const QStringList& extra = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
            env.remove(QString::fromLatin1(var));
        for (const QString& assignment : extra)
            env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        return env;
    }

    // Starts the child; the caller waits for it.
    void start(QProcess& process, const QString& mode, const QString& archive, const QStringList& extra = {}) const
    {
        process.setProcessEnvironment(environment(extra));
        process.start(QStringLiteral(DOVRIN_QUIT_CHILD), {mode, archive});
    }

    static ChildRun finish(QProcess& process)
    {
        ChildRun run;
        run.ended = process.waitForFinished(300000);
        if (!run.ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        run.status = process.exitStatus();
        run.exitCode = process.exitCode();
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    ChildRun runChild(const QString& mode, const QString& archive, const QStringList& extra = {}) const
    {
        QProcess process;
        start(process, mode, archive, extra);
        return finish(process);
    }

    // The application ended as a quit ends it: by itself, with status 0, and without a
    // report of a sanitizer.
    static void expectCleanQuit(const ChildRun& run)
    {
        ASSERT_TRUE(run.ended) << "the application did not end";
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
            EXPECT_FALSE(run.err.contains(QLatin1String(report))) << run.err.toStdString();
    }

    // An export with a log and `mediaFiles` stored pictures of `mediaBytes` each, half of
    // them in a subfolder.
    QString exportArchive(int mediaFiles, qsizetype mediaBytes) const
    {
        const QString path = home.filePath(QStringLiteral("picked/Chat with Anna.zip"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        ZipBuilder zip;
        zip.file(QStringLiteral("WhatsApp Chat with Anna.txt"),
                 "12/03/2023, 10:15 - Anna: Hi\n12/03/2023, 10:16 - Ben: IMG-00001.jpg (file attached)\n");
        zip.folder(QStringLiteral("Media/"));
        for (int i = 0; i < mediaFiles; ++i) {
            const QString name = QStringLiteral("IMG-%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
            zip.file(i % 2 ? QStringLiteral("Media/") + name : name, ZipBuilder::randomBytes(mediaBytes, i + 1),
                     ZipBuilder::Store);
        }
        EXPECT_TRUE(zip.write(path)) << ZipBuilder::lastError().toStdString();
        return path;
    }

    QTemporaryDir home;
};

// The wipe the window's end starts runs on a worker; the quit waits for it, so nothing of
// the chat is left, however the timing of one run falls.
TEST_F(AppQuitTest, AnOpenIncognitoChatIsGoneAfterEachOfTwentyQuits)
{
    const QString archive = exportArchive(3000, 8 * 1024);
    for (int quit = 1; quit <= 20; ++quit) {
        const ChildRun run = runChild(QStringLiteral("incognito"), archive);
        ASSERT_NO_FATAL_FAILURE(expectCleanQuit(run)) << "quit " << quit;
        ASSERT_TRUE(run.out.contains(QStringLiteral("ready incognito"))) << run.out.toStdString() << run.err.toStdString();
        const QFileInfo left(incognito());
        ASSERT_FALSE(left.exists()) << "quit " << quit << " left "
                                    << QDir(incognito()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()
                                    << " entries in the incognito folder";
    }
}

// A wipe that cannot finish tells the user where the chat was left.
TEST_F(AppQuitTest, AQuitThatCannotWipeTheIncognitoChatSaysWhereItStays)
{
    const QString archive = exportArchive(4, 1024);
    QProcess process;
    start(process, QStringLiteral("incognito"), archive,
          {QStringLiteral("DOVRIN_BIND_PERMISSIONS=1"), QStringLiteral("DOVRIN_QUIT_AFTER_INPUT=1")});
    ASSERT_TRUE(process.waitForReadyRead(120000)) << process.readAllStandardError().toStdString();
    const QString media = incognito() + QStringLiteral("/Media");
    ASSERT_TRUE(QFileInfo(media).isDir());
    ASSERT_TRUE(QFile::setPermissions(media, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    process.write("\n");
    const ChildRun run = finish(process);
    QFile::setPermissions(media, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_NO_FATAL_FAILURE(expectCleanQuit(run));
    ASSERT_TRUE(QFileInfo::exists(media + QStringLiteral("/IMG-00001.jpg"))) << "the folder could not be wiped";
    EXPECT_TRUE(run.err.contains(QStringLiteral("Dovrin: the incognito chat could not be wiped when quitting; ")
                                 + incognito() + QStringLiteral(" is still on disk")))
        << run.err.toStdString();
}

struct FailedImport {
    const char* name;
    QStringList environment;
    bool readOnlyLibrary;
    const char* alert;  // part of the alert the import ends with
};

void PrintTo(const FailedImport& c, std::ostream* os) { *os << c.name; }

class AppQuitAfterFailedImport : public AppQuitTest, public ::testing::WithParamInterface<FailedImport> {};

// The alert of the failed step is still on screen when the window closes; the quit after
// it ends cleanly and takes nothing of the library with it.
TEST_P(AppQuitAfterFailedImport, EndsCleanlyAndLeavesTheLibraryAsItWas)
{
    const FailedImport& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(chats()));
    const QByteArray index = R"({"chatMap":[]})";
    {
        QFile file(chats() + QStringLiteral("/chat_map.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(index) == index.size());
    }
    if (c.readOnlyLibrary) {
        ASSERT_TRUE(QFile::setPermissions(chats(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString archive = exportArchive(6, 256 * 1024);

    const ChildRun run = runChild(QStringLiteral("import"), archive, c.environment);
    QFile::setPermissions(chats(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_NO_FATAL_FAILURE(expectCleanQuit(run));
    EXPECT_TRUE(run.out.contains(QStringLiteral("ready import alert:"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.alert))) << run.out.toStdString();
    QFile file(chats() + QStringLiteral("/chat_map.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), index);
    EXPECT_EQ(QDir(chats()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u", ").toStdString(),
              "chat_map.json");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AppQuitAfterFailedImport,
    ::testing::Values(
        // No file may grow past 100 kB: the first large picture fills the "disk".
        FailedImport{"DiskFullExtraction", {QStringLiteral("DOVRIN_FILE_SIZE_LIMIT=100000")}, false,
                     "Failed to extract the ZIP file."},
        FailedImport{"ReadOnlyLibrary", {QStringLiteral("DOVRIN_BIND_PERMISSIONS=1")}, true,
                     "the chat library cannot be written to"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
