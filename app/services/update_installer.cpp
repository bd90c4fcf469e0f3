/*
 * Supplies the platform halves of the self-update. On macOS, ditto and codesign run as child
 * processes; elsewhere, the ZIP extractor plug-in and the bundle signature check run on
 * thread-pool workers. Each form fills the one shared relaunch script template with its own copy
 * command, open command and exchange helper path. runTool is the common way to await a child
 * process: it waits for its end or a start error, then collects the exit state and both output
 * streams. Every failure surfaces as std::runtime_error carrying text for the user.
 */
#include "services/update_installer.h"

#include "framework/app_engine.h"
#include "framework/awaited.h"
#include "platform/plugins.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtConcurrent>

#include <qcorofuture.h>

#include <chrono>
#include <stdexcept>

namespace dovrin {
namespace {

// Shown when the new bundle's team identifier differs from the running bundle's, including when
// the new bundle has none.
const QString kOtherDeveloper = QStringLiteral("The update is signed by another developer than this application");

// Every installer failure goes through here, so callers catch only std::runtime_error; the QString
// becomes UTF-8 for what().
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// The part both forms share. COPY, OPEN and EXCHANGE (where the installed bundle keeps
// its exchange_paths helper) are filled in per platform; nothing else of the text
// varies, and no value is ever written into it.
constexpr const char* kScriptTemplate = R"(#!/bin/bash
# Installs a verified update once the application has ended, then opens it.
# $1 the application's process id, $2 the installed bundle, $3 the new bundle,
# $4 the update's work folder. Every value stays quoted: paths may hold blanks,
# quotes or "$".

pid="$1"
installed="${2%/}"
update="$3"
work="$4"
case "$pid" in ''|*[!0-9]*) exit 1 ;; esac
[ -n "$installed" ] && [ -n "$update" ] && [ -n "$work" ] || exit 1

# Wait until the application has ended.
while kill -0 "$pid" 2>/dev/null; do
    sleep 0.2
done
sleep 0.5

# Copy beside the installed bundle first: a failed copy leaves it where it was. Then the
# copy and the installed bundle trade places in one step, so that a whole bundle stands
# at the installed path at every moment; the old one is removed after.
staged="$installed.updating"
previous="$installed.previous"
exchange=@EXCHANGE@

install_update() {
    # A run killed between the two moves of the fallback below left nothing at the
    # installed path: finish that swap, or undo it when its copy is gone.
    if [ ! -e "$installed" ] && [ ! -L "$installed" ] && [ -d "$previous" ]; then
        if [ -d "$staged" ]; then
            /bin/mv -- "$staged" "$installed" || return 1
        else
            /bin/mv -- "$previous" "$installed" || return 1
        fi
    fi
    /bin/rm -rf -- "$staged" "$previous" || return 1
    @COPY@ || return 1
    if [ -e "$installed" ] || [ -L "$installed" ]; then
        "$exchange" "$staged" "$installed" 2>/dev/null
        case $? in
            0) return 0 ;;
            3|126|127) ;;  # no exchange on this file system, or no helper in the bundle
            *) return 1 ;;
        esac
        /bin/mv -- "$installed" "$previous" || return 1
        if ! /bin/mv -- "$staged" "$installed"; then
            /bin/mv -- "$previous" "$installed"
            return 1
        fi
        /bin/rm -rf -- "$previous"
    else
        /bin/mv -- "$staged" "$installed" || return 1
    fi
}
install_update
# A copy that failed, or the old bundle after the exchange.
/bin/rm -rf -- "$staged"

# Open the installed application as a new instance.
@OPEN@

# The package, the unpacked files and this script.
/bin/rm -rf -- "$work"
exit 0
)";

// Each placeholder is replaced verbatim and occurs once in the template, so every fragment must
// quote its own shell variables; paths never enter the text and reach the script only as
// positional arguments.
QString scriptWith(const char* copy, const char* open, const char* exchange)
{
    QString text = QString::fromUtf8(kScriptTemplate);
    text.replace(QStringLiteral("@COPY@"), QString::fromUtf8(copy));
    text.replace(QStringLiteral("@OPEN@"), QString::fromUtf8(open));
    text.replace(QStringLiteral("@EXCHANGE@"), QString::fromUtf8(exchange));
    return text;
}

