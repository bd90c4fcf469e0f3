/*
 * Reruns the current test case as the user nobody when the suite runs as root. It builds a gtest
 * filter naming just this case, gives the child an empty home owned by nobody, and starts this
 * same executable with it; the child drops to nobody before exec. The child's exit status and
 * merged output decide this case's outcome: failure, skip or pass. Outside root it returns false
 * and does nothing.
 */
#include "support/as_nobody.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#if defined(__unix__) || defined(__APPLE__)
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace dovrin::testing {

bool ranAsNobody()
{
#if defined(__unix__) || defined(__APPLE__)
    // Not root, which includes the child itself, so the caller runs the case in this process.
    if (::geteuid() != 0)
        return false;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        ADD_FAILURE() << "the suite runs as root and there is no user nobody to run this case as";
        return true;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // For suite Suite and case Case this gives "--gtest_filter=Suite.Case", so the child runs this
    // case alone.
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));

    // A home and temporary folder of its own: root's are closed to it.
    QTemporaryDir home;
    if (!home.isValid() || ::chown(QFile::encodeName(home.path()).constData(), uid, gid) != 0) {
        ADD_FAILURE() << "cannot make a home folder for nobody";
        return true;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Between fork and exec, so the case starts as nobody: no supplementary groups, then
    // the group, then the user (after which changing the group is no longer allowed).
    child.setChildProcessModifier([uid, gid] {
        // Exit code 125 marks a failed drop; the exit check below reports it as a failure.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(125);
    });
    child.start(QCoreApplication::applicationFilePath(), {filter});
    if (!child.waitForFinished(-1)) {
        ADD_FAILURE() << "the case did not run as nobody: " << child.errorString().toStdString();
        return true;
    }
    const QString said = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << "as nobody (exit " << child.exitCode() << "):\n" << said.toStdString();
        return true;
    }
    // GTEST_SKIP returns from the function it is in, so a lambda holds it and this function can
    // still return true.
    if (said.contains(QLatin1String("[  SKIPPED ] 1 test"))) {
        [&] { GTEST_SKIP() << "as nobody:\n" << said.toStdString(); }();
        return true;
    }
    // No passed line means the filter ran nothing.
    if (!said.contains(QLatin1String("[  PASSED  ] 1 test"))) {
        ADD_FAILURE() << "as nobody, the case did not run:\n" << said.toStdString();
        return true;
    }
    // Every root path returns true, so the caller returns at once.
    return true;
#else
    return false;
#endif
}

} // namespace dovrin::testing
