/*
 * Supplies a per-installation identifier. It asks the host once over a method channel, then keeps
 * the answer in a static for the rest of the run. A small awaiter lets the coroutine wait for the
 * reply whether the channel answers inside the call or later. When the host gives no usable text,
 * an identifier is read from, or created in, the preferences plugin. The order is: the cached
 * value first, then the host, then the stored fallback.
 */
#include "services/device_id_service.h"

#include "framework/app_engine.h"
#include "framework/log.h"
#include "platform/method_channel.h"
#include "platform/plugins.h"

#include <QUuid>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

namespace dovrin {
namespace {

// Waits for the answer to one method call, whether the other side answers at once or
// later from the event loop.
class MethodCallAwaiter {
public:
    MethodCallAwaiter(platform::MethodChannel channel, QString method)
        : channel_(std::move(channel)), method_(std::move(method))
    {
    }

    // Never ready, so await_suspend always runs and is where the call is actually made.
    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiter)
    {
        // The callback holds its own copy of the shared state, so the state stays alive for as
        // long as the channel keeps the callback, even after this awaiter is gone.
        channel_.invokeMethod(method_, QVariant(), [state = state_](const platform::MethodResponse& response) {
            state->response = response;
            // When the answer comes synchronously, the waiter is still null here, so nothing is
            // resumed. The exchange clears the handle, so a second callback cannot resume the
            // coroutine again.
            if (auto w = std::exchange(state->waiter, {}))
                w.resume();
        });
        // The answer has already arrived inside invokeMethod, so returning false continues the
        // coroutine at once.
        if (state_->response)
            return false;  // answered already: carry on without suspending
        state_->waiter = waiter;
        return true;
    }

    // Reached only after response was set, either synchronously before await_suspend returned or
    // by the callback just before it resumed the waiter.
    platform::MethodResponse await_resume() { return *state_->response; }

private:
    struct State {
        std::optional<platform::MethodResponse> response;
        std::coroutine_handle<> waiter;
    };
    platform::MethodChannel channel_;
    QString method_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace

// Empty means "not known yet"; resetForTesting returns it to that state.
QString DeviceIdService::_cachedDeviceId;

QCoro::Task<QString> DeviceIdService::getOrCreateDeviceId()
{
    // Returned as copies throughout: QCoro's promise moves from a non-const lvalue that is
    // co_returned, which would empty the cache.
    if (!_cachedDeviceId.isEmpty())
        co_return QString(_cachedDeviceId);

    MethodCallAwaiter hostCall(platform::MethodChannel(AppEngine::messenger(), QString::fromLatin1(kChannelName)),
                               QString::fromLatin1(kMethodName));
    const platform::MethodResponse response = co_await hostCall;
    // Only a QString-typed value counts; a number, a map or an empty string from the host leads to
    // the fallback, just as an error does.
    if (response.isSuccess() && response.value.typeId() == QMetaType::QString) {
        const QString fromHost = response.value.toString();
        if (!fromHost.isEmpty()) {
            _cachedDeviceId = fromHost;
            co_return fromHost;
        }
    }

    // No handler, not implemented, an error, or no usable text: all alike.
    qCInfo(lcUpdate) << "the host gave no device identifier; the stored fallback stands in";
    // A throw from fallbackDeviceId leaves the task with that exception and the cache still empty,
    // so the next call tries the host again.
    const QString fallback = fallbackDeviceId();
    _cachedDeviceId = fallback;
    co_return fallback;
}

void DeviceIdService::resetForTesting() { _cachedDeviceId.clear(); }

QString DeviceIdService::fallbackDeviceId()
{
    auto* preferences = AppEngine::plugin<platform::Preferences>();
    if (!preferences)
        throw std::runtime_error("No preferences store to keep the device identifier in");

    const QString key = QString::fromLatin1(kFallbackPreferenceKey);
    // A stored empty string is treated as absent and gets replaced.
    if (const std::optional<QString> stored = preferences->getString(key); stored && !stored->isEmpty())
        return *stored;

    // The result has the shape "dev_" + 32 lowercase hex digits + "_fallback", 45 characters in
    // all, because braces and hyphens are removed from the UUID.
    const QString fresh = QStringLiteral("dev_")
                          + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().remove(QLatin1Char('-'))
                          + QStringLiteral("_fallback");
    // An identifier that could not be stored would change on the next run, so it is refused with
    // an error instead of being returned.
    if (!preferences->setString(key, fresh))
        throw std::runtime_error("Could not store the device identifier in the preferences");
    return fresh;
}

} // namespace dovrin
