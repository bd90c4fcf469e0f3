// Waiting on Qt objects from coroutines: the object that resumes a coroutine outlives
// the emission that resumed it, whatever the coroutine drops next.

#include "framework/awaited.h"

#include "support/coro_wait.h"
#include "support/http_test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QNetworkRequest>
#include <QObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Emits, then looks at itself, as QNetworkReply::abort() does after finished().
class Emitter : public QObject {
public:
    Emitter() { live().insert(this); }
    ~Emitter() override { live().erase(this); }

    static std::set<const Emitter*>& live()
    {
        static std::set<const Emitter*> objects;
        return objects;
    }
    static bool isLive(const Emitter* e) { return live().count(e) > 0; }

    // True when the object still existed once its own signal had been delivered.
    bool emitAndLookAtItself()
    {
        setObjectName(QStringLiteral("done"));  // emits objectNameChanged
        return isLive(this);
    }
};

struct Waiting {
    Emitter* emitter = nullptr;
    bool resumed = false;
    bool resumedInsideEmission = false;
    bool emitting = false;
};

// Owns its emitter across the wait and ends, dropping it, as soon as it is resumed.
QCoro::Task<> ownAndDrop(Waiting& run)
{
    AwaitedPtr<Emitter> emitter = makeAwaited<Emitter>();
    run.emitter = emitter.get();
    SignalWait named;
    named.on(emitter.get(), &QObject::objectNameChanged);
    co_await named;
    run.resumed = true;
    run.resumedInsideEmission = run.emitting;
}

} // namespace

TEST(SignalWait, ResumesAfterTheEmissionAndTheDroppedEmitterGoesOnlyLater)
{
    Waiting run;
    auto task = ownAndDrop(run);
    ASSERT_NE(run.emitter, nullptr);
    Emitter* emitter = run.emitter;

    run.emitting = true;
    const bool aliveAfterItsSignal = emitter->emitAndLookAtItself();
    run.emitting = false;

    EXPECT_TRUE(aliveAfterItsSignal) << "destroyed while its own signal was still being delivered";
    EXPECT_FALSE(run.resumed) << "never resumed from inside the emission";
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.resumed; }, 3000));
    EXPECT_FALSE(run.resumedInsideEmission);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Emitter::isLive(emitter)) << "the dropped emitter is deleted once the loop gets to it";
    EXPECT_TRUE(waitForOutcome(std::move(task)).ok());
}

namespace {

QCoro::Task<int> stepAfter(SignalWait wait, int& steps)
{
    co_await wait;
    co_return ++steps;
}

} // namespace

TEST(SignalWait, KeepsAnEarlyEmissionAndEndsWhenTheSenderIsDestroyed)
{
    // Emitted between arming and the co_await: the wait does not suspend.
    {
        Emitter emitter;
        SignalWait wait;
        wait.on(&emitter, &QObject::objectNameChanged);
        emitter.setObjectName(QStringLiteral("early"));
        EXPECT_TRUE(wait.fired());
        int steps = 0;
        auto task = stepAfter(wait, steps);
        EXPECT_EQ(steps, 1);
        EXPECT_TRUE(waitForOutcome(std::move(task)).ok());
    }
    // The sender goes without ever emitting: the wait ends rather than hang.
    {
        auto* emitter = new Emitter;
        SignalWait wait;
        wait.on(emitter, &QObject::objectNameChanged);
        int steps = 0;
        auto task = stepAfter(wait, steps);
        EXPECT_EQ(steps, 0);
        delete emitter;
        const auto out = waitForOutcome(std::move(task));
        EXPECT_EQ(out.value, 1);
    }
    // Only the first of several signals counts.
    {
        Emitter emitter;
        SignalWait wait;
        wait.on(&emitter, &QObject::objectNameChanged).on(&emitter, &QObject::destroyed);
        int steps = 0;
        auto task = stepAfter(wait, steps);
        emitter.setObjectName(QStringLiteral("a"));
        emitter.setObjectName(QStringLiteral("b"));
        EXPECT_EQ(waitForOutcome(std::move(task)).value, 1);
        EXPECT_EQ(steps, 1);
    }
}

TEST(AfterDelay, ResumesOnALaterTurnOfTheLoop)
{
    int steps = 0;
    auto task = stepAfter(afterDelay(std::chrono::milliseconds(0)), steps);
    EXPECT_EQ(steps, 0) << "not before the loop has run";
    EXPECT_EQ(waitForOutcome(std::move(task)).value, 1);
}

// --- a wait still open when the application goes -----------------------------------------

