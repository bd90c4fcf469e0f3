// The platform half of the self-update: the relaunch script, run for real with bash on
// real folders, and the pieces of the macOS form that can be checked here.

#include "services/update_installer.h"

#include "services/bundle_signature.h"
#include "services/in_app_updater_service.h"
#include "support/coro_wait.h"
#include "support/escaped_text.h"
#include "support/fake_plugins.h"
#include "support/update_package.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What bash makes of a script's text without running it.
QString bashSyntaxErrors(const QString& script)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("script.sh"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0)
        return QStringLiteral("cannot write the script");
    f.close();
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-n"), path});
    if (!bash.waitForFinished(5000))
        return QStringLiteral("bash did not finish");
    return bash.exitCode() == 0 ? QString() : QString::fromUtf8(bash.readAllStandardError());
}

} // namespace

TEST(RelaunchScriptText, BothFormsAreValidBashAndTakeEveryValueAsAQuotedArgument)
{
    const MacOSUpdateInstaller macos;
    const PortableUpdateInstaller portable;
    for (const QString& script : {macos.relaunchScript(), portable.relaunchScript()}) {
        EXPECT_EQ(bashSyntaxErrors(script), QString());
        EXPECT_TRUE(script.startsWith(QStringLiteral("#!/bin/bash\n")));
        EXPECT_TRUE(script.contains(QStringLiteral("while kill -0 \"$pid\" 2>/dev/null; do\n    sleep 0.2\ndone\nsleep 0.5\n")));
        EXPECT_TRUE(script.trimmed().endsWith(QStringLiteral("/bin/rm -rf -- \"$work\"\nexit 0")));
    }
    EXPECT_TRUE(macos.relaunchScript().contains(QStringLiteral("/usr/bin/ditto \"$update\" \"$staged\"")));
    EXPECT_TRUE(macos.relaunchScript().contains(
        QStringLiteral("/usr/bin/xattr -r -d com.apple.quarantine \"$installed\" 2>/dev/null\n/usr/bin/open -n \"$installed\"")));
}

namespace {

struct ScriptCase {
    const char* name;
    bool newBundleExists;
    bool installedExists;
    const char* installedVersionAfter;  // the bundle found in place afterwards
};

// Case names, not bytes, in the test listings.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// Paths a shell would take apart if they were ever read as syntax.
const QString kOddFolder = QStringLiteral("My Apps \"quoted\" $HOME 'single' `id` ; &");
const QString kOddBundle = QStringLiteral("Dovrin $PATH \"new\".app");

class RelaunchScript : public ::testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override
    {
        InAppUpdaterService::setInstaller(std::make_shared<PortableUpdateInstaller>(publicKeyOf(testSigningSeed())));
        appFolder = engine.root.filePath(kOddFolder);
        ASSERT_TRUE(QDir().mkpath(appFolder));
        installed = appFolder + QStringLiteral("/Dovrin.app");
        work = engine.paths->temporaryDirectory() + QStringLiteral("/dovrin_update_1");
        newBundle = work + QStringLiteral("/extracted/") + kOddBundle;
        ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/extracted")));

        // Stands for the running application until the test ends it.
        application.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(application.waitForStarted());
        const qint64 pid = application.processId();
        InAppUpdaterService::ProcessHooks hooks;
        hooks.processId = [pid] { return pid; };
        InAppUpdaterService::setProcessHooksForTesting(hooks);
    }
    void TearDown() override
    {
        application.kill();
        application.waitForFinished();
        InAppUpdaterService::resetProcessHooks();
        InAppUpdaterService::setInstaller(nullptr);
    }

    TestEngine engine;
    QProcess application;
    QString appFolder, installed, work, newBundle;
};

} // namespace

