/*
 * These tests check how DeviceIdService::getOrCreateDeviceId picks a device identifier. It asks
 * the host over a method channel and keeps the answer in memory for the rest of the run. When the
 * host cannot give a usable text, it stores a generated fallback in preferences and reuses it in
 * later runs. The fixture puts a real channel on the test engine's messenger and counts the calls
 * that reach it. It clears the service's memory before and after each test, and nextRun does the
 * same mid-test to act as a restart that keeps preferences. A failing preferences write ends the
 * call with an error.
 */
#include "services/device_id_service.h"

#include "support/escaped_text.h"
#include "support/fake_plugins.h"
#include "platform/method_channel.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimer>

#include <qcorotask.h>

#include <functional>

using namespace dovrin;
using dovrin::platform::MethodCall;
using dovrin::platform::MethodChannel;
using dovrin::platform::MethodResult;

namespace {

// The text the host returns whenever it works.
const QString kHardwareId = QStringLiteral("dev_hw_123456789abcdef0123456789abcdef0");
// Preferences key the tests read to see whether a fallback was stored and what it is.
const QString kKey = QStringLiteral("dovrin_persistent_device_id");

struct Outcome {
    QString id;
    QString error;  // what the operation failed with, if it did
};

// waitFor cannot carry an exception out of the task, so it is caught in here.
QCoro::Task<Outcome> obtain()
{
    try {
        QString id = co_await DeviceIdService::getOrCreateDeviceId();
        co_return Outcome{id, {}};
    } catch (const std::exception& e) {
        co_return Outcome{{}, QString::fromUtf8(e.what())};
    }
}

// QCoro::waitFor runs the event loop until the task finishes, so answers the host defers still
// arrive.
Outcome obtainNow() { return QCoro::waitFor(obtain()); }

bool isFallbackForm(const QString& id)
{
    // "dev_" + the 32 digits of a version-4 UUID + "_fallback".
    static const QRegularExpression form(
        QStringLiteral("^dev_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}_fallback$"));
    // 45 is 4 for "dev_", 32 hex digits and 9 for "_fallback"; the size check backs the anchored
    // pattern.
    return id.size() == 45 && form.match(id).hasMatch();
}

// How the host side of the channel behaves.
using HostBehaviour = std::function<void(MethodResult&)>;

// A real channel on the test engine's messenger, answering as told and counting the
// calls that reach it.
class DeviceIdServiceTest : public ::testing::Test {
protected:
    // Clearing in both places keeps an identifier cached by one test out of the next.
    DeviceIdServiceTest() { DeviceIdService::resetForTesting(); }
    ~DeviceIdServiceTest() override { DeviceIdService::resetForTesting(); }

    void hostAnswers(HostBehaviour behaviour)
    {
        // The call is counted before the behaviour runs, so a behaviour that throws is still
        // counted.
        hostChannel.setMethodCallHandler([this, behaviour](const MethodCall& call, MethodResult& result) {
            ++hostCalls;
            lastMethod = call.method;
            lastArguments = call.arguments;
            behaviour(result);
        });
    }
    // With no handler the call reaches nothing on the host side and hostCalls stays put.
    void hostGone() { hostChannel.setMethodCallHandler(nullptr); }

    // A new run of the application: nothing in memory, the same preferences.
    void nextRun() { DeviceIdService::resetForTesting(); }

