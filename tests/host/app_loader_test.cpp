/*
 * Runs host::loadAndStartApp and the built Dovrin executable against real and broken App
 * libraries. In the fixture, a MainWindow hands its content area, registry and messenger to an
 * EngineContext. A real App started with that context must fill the content area and use the
 * window's registry. Each broken library must fail with an error that names its absolute path,
 * with a non-zero exit code and an empty window. The executable tests run copies of the host under
 * a private HOME and read its standard error. readelf shows that the host does not link the App.
 */
#include "host/app_loader.h"
#include "host/main_window.h"

#include "framework/app_engine.h"
#include "platform/engine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <functional>

using namespace dovrin;

namespace {

// A real shared library that is not App: the one holding Qt's core.
QString sharedLibraryWithoutEntryPoint()
{
    // dladdr gives the file that holds the code of qVersion, which is Qt's core library. If the
    // lookup fails, the empty result makes the caller's ASSERT_FALSE(path.isEmpty()) stop the
    // case.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&qVersion), &info) || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

// The child gets a home of its own so a run never touches the developer's settings or documents.
QProcessEnvironment isolatedEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child make windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    // With these variables removed, Qt's standard paths fall back to the new HOME; a variable left
    // set would still point the child at the real user's folders.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        env.remove(QString::fromLatin1(var));
    return env;
}

// A copy of the built App library cut to keep bytes (a negative count: that many fewer).
QString truncatedApp(const QTemporaryDir& dir, qint64 keep)
{
    QFile app(QStringLiteral(DOVRIN_TEST_APP_LIBRARY));
    if (!app.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = app.readAll();
    // A negative count is taken from the end. For a 1000-byte library, keep -1 gives 999 bytes and
    // keep 40 gives 40.
    const qint64 n = keep < 0 ? bytes.size() + keep : keep;
    const QString path = dir.filePath(QStringLiteral("cut/libApp.so"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    // n must lie strictly between 0 and the full size, so the copy is always shorter than the
    // library. Any other count, a failed open or a short write gives an empty path, and the
    // callers' assertions treat that as a setup failure.
    if (n <= 0 || n >= bytes.size() || !out.open(QIODevice::WriteOnly) || out.write(bytes.left(n)) != n)
        return {};
    return path;
}

class AppLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // awakeFromNib must run first, because it builds the content area, registry and messenger
        // whose pointers are copied into the engine context below.
        window.awakeFromNib();
        engine.contentArea = window.contentArea();
        engine.registry = window.registry();
        engine.messenger = window.messenger();
    }
    void TearDown() override { AppEngine::reset(); }

    host::MainWindow window;
    platform::EngineContext engine;
    // Each test gets its own folder, so the broken libraries of different cases never share a
    // path.
    QTemporaryDir dir;
};

} // namespace

TEST_F(AppLoader, StartsTheRealAppWhichFillsTheContentArea)
{
    const auto result = host::loadAndStartApp(QStringLiteral(DOVRIN_TEST_APP_LIBRARY), &engine);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.error.isEmpty());
    // qWaitFor processes events for up to 2000 ms, because the App may add its widget after
    // loadAndStartApp has returned.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !window.contentArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty(); }, 2000));
    // The App must see the plug-ins through the same registry that the host's window filled.
    EXPECT_EQ(AppEngine::registry(), window.registry());
}

// One broken-library case: its name, a builder that makes the library in the test's folder, and a
// phrase that the error must contain.
struct LoadFailure {
    const char* name;
    std::function<QString(const QTemporaryDir&)> makeLibrary;  // the path handed to the loader
    const char* messagePart;
};

// Case names, not bytes, in the test listings.
void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