TEST_P(RelaunchScript, WaitsForTheProcessThenInstallsAndOpens)
{
    const ScriptCase& c = GetParam();
    QByteArray oldManifest, newManifest;
    if (c.installedExists) {
        ASSERT_TRUE(writeTestBundle(installed, "1.0.0"));
        oldManifest = BundleSignature::manifest(installed);
    }
    if (c.newBundleExists) {
        ASSERT_TRUE(writeTestBundle(newBundle, "2.0.0"));
        newManifest = BundleSignature::manifest(newBundle);
    }

    ASSERT_TRUE(waitForOutcome(InAppUpdaterService::_stageRelaunchScript(work, newBundle, installed)).ok());
    const QString script = work + QStringLiteral("/relaunch.sh");
    EXPECT_TRUE(QFile::permissions(script) & QFileDevice::ExeOwner);

    // While the application runs, nothing moves.
    QTest::qWait(400);
    const QString marker = appFolder + QLatin1Char('/') + QString::fromLatin1(kLaunchMarker);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(QFile::exists(script));
    if (c.installedExists) {
        EXPECT_EQ(BundleSignature::manifest(installed), oldManifest);
    }

    application.kill();
    ASSERT_TRUE(application.waitForFinished());

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !QDir(work).exists(); }, 5000));
    const QByteArray version(c.installedVersionAfter);
    EXPECT_EQ(readBytes(marker), version + ' ' + QFile::encodeName(installed) + "/bin/Dovrin\n");
    EXPECT_EQ(BundleSignature::manifest(installed), version == "2.0.0" ? newManifest : oldManifest);
    // Nothing of the swap stays beside the bundle.
    EXPECT_EQ(QDir(appFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Dovrin.app"), QString::fromLatin1(kLaunchMarker)}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RelaunchScript,
                         ::testing::Values(ScriptCase{"replacesTheInstalledBundle", true, true, "2.0.0"},
                                           ScriptCase{"failedCopyKeepsTheInstalledBundle", false, true, "1.0.0"},
                                           ScriptCase{"installsWhereNoneWasYet", true, false, "2.0.0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- killed at every step --------------------------------------------------------------

namespace {

// Runs the relaunch script as the application starts it (bash, the four values as
// arguments), in a process group of its own, with bash stopping before each command it is
// about to run until the test lets it go on: a kill then lands between two known steps,
// or, let go and killed at once, during one.
class SteppedScript {
public:
    SteppedScript(const QString& script, const QStringList& arguments)
    {
        // The trap runs before every command, in functions too (-T); "$0" and "$@" are the
        // script and its values, as when bash runs the file itself.
        const QString gate = QStringLiteral(
            "set -T; trap 'printf \"@step %s\\n\" \"$BASH_COMMAND\" >&2; read -r _' DEBUG; . \"$0\" \"$@\"");
        process_.setProgram(QStringLiteral("/bin/bash"));
        process_.setArguments(QStringList{QStringLiteral("-c"), gate, script} + arguments);
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.setReadChannel(QProcess::StandardError);
        process_.start();
        process_.waitForStarted();
    }
    ~SteppedScript() { killAll(); }

    // The command bash is about to run; empty once the script has ended.
    QString next()
    {
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith(QLatin1String("@step ")))
                    return line.mid(6);
            }
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(10000))
                return {};
        }
    }
    void goOn()
    {
        process_.write("\n");
        process_.waitForBytesWritten();
    }
    // SIGKILL to the script and whatever it runs at the moment.
    void killAll()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

// The bundle's manifest when a whole, readable bundle stands at the path; else empty.
QByteArray manifestAt(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return {};
    try {
        return BundleSignature::manifest(path);
    } catch (const std::exception&) {
        return {};
    }
}

struct KillCase {
    const char* name;
    // False: the installed bundle has no exchange helper (one from before it, which is
    // also what a file system without the exchange leads to: the two moves).
    bool helperInstalled;
    bool duringStep;  // the step is let go and killed at once
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledRelaunchScript : public ::testing::TestWithParam<KillCase> {
protected:
    void SetUp() override
    {
        appFolder = engine.root.filePath(kOddFolder);
        installed = appFolder + QStringLiteral("/Dovrin.app");
        temporary = engine.paths->temporaryDirectory();
        work = temporary + QStringLiteral("/dovrin_update_1");
        newBundle = work + QStringLiteral("/extracted/") + kOddBundle;
        // A process that has ended: the script goes straight on to the install.
        QProcess ended;
        ended.start(QStringLiteral("/bin/true"));
        ASSERT_TRUE(ended.waitForStarted());
        endedPid = ended.processId();
        ASSERT_TRUE(ended.waitForFinished());
        script = PortableUpdateInstaller(publicKeyOf(testSigningSeed())).relaunchScript();
        InAppUpdaterService::ProcessHooks hooks;
        hooks.currentBundlePath = [this] { return installed; };
        InAppUpdaterService::setProcessHooksForTesting(hooks);
    }
    void TearDown() override { InAppUpdaterService::resetProcessHooks(); }

    // The installed 1.0.0, the unpacked 2.0.0 and the staged script, afresh.
    void layOut()
    {
        ASSERT_TRUE(QDir(appFolder).removeRecursively());
        ASSERT_TRUE(QDir(temporary).removeRecursively());
        ASSERT_TRUE(writeTestBundle(installed, "1.0.0"));
        if (!GetParam().helperInstalled) {
            ASSERT_TRUE(QFile::remove(installed + QStringLiteral("/bin/exchange_paths")));
        }
        ASSERT_TRUE(writeTestBundle(newBundle, "2.0.0"));
        oldManifest = BundleSignature::manifest(installed);
        newManifest = BundleSignature::manifest(newBundle);
        QFile f(work + QStringLiteral("/relaunch.sh"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script.toUtf8());
    }
    QStringList arguments() const { return {QString::number(endedPid), installed, newBundle, work}; }

    // What stands beside the bundle, the opened application's marker (and the part of it
    // a killed one wrote) aside.
    QStringList besideTheBundle() const
    {
        QStringList names = QDir(appFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeIf([](const QString& name) { return name.startsWith(QLatin1String(kLaunchMarker)); });
        return names;
    }

    TestEngine engine;
    QString appFolder, installed, temporary, work, newBundle, script;
    QByteArray oldManifest, newManifest;
    qint64 endedPid = 0;
};

} // namespace

TEST_P(KilledRelaunchScript, LeavesAWholeBundleInPlaceAndTheNextStartTidies)
{
    const KillCase& c = GetParam();
    QStringList walked;
    for (int k = 1;; ++k) {
        layOut();
        if (HasFatalFailure())
            return;
        SteppedScript run(work + QStringLiteral("/relaunch.sh"), arguments());
        QString step;
        for (int i = 1; i <= k; ++i) {
            step = run.next();
            if (step.isEmpty() || i == k)
                break;
            run.goOn();
        }
        if (step.isEmpty())
            break;  // the script ended before this step: every step was tried
        walked.append(step);
        if (c.duringStep)
            run.goOn();
        run.killAll();
        const std::string where = "killed " + std::string(c.duringStep ? "during" : "before") + " step " +
                                  std::to_string(k) + ": " + step.toStdString();

        const QByteArray found = manifestAt(installed);
        if (c.helperInstalled) {
            // At every moment a whole bundle, the old or the new one, at the installed path.
            EXPECT_TRUE(found == oldManifest || found == newManifest) << where;
        } else {
            // The moves leave a moment without one; the script run again finishes the swap
            // (once it has removed itself, the install was done).
            EXPECT_TRUE(found.isEmpty() || found == oldManifest || found == newManifest) << where;
            const QString relaunch = work + QStringLiteral("/relaunch.sh");
            if (QFile::exists(relaunch)) {
                QProcess again;
                again.start(QStringLiteral("/bin/bash"), QStringList{relaunch} + arguments());
                ASSERT_TRUE(again.waitForFinished(20000)) << where;
                // It opens the application, which writes its marker.
                const QString marker = appFolder + QLatin1Char('/') + QLatin1String(kLaunchMarker);
                EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 5000)) << where;
            }
            EXPECT_EQ(manifestAt(installed), newManifest) << where;
        }
        const QByteArray standing = manifestAt(installed);

        // The next start removes what the run left beside the bundle and in the temporary
        // folder, and leaves the bundle as it stands.
        InAppUpdaterService::tidyEarlierAttempts().waitForFinished();
        EXPECT_EQ(besideTheBundle(), QStringList{QStringLiteral("Dovrin.app")}) << where;
        EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << where;
        EXPECT_EQ(manifestAt(installed), standing) << where;
        if (::testing::Test::HasFailure())
            return;
    }
    // The walk went through the swap itself.
    EXPECT_TRUE(walked.contains(QStringLiteral("\"$exchange\" \"$staged\" \"$installed\" 2> /dev/null")))
        << walked.join(QLatin1Char('\n')).toStdString();
    if (!c.helperInstalled) {
        EXPECT_TRUE(walked.contains(QStringLiteral("/bin/mv -- \"$staged\" \"$installed\"")))
            << walked.join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledRelaunchScript,
                         ::testing::Values(KillCase{"exchangedBeforeEachStep", true, false},
                                           KillCase{"exchangedDuringEachStep", true, true},
                                           KillCase{"movedBeforeEachStep", false, false},
                                           KillCase{"movedDuringEachStep", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MacOSTeamIdentifier, ReadFromCodesignOutput)
{
    const QByteArray described = "Executable=/Applications/Dovrin.app/Contents/MacOS/Dovrin\n"
                                 "Identifier=com.quarnel.dovrin\n"
                                 "Authority=Developer ID Application: Quarnel (ABCDE12345)\n"
                                 "TeamIdentifier=ABCDE12345\n"
                                 "Sealed Resources version=2 rules=13 files=10\n";
    EXPECT_EQ(MacOSUpdateInstaller::teamIdentifier(described), QStringLiteral("ABCDE12345"));
    EXPECT_EQ(MacOSUpdateInstaller::teamIdentifier("Identifier=x\nTeamIdentifier=not set\n"), QString());
    EXPECT_EQ(MacOSUpdateInstaller::teamIdentifier("code object is not signed at all\n"), QString());
    EXPECT_EQ(MacOSUpdateInstaller::teamIdentifier("XTeamIdentifier=ABCDE12345\n"), QString());
}

TEST(PortableExtraction, WithoutAnExtractorFailsWithTheExtractionText)
{
    TestEngine engine;  // registers no ZIP extractor
    PortableUpdateInstaller installer;
    const auto out = waitForOutcome(installer.extract(engine.root.filePath(QStringLiteral("a.zip")),
                                                      engine.root.filePath(QStringLiteral("out"))));
    EXPECT_EQ(out.error, QStringLiteral("Extraction failed: no ZIP extractor is available"));
}

TEST(MacOSTools, AToolThatCannotStartEndsTheStepWithItsError)
{
    if (QFile::exists(QStringLiteral("/usr/bin/ditto")) || QFile::exists(QStringLiteral("/usr/bin/codesign")))
        GTEST_SKIP() << "the platform's own tools are installed here";
    TestEngine engine;
    MacOSUpdateInstaller installer;
    const auto extracted = waitForOutcome(installer.extract(engine.root.filePath(QStringLiteral("a.zip")),
                                                            engine.root.filePath(QStringLiteral("out"))));
    ASSERT_FALSE(extracted.ok());
    EXPECT_TRUE(extracted.error->startsWith(QStringLiteral("/usr/bin/ditto: "))) << extracted.error->toStdString();
    const auto verified = waitForOutcome(installer.verify(engine.root.filePath(QStringLiteral("New.app")),
                                                          engine.root.filePath(QStringLiteral("Old.app"))));
    ASSERT_FALSE(verified.ok());
    EXPECT_TRUE(verified.error->contains(QStringLiteral("/usr/bin/codesign"))) << verified.error->toStdString();
}