// What runTool collects from an ended child; the defaults are always overwritten from the process
// before it is returned.
struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Starts the program with standard input on the null device, so a tool that reads input sees end
// of file at once. It waits on the event loop and returns the exit state with the complete output.
// Only a failure to start throws; a nonzero exit or a crash is returned for the caller to judge.
QCoro::Task<ToolRun> runTool(QString program, QStringList arguments)
{
    AwaitedPtr<QProcess> process = makeAwaited<QProcess>();
    process->setStandardInputFile(QProcess::nullDevice());
    // A process that cannot start reports only an error; one that ran reports its end.
    SignalWait ended;
    ended.on(process.get(), &QProcess::finished).on(process.get(), &QProcess::errorOccurred);
    process->start(program, arguments);
    // The state check skips the wait when start() has already left the process not running, since
    // the signal may have fired before any wait could catch it.
    if (process->state() != QProcess::NotRunning)
        co_await ended;
    if (process->state() != QProcess::NotRunning) {
        // An error while it runs (a failed read or write) ends the wait early.
        SignalWait finished;
        finished.on(process.get(), &QProcess::finished);
        if (process->state() != QProcess::NotRunning)
            co_await finished;
    }
    // Only a start failure throws, with the program's path and Qt's reason; other errors fall
    // through and show up in crashed and exitCode.
    if (process->error() == QProcess::FailedToStart)
        fail(program + QStringLiteral(": ") + process->errorString());
    ToolRun run;
    // Anything but a normal exit, such as death by a signal, is a crash; exitCode is then not
    // meaningful, so callers test crashed first.
    run.crashed = process->exitStatus() != QProcess::NormalExit;
    run.exitCode = process->exitCode();
    // Read only after the process has ended, so each buffer holds the whole output.
    run.standardOutput = process->readAllStandardOutput();
    run.standardError = process->readAllStandardError();
    co_return run;
}

// Decodes tool output as UTF-8 and drops surrounding whitespace, such as the trailing newline,
// before it goes into a message.
QString outputText(const QByteArray& bytes) { return QString::fromUtf8(bytes).trimmed(); }

} // namespace

// --- macOS ---------------------------------------------------------------------------

// Every value an await expression uses is a named local (see framework/awaited.h on g++ 12).
QCoro::Task<> MacOSUpdateInstaller::extract(QString archivePath, QString destination)
{
    // ditto -x unpacks an archive and -k says it is a ZIP; destination must already exist.
    const QStringList arguments{QStringLiteral("-x"), QStringLiteral("-k"), archivePath, destination};
    const QString ditto = QStringLiteral("/usr/bin/ditto");
    const ToolRun run = co_await runTool(ditto, arguments);
    // A crash fails even when exitCode reads 0; ditto's error stream is passed on untrimmed.
    if (run.crashed || run.exitCode != 0)
        fail(QStringLiteral("Extraction failed: ") + QString::fromUtf8(run.standardError));
}

QCoro::Task<> MacOSUpdateInstaller::verify(QString newBundlePath, QString currentBundlePath)
{
    const QString codesign = QStringLiteral("/usr/bin/codesign");
    const QStringList checkArguments{QStringLiteral("--verify"), QStringLiteral("--deep"), QStringLiteral("--strict"),
                                     newBundlePath};
    // --deep also checks nested code and --strict applies the stricter bundle rules; any nonzero
    // exit refuses the update before the identities are compared.
    const ToolRun check = co_await runTool(codesign, checkArguments);
    if (check.crashed || check.exitCode != 0)
        fail(QStringLiteral("The updated application bundle's code signature is not valid: ")
             + outputText(check.standardError));

    // codesign writes its description to the error stream.
    const QStringList describeRunning{QStringLiteral("-dv"), QStringLiteral("--verbose=2"), currentBundlePath};
    // The running bundle is described first: with no team identifier there is nothing to compare,
    // so the update is refused. The describe runs' exit codes are not consulted; a run that prints
    // no identifier yields an empty one.
    const ToolRun running = co_await runTool(codesign, describeRunning);
    const QString runningTeam = teamIdentifier(running.standardError);
    if (runningTeam.isEmpty())
        fail(QStringLiteral("This application carries no team identifier to compare the update with"));
    const QStringList describeUpdate{QStringLiteral("-dv"), QStringLiteral("--verbose=2"), newBundlePath};
    const ToolRun update = co_await runTool(codesign, describeUpdate);
    // Example: running team "ABC" and an update printing "not set" give "" against "ABC", so the
    // update is refused with kOtherDeveloper.
    if (teamIdentifier(update.standardError) != runningTeam)
        fail(kOtherDeveloper);
}