// Derives from the AppLoader fixture, so each case gets a fresh window, engine context and
// temporary folder.
class AppLoaderFailure : public AppLoader, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(AppLoaderFailure, GivesAClearErrorAndANonZeroExitCode)
{
    const QString path = GetParam().makeLibrary(dir);
    ASSERT_FALSE(path.isEmpty());
    const auto result = host::loadAndStartApp(path, &engine);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.error.contains(QString::fromLatin1(GetParam().messagePart))) << result.error.toStdString();
    // The error must name the file by its absolute path.
    EXPECT_TRUE(result.error.contains(QFileInfo(path).absoluteFilePath())) << result.error.toStdString();
    // Nothing of the App was put into the window.
    EXPECT_TRUE(window.contentArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

// The last lambda names each instance after its case, for example
// Libraries/AppLoaderFailure.CutInHalf.
INSTANTIATE_TEST_SUITE_P(
    Libraries, AppLoaderFailure,
    ::testing::Values(
        LoadFailure{"Missing", [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("libApp.so")); },
                    "was not found"},
        LoadFailure{"NotALibrary",
                    [](const QTemporaryDir& d) {
                        const QString path = d.filePath(QStringLiteral("libApp.so"));
                        QFile f(path);
                        // Text bytes give a file that exists but is not a shared library. A failed
                        // write returns an empty path, and the test's assertion stops on that.
                        if (!f.open(QIODevice::WriteOnly) || f.write("this is not a shared library\n") <= 0)
                            return QString();
                        return path;
                    },
                    "could not be loaded"},
        LoadFailure{"WithoutEntryPoint", [](const QTemporaryDir&) { return sharedLibraryWithoutEntryPoint(); },
                    "has no entry point \"dovrin_app_main\""},
        // Cut short at every depth: inside the ELF header, inside the program headers,
        // through the loadable segments, and by its very last byte.
        LoadFailure{"CutInsideItsHeader", [](const QTemporaryDir& d) { return truncatedApp(d, 40); },
                    "could not be loaded: the file"},
        LoadFailure{"CutInsideItsProgramHeaders", [](const QTemporaryDir& d) { return truncatedApp(d, 100); },
                    "could not be loaded: the file"},
        LoadFailure{"CutInHalf",
                    [](const QTemporaryDir& d) {
                        // Half the built size; a 4,000,000-byte library gives a 2,000,000-byte
                        // copy.
                        return truncatedApp(d, QFileInfo(QStringLiteral(DOVRIN_TEST_APP_LIBRARY)).size() / 2);
                    },
                    "could not be loaded: the file"},
        LoadFailure{"LastByteMissing", [](const QTemporaryDir& d) { return truncatedApp(d, -1); },
                    "could not be loaded: the file"}),
    [](const auto& info) { return std::string(info.param.name); });

// The copied host sits in bin/ of a bundle that has no lib folder. The checks below expect it to
// report the missing ../lib/libApp.so, with cleanPath resolving the ".." as the executable's
// message does.
TEST(DovrinExecutable, ExitsWithTheMessageWhenTheAppFolderHasNoLibrary)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("bin")));
    const QString exe = bundle.filePath(QStringLiteral("bin/Dovrin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DOVRIN_TEST_HOST_EXECUTABLE), exe));
    // Owner read and execute are added to the copy's permissions before it is started.
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ReadOwner);

    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(bundle.path()));
    process.start(exe, {});
    ASSERT_TRUE(process.waitForFinished(15000)) << "Dovrin did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Dovrin: The App library was not found at"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QDir::cleanPath(bundle.filePath(QStringLiteral("lib/libApp.so"))))) << err.toStdString();
}

TEST(DovrinExecutable, ExitsWithTheMessageWhenItsLibraryIsCutShort)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("lib")));
    const QString exe = bundle.filePath(QStringLiteral("bin/Dovrin"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DOVRIN_TEST_HOST_EXECUTABLE), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ReadOwner);
    // The cut copy is written to cut/libApp.so inside the bundle and then renamed to the path that
    // the executable loads.
    const QString cut = truncatedApp(bundle, QFileInfo(QStringLiteral(DOVRIN_TEST_APP_LIBRARY)).size() / 2);
    ASSERT_FALSE(cut.isEmpty());
    ASSERT_TRUE(QFile::rename(cut, bundle.filePath(QStringLiteral("lib/libApp.so"))));

    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(bundle.path()));
    process.start(exe, {});
    ASSERT_TRUE(process.waitForFinished(15000)) << "Dovrin did not end";
    // A library cut short must end the process with a message and a normal exit, not with a
    // signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "no signal ends it";
    EXPECT_NE(process.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Dovrin: The App library at"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("could not be loaded: the file is cut short"))) << err.toStdString();
}

TEST(DovrinExecutable, StartsAndKeepsRunningWithItsAppBesideIt)
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(home.path()));
    process.start(QStringLiteral(DOVRIN_TEST_HOST_EXECUTABLE), {});
    ASSERT_TRUE(process.waitForStarted(5000));
    // A start-up failure ends the process at once; a good start runs until it is closed.
    const bool ended = process.waitForFinished(1500);
    EXPECT_FALSE(ended) << "exit code " << process.exitCode() << ": "
                        << process.readAllStandardError().toStdString();
    if (!ended) {
        // The host would otherwise keep running after the test, so it is killed here and reaped.
        process.kill();
        process.waitForFinished(5000);
    }
}

TEST(DovrinExecutable, DoesNotLinkTheAppLibrary)
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        GTEST_SKIP() << "readelf is not installed";
    QProcess process;
    // readelf -d prints the dynamic section, including the shared libraries the executable needs.
    process.start(readelf, {QStringLiteral("-d"), QStringLiteral(DOVRIN_TEST_HOST_EXECUTABLE)});
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0);
    const QString dynamic = QString::fromLocal8Bit(process.readAllStandardOutput());
    // The listing is real: it names the Qt libraries the host does link.
    ASSERT_TRUE(dynamic.contains(QStringLiteral("libQt6Core"))) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains(QStringLiteral("libApp"))) << dynamic.toStdString();
}
