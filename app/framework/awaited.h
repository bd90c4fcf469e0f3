#pragma once
// Objects a coroutine waits on, and how it waits on them.
//
// A Qt object that emits a signal is still inside that emission when the slot runs:
// reply->abort() emits finished() and carries on afterwards, a process announces its
// end from deep inside its own bookkeeping. A coroutine resumed from such a slot that
// then returns destroys everything on its frame, the emitting object included, while
// the emitting call is still on the stack. Two rules keep every wait safe:
//
//   1. An awaited object is held by an AwaitedPtr, which hands it to deleteLater():
//      it goes only once the event loop has left every call of it.
//   2. The coroutine is resumed through SignalWait, on the event loop turn after the
//      emission, never inside it. Once the application ends no turn comes: a wait that
//      fires then resumes at once, and a resume still queued runs as the queue drops
//      it, so the coroutine still ends.
//
// Compiler pitfall (g++ 12): a temporary that lives across a suspension may be destroyed
// twice and crash. That hits an aggregate with class members (a struct without
// constructors, as in `co_await load(Options{})` or `{.text = ...}`) and an awaitable
// made inside the await expression (`co_await QtConcurrent::run(...)` with a capturing
// lambda); braced lists of literals there do not even compile. Bind such values to a
// named local before the co_await, or give the type a constructor.
//
//   AwaitedPtr<QProcess> process = makeAwaited<QProcess>();
//   SignalWait ended;
//   ended.on(process.get(), &QProcess::finished).on(process.get(), &QProcess::errorOccurred);
//   process->start(program, arguments);
//   co_await ended;
//
// A pause is co_await afterDelay(ms), never a QTimer on the frame.
//
// Network requests go through NetworkCall, which follows both rules and adds the
// limits a reply needs:
//
//   NetworkCall call;                          // a manager of its own
//   call.get(request);
//   call.limitWholeReplyTo(15s);               // aborts a slow body from outside the frame
//   SignalWait done = call.finished();         // named: the g++ 12 pitfall above
//   co_await done;
//   if (call.failedInTransit()) ...            // refused, reset, cut short, aborted
//   const QByteArray body = call.read();

#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

class QNetworkAccessManager;
class QNetworkRequest;

namespace dovrin {

struct DeleteLater {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

template <class T>
using AwaitedPtr = std::unique_ptr<T, DeleteLater>;

template <class T, class... Args>
AwaitedPtr<T> makeAwaited(Args&&... args)
{
    return AwaitedPtr<T>(new T(std::forward<Args>(args)...));
}

// Waits for the first of the signals it was armed with, or for the destruction of one
// of their senders. Arm it before the call that may emit: an emission that comes before
// the co_await is kept, and the wait then does not suspend at all.
class SignalWait {
public:
    // Copies share one wait.
    SignalWait();

    template <class T, class Signal>
    SignalWait& on(T* sender, Signal signal)
    {
        if (!sender) {
            fire();
            return *this;
        }
        std::weak_ptr<State> weak = state_;
        add(QObject::connect(sender, signal, sender, [weak](auto&&...) {
            if (auto s = weak.lock())
                fireState(s);
        }));
        watchDestruction(sender);
        return *this;
    }

    // Counts as emitted already; for a sender that is done before the wait is armed.
    void fire() { fireState(state_); }
    bool fired() const;

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    struct State;
    void add(QMetaObject::Connection connection);
    void watchDestruction(QObject* sender);
    static void fireState(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

// Resumes once delay has passed (zero: on the next event loop turn). The timer is Qt's
// own single-shot one, not an object on the frame that its own timeout would destroy.
SignalWait afterDelay(std::chrono::milliseconds delay);

// One HTTP request whose reply a coroutine awaits. The reply, and the manager when the
// call owns it, are handed to deleteLater() when the call ends; a reply still running
// then is cut off first, its signals disconnected so that nothing reaches the ended
// frame. A manager of the call's own ends with the application at the latest, and its
// network thread with it, even when no loop turn comes after the call or the call is
// still waiting when the application goes.
class NetworkCall {
public:
    // With no manager given, the call makes one of its own.
    explicit NetworkCall(QNetworkAccessManager* manager = nullptr);
    ~NetworkCall();
    NetworkCall(const NetworkCall&) = delete;
    NetworkCall& operator=(const NetworkCall&) = delete;

    QNetworkReply* get(const QNetworkRequest& request);
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);
    QNetworkReply* reply() const { return reply_; }

    // The whole reply, body included, must have arrived within limit; the reply is
    // aborted once it is over. A transfer time-out only notices a silent connection.
    void limitWholeReplyTo(std::chrono::milliseconds limit);
    bool timedOut() const { return *timedOut_; }

    // Resumes once the reply has finished, after its finished() has returned.
    SignalWait finished() const;

    // The reply did not arrive whole: no connection, a reset or closed connection, a
    // time-out, an abort, or a body shorter than its declared length. An HTTP error
    // status with its whole body is not a failure in transit.
    bool failedInTransit() const;
    // The reason in the network layer's words (or ours, for a short body).
    QString transitError() const;

    // What has arrived of the body and was not read yet. Read the body only through
    // here, so that failedInTransit() can tell a body cut short.
    QByteArray read();

    // The context for connections to the reply's signals: it dies with the call, so
    // no slot runs against a frame that has ended.
    QObject* receiver() const { return receiver_.get(); }

private:
    QNetworkReply* adopt(QNetworkReply* reply);

    QPointer<QNetworkAccessManager> own_;
    std::unique_ptr<QObject> receiver_ = std::make_unique<QObject>();
    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    std::shared_ptr<bool> timedOut_ = std::make_shared<bool>(false);
    qint64 read_ = 0;
};

} // namespace dovrin