namespace {

// Emits from its own end, as a store aborting its replies does when it goes.
class SaysDoneAsItGoes : public QObject {
public:
    using QObject::QObject;
    ~SaysDoneAsItGoes() override { setObjectName(QStringLiteral("gone")); }
};

int& framesEnded()
{
    static int ended = 0;
    return ended;
}

struct CountsItsEnd {
    ~CountsItsEnd() { ++framesEnded(); }
};

QCoro::Task<> waitOn(QObject* sender)
{
    CountsItsEnd frameLocal;
    SignalWait wait;
    wait.on(sender, &QObject::objectNameChanged);
    co_await wait;
}

} // namespace

TEST(SignalWaitAtExit, ChildWaitsAndEnds)
{
    if (qEnvironmentVariableIsEmpty("DOVRIN_TEST_WAIT_AT_EXIT"))
        GTEST_SKIP() << "run by SignalWait.AWaitOpenWhenTheApplicationGoesStillEndsItsCoroutine";
    // Runs once the application object, and with it the senders, are gone.
    std::atexit([] {
        if (framesEnded() != 3) {
            std::fprintf(stderr, "%d of 3 waiting coroutines ended with the application\n", framesEnded());
            std::_Exit(3);
        }
    });
    // Senders that are the application's children go after its last loop turn.
    waitOn(new SaysDoneAsItGoes(QCoreApplication::instance()));
    waitOn(new QObject(QCoreApplication::instance()));
    // One that goes now queues its resume for a loop turn that never comes.
    auto* goesNow = new SaysDoneAsItGoes;
    waitOn(goesNow);
    delete goesNow;
    EXPECT_EQ(framesEnded(), 0);
}

TEST(SignalWait, AWaitOpenWhenTheApplicationGoesStillEndsItsCoroutine)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DOVRIN_TEST_WAIT_AT_EXIT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SignalWaitAtExit.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string said = child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(child.exitCode(), 0) << said;
}

// --- a network call at the end of a run ---------------------------------------------------

namespace {

QCoro::Task<> fetch(QUrl url)
{
    NetworkCall call;
    call.get(QNetworkRequest(url));
    SignalWait done = call.finished();
    co_await done;
    (void)call.read();
}

// What a run leaves open on purpose, held from a static so that a leak check does not
// take it for lost.
template <class T>
T* leftOpen(T* object)
{
    static auto* held = new std::vector<const void*>;
    held->push_back(object);
    return object;
}

// Threads of this process whose name starts with prefix (the system keeps 15 characters).
int threadsNamed(const QByteArray& prefix)
{
    int found = 0;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(prefix))
            ++found;
    }
    return found;
}

} // namespace

TEST(NetworkCallAtExit, ChildCallsAndEnds)
{
    const QString mode = qEnvironmentVariable("DOVRIN_TEST_NETWORK_AT_EXIT");
    if (mode.isEmpty())
        GTEST_SKIP() << "run by NetworkCall.NoNetworkThreadOutlivesTheApplication";
    // Runs once the application object is gone. A network thread still there then runs
    // on through the exit, while the library's globals are torn down around it.
    std::atexit([] {
        int left = threadsNamed("QNetworkAccess");
        for (int wait = 0; left > 0 && wait < 200; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            left = threadsNamed("QNetworkAccess");
        }
        if (left > 0) {
            std::fprintf(stderr, "%d network threads outlived the application\n", left);
            std::_Exit(3);
        }
    });
    auto* server = leftOpen(new HttpTestServer);  // the peer outlives the application
    ASSERT_TRUE(server->start());
    if (mode == QLatin1String("ended")) {
        // The call's end hands its manager to the loop, and no loop turn comes after.
        server->on(QStringLiteral("/a"), [](const RecordedRequest&) { return HttpTestResponse::text(200, "a"); });
        EXPECT_TRUE(waitForOutcome(fetch(server->url(QStringLiteral("/a")))).ok());
    } else {
        // The application ends while the call still waits for its answer.
        server->on(QStringLiteral("/stall"), [](const RecordedRequest&) {
            HttpTestResponse r = HttpTestResponse::text(200, "never whole");
            r.stallAfterBodyBytes = 2;
            return r;
        });
        leftOpen(new QCoro::Task<>(fetch(server->url(QStringLiteral("/stall")))));
        ASSERT_TRUE(server->waitForStalled(1, 5000));
    }
}

TEST(NetworkCall, NoNetworkThreadOutlivesTheApplication)
{
    for (const char* mode : {"ended", "waiting"}) {
        SCOPED_TRACE(mode);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DOVRIN_TEST_NETWORK_AT_EXIT"), QString::fromLatin1(mode));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=NetworkCallAtExit.ChildCallsAndEnds")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string said = child.readAllStandardError().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(child.exitCode(), 0) << said;
    }
}