    dovrin::testing::TestEngine engine;
    MethodChannel hostChannel{&engine.messenger, QStringLiteral("com.quarnel.dovrin/keychain_device")};
    int hostCalls = 0;
    QString lastMethod;
    QVariant lastArguments;
};

TEST_F(DeviceIdServiceTest, HostIdentifierIsGivenThenServedFromMemory)
{
    hostAnswers([](MethodResult& r) { r.success(kHardwareId); });

    const Outcome first = obtainNow();
    EXPECT_EQ(first.id, kHardwareId);
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_EQ(hostCalls, 1);
    EXPECT_EQ(lastMethod, QStringLiteral("getOrCreateDeviceId"));
    // An invalid QVariant means the call carried no arguments.
    EXPECT_FALSE(lastArguments.isValid()) << "the method takes no arguments";

    hostAnswers([](MethodResult& r) { r.success(QStringLiteral("dev_hw_other")); });
    EXPECT_EQ(obtainNow().id, kHardwareId);
    // The identifier held in memory wins over the host's now different answer.
    EXPECT_EQ(hostCalls, 1) << "a second call in the same run must not ask the host";
    EXPECT_FALSE(engine.preferences->contains(kKey)) << "the fallback is not needed";
}

TEST_F(DeviceIdServiceTest, AnswerArrivingLaterFromTheEventLoopIsAwaited)
{
    hostAnswers([](MethodResult& r) {
        // The answer is given only after the handler has returned, on a later turn of the event
        // loop.
        QTimer::singleShot(0, [r]() mutable { r.success(kHardwareId); });
    });
    EXPECT_EQ(obtainNow().id, kHardwareId);
    EXPECT_EQ(hostCalls, 1);
}

struct FailingHost {
    const char* name;
    std::optional<HostBehaviour> behaviour;  // none: nothing handles the channel
};

// Case names, not bytes, in the test listings.
void PrintTo(const FailingHost& c, std::ostream* os) { *os << c.name; }

class FailingHostTest : public DeviceIdServiceTest, public ::testing::WithParamInterface<FailingHost> {
protected:
    void installFailingHost()
    {
        // Read again after nextRun so the same failure is installed for the second run.
        if (GetParam().behaviour)
            hostAnswers(*GetParam().behaviour);
        else
            hostGone();
    }
};

TEST_P(FailingHostTest, StoresOneFallbackAndKeepsItAcrossRuns)
{
    installFailingHost();

    const Outcome first = obtainNow();
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_TRUE(isFallbackForm(first.id)) << first.id.toStdString();
    EXPECT_EQ(engine.preferences->getString(kKey), first.id);

    // Even a host that recovers is not asked again in this run.
    const int callsSoFar = hostCalls;
    hostAnswers([](MethodResult& r) { r.success(kHardwareId); });
    EXPECT_EQ(obtainNow().id, first.id);
    // Once a fallback is held in memory, the recovered host is not called.
    EXPECT_EQ(hostCalls, callsSoFar);

    // A later run with the same failing host gives the same stored identifier.
    nextRun();
    installFailingHost();
    EXPECT_EQ(obtainNow().id, first.id);
    EXPECT_EQ(engine.preferences->getString(kKey), first.id);
}

// Each way the host can fail yields a fallback: not implemented, an error answer, an empty text, a
// non-text value, no value, a thrown exception, and no handler at all.
INSTANTIATE_TEST_SUITE_P(
    DeviceId, FailingHostTest,
    ::testing::Values(
        FailingHost{"NotImplemented", HostBehaviour([](MethodResult& r) { r.notImplemented(); })},
        FailingHost{"ErrorAnswer",
                    HostBehaviour([](MethodResult& r) { r.error(QStringLiteral("E"), QStringLiteral("no uuid")); })},
        FailingHost{"EmptyText", HostBehaviour([](MethodResult& r) { r.success(QString()); })},
        FailingHost{"NotAText", HostBehaviour([](MethodResult& r) { r.success(42); })},
        FailingHost{"NoValue", HostBehaviour([](MethodResult& r) { r.success(); })},
        FailingHost{"HandlerThrows", HostBehaviour([](MethodResult&) { throw std::runtime_error("boom"); })},
        FailingHost{"NoHandler", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceIdServiceTest, StoredFallbackIsUsedWhenTheHostFailsAndEmptyOneIsReplaced)
{
    hostAnswers([](MethodResult& r) { r.notImplemented(); });

    engine.preferences->setString(kKey, QStringLiteral("dev_kept_fallback"));
    // A stored value is taken as it is, without being checked against the fallback form.
    EXPECT_EQ(obtainNow().id, QStringLiteral("dev_kept_fallback"));

    nextRun();
    // An empty stored text counts as none and is replaced by a new fallback.
    engine.preferences->setString(kKey, QString());
    const Outcome replaced = obtainNow();
    EXPECT_TRUE(isFallbackForm(replaced.id)) << replaced.id.toStdString();
    EXPECT_EQ(engine.preferences->getString(kKey), replaced.id);
}

TEST_F(DeviceIdServiceTest, StoreFailureEndsTheOperationAndIsNotCached)
{
    hostAnswers([](MethodResult& r) { r.notImplemented(); });
    // Writes to preferences now fail, so the fallback cannot be stored.
    engine.preferences->failWrites = true;

    const Outcome failed = obtainNow();
    // The failure surfaces as the error caught in obtain, with no identifier and nothing stored.
    EXPECT_TRUE(failed.id.isEmpty());
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_FALSE(engine.preferences->contains(kKey));

    // Nothing was kept in memory: once the store works the same run recovers.
    engine.preferences->failWrites = false;
    const Outcome recovered = obtainNow();
    EXPECT_TRUE(isFallbackForm(recovered.id)) << recovered.id.toStdString();
    EXPECT_EQ(engine.preferences->getString(kKey), recovered.id);
}

TEST_F(DeviceIdServiceTest, ReadOnlyStoreStillServesAnAlreadyStoredFallback)
{
    hostGone();
    engine.preferences->setString(kKey, QStringLiteral("dev_kept_fallback"));
    engine.preferences->failWrites = true;
    // Only a read is needed when a fallback is already stored, so failing writes do not matter.
    EXPECT_EQ(obtainNow().id, QStringLiteral("dev_kept_fallback"));
}

} // namespace
