#include "framework/awaited.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <vector>

namespace dovrin {

namespace {

// Resumes a waiting coroutine from the application's queue. A call the queue drops unrun,
// since the application ended before its next loop turn, resumes it as it is dropped: no
// turn comes any more, and the coroutine's frame would otherwise never end.
class QueuedResume {
public:
    explicit QueuedResume(std::coroutine_handle<> waiter) : waiter_(waiter) {}
    QueuedResume(QueuedResume&& other) noexcept : waiter_(std::exchange(other.waiter_, {})) {}
    QueuedResume(const QueuedResume&) = delete;
    QueuedResume& operator=(const QueuedResume&) = delete;
    QueuedResume& operator=(QueuedResume&&) = delete;
    ~QueuedResume() { (*this)(); }

    void operator()()
    {
        if (const std::coroutine_handle<> waiter = std::exchange(waiter_, {}))
            waiter.resume();
    }

private:
    std::coroutine_handle<> waiter_;
};

} // namespace

struct SignalWait::State {
    bool fired = false;
    std::coroutine_handle<> waiter;
    std::vector<QMetaObject::Connection> connections;

    ~State()
    {
        for (const QMetaObject::Connection& c : connections)
            QObject::disconnect(c);
    }
};

SignalWait::SignalWait() : state_(std::make_shared<State>()) {}

void SignalWait::add(QMetaObject::Connection connection)
{
    if (state_->fired)
        QObject::disconnect(connection);
    else
        state_->connections.push_back(std::move(connection));
}

void SignalWait::watchDestruction(QObject* sender)
{
    std::weak_ptr<State> weak = state_;
    add(QObject::connect(sender, &QObject::destroyed, [weak] {
        if (auto s = weak.lock())
            fireState(s);
    }));
}

void SignalWait::fireState(const std::shared_ptr<State>& state)
{
    if (!state || state->fired)
        return;
    state->fired = true;
    for (const QMetaObject::Connection& c : state->connections)
        QObject::disconnect(c);
    state->connections.clear();
    if (const std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) {
        QCoreApplication* app = QCoreApplication::instance();
        // Once the application object is going (its children, a store or a manager, end
        // after it) no loop turn comes any more. Nothing handed to deleteLater() goes
        // either, so resuming at once cannot drop the emitter under its own call.
        if (!app) {
            waiter.resume();
            return;
        }
        // Not from inside the emission: whatever the coroutine drops next may be the
        // very object that is emitting.
        QMetaObject::invokeMethod(app, QueuedResume(waiter), Qt::QueuedConnection);
    }
}

bool SignalWait::fired() const { return state_->fired; }

bool SignalWait::await_ready() const noexcept { return state_->fired; }

void SignalWait::await_suspend(std::coroutine_handle<> waiter) { state_->waiter = waiter; }

SignalWait afterDelay(std::chrono::milliseconds delay)
{
    SignalWait wait;
    QTimer::singleShot(delay, QCoreApplication::instance(), [wait]() mutable { wait.fire(); });
    return wait;
}

// --- network ----------------------------------------------------------------------------

NetworkCall::NetworkCall(QNetworkAccessManager* manager)
{
    if (!manager) {
        // Held by the application as well: a network thread left running through the exit
        // races the teardown of Qt's globals.
        QCoreApplication* app = QCoreApplication::instance();
        own_ = new QNetworkAccessManager(app && app->thread() == QThread::currentThread() ? app : nullptr);
        manager = own_.data();
    }
    manager_ = manager;
}

NetworkCall::~NetworkCall()
{
    receiver_.reset();
    if (QNetworkReply* reply = reply_.data()) {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    if (own_)
        own_->deleteLater();
}

QNetworkReply* NetworkCall::adopt(QNetworkReply* reply)
{
    reply_ = reply;
    return reply;
}

QNetworkReply* NetworkCall::get(const QNetworkRequest& request) { return adopt(manager_->get(request)); }

QNetworkReply* NetworkCall::post(const QNetworkRequest& request, const QByteArray& body)
{
    return adopt(manager_->post(request, body));
}

void NetworkCall::limitWholeReplyTo(std::chrono::milliseconds limit)
{
    QNetworkReply* reply = reply_.data();
    if (!reply || reply->isFinished())
        return;
    // The timer belongs to the reply, not to the frame, and the abort it makes resumes
    // nobody directly (see SignalWait).
    QTimer::singleShot(limit, reply, [reply, flag = timedOut_] {
        if (reply->isFinished())
            return;
        *flag = true;
        reply->abort();
    });
}

SignalWait NetworkCall::finished() const
{
    SignalWait wait;
    QNetworkReply* reply = reply_.data();
    if (!reply || reply->isFinished())
        wait.fire();
    else
        wait.on(reply, &QNetworkReply::finished);
    return wait;
}

QByteArray NetworkCall::read()
{
    if (!reply_)
        return {};
    QByteArray bytes = reply_->readAll();
    read_ += bytes.size();
    return bytes;
}

bool NetworkCall::failedInTransit() const
{
    QNetworkReply* reply = reply_.data();
    if (!reply)
        return true;
    const QNetworkReply::NetworkError error = reply->error();
    // Below 200 the network layer failed (connection, time-out, abort, proxy); above it
    // the server answered with a status, and its body is whole.
    if (error != QNetworkReply::NoError && int(error) < int(QNetworkReply::ContentAccessDenied))
        return true;
    if (!reply->isFinished())
        return true;
    // A decoded body does not have the length the server declared for the coded one.
    if (reply->hasRawHeader("Content-Encoding"))
        return false;
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!declared.isValid())
        return false;
    return read_ + reply->bytesAvailable() < declared.toLongLong();
}

QString NetworkCall::transitError() const
{
    QNetworkReply* reply = reply_.data();
    if (!reply)
        return QStringLiteral("The connection ended before the reply arrived");
    if (timedOut())
        return QStringLiteral("The server did not send its reply in time");
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return QStringLiteral("The connection closed before the whole reply arrived");
}

} // namespace dovrin