QString MacOSUpdateInstaller::relaunchScript() const
{
    // Copies with ditto into the staged path, then recursively removes the quarantine attribute
    // from the installed bundle, ignoring errors when it is absent. It then opens a new instance
    // with open -n. The exchange helper is taken from the installed bundle's Contents/MacOS.
    return scriptWith(R"(/usr/bin/ditto "$update" "$staged")",
                      "/usr/bin/xattr -r -d com.apple.quarantine \"$installed\" 2>/dev/null\n"
                      "/usr/bin/open -n \"$installed\"",
                      R"("$installed/Contents/MacOS/exchange_paths")");
}

QString MacOSUpdateInstaller::teamIdentifier(const QByteArray& codesignOutput)
{
    // Multiline so that ^ and $ match at each line of the output; the first matching line wins,
    // and the pattern is compiled once.
    static const QRegularExpression line(QStringLiteral("^TeamIdentifier=(.*)$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(codesignOutput));
    if (!match.hasMatch())
        return {};
    const QString team = match.captured(1).trimmed();
    // "not set" maps to empty, so a bundle without a team never passes the comparison in verify.
    return team == QLatin1String("not set") ? QString() : team;
}

// --- elsewhere -----------------------------------------------------------------------

PortableUpdateInstaller::PortableUpdateInstaller(QByteArray trustedPublicKey)
    : trustedPublicKey_(std::move(trustedPublicKey))
{
}

QCoro::Task<> PortableUpdateInstaller::extract(QString archivePath, QString destination)
{
    // Looked up on the calling thread; the pointer and copies of both paths are captured by value
    // for the worker.
    platform::ZipExtractor* extractor = AppEngine::plugin<platform::ZipExtractor>();
    if (!extractor)
        fail(QStringLiteral("Extraction failed: no ZIP extractor is available"));
    // Extraction runs on a thread-pool worker while the coroutine is suspended; the per-entry
    // callback answers true for each entry.
    QFuture<platform::ZipResult> extraction = QtConcurrent::run([extractor, archivePath, destination] {
        return extractor->extract(archivePath, destination, [](const platform::ZipEntryInfo&) { return true; });
    });
    const platform::ZipResult result = co_await extraction;
    if (!result.ok)
        fail(QStringLiteral("Extraction failed: ") + result.error);
}

QCoro::Task<> PortableUpdateInstaller::verify(QString newBundlePath, QString currentBundlePath)
{
    // The key is copied into the lambda for the worker. An empty result means the signature
    // checked out, and any other text is the reason shown. currentBundlePath plays no part here:
    // trust comes only from the configured key.
    QFuture<QString> check = QtConcurrent::run(
        [key = trustedPublicKey_, newBundlePath] { return BundleSignature::verify(newBundlePath, key); });
    const QString error = co_await check;
    if (!error.isEmpty())
        fail(error);
}

QString PortableUpdateInstaller::relaunchScript() const
{
    // cp -a keeps permissions and links. The new instance starts from bin with its streams
    // detached and runs in the background, so the script goes on to remove the work folder.
    return scriptWith(R"(/bin/cp -a -- "$update" "$staged")",
                      R"("$installed/bin/Dovrin" </dev/null >/dev/null 2>&1 &)",
                      R"("$installed/bin/exchange_paths")");
}

// Chosen at compile time by Q_OS_MACOS; the portable form gets its default trusted key.
std::shared_ptr<UpdateInstaller> createPlatformUpdateInstaller()
{
#ifdef Q_OS_MACOS
    return std::make_shared<MacOSUpdateInstaller>();
#else
    return std::make_shared<PortableUpdateInstaller>();
#endif
}

} // namespace dovrin
