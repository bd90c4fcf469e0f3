/*
 * Carries method calls over a BinaryMessenger as QDataStream-encoded bytes. invokeMethod encodes
 * the name and arguments with StandardMethodCodec, sends them on the channel's name and decodes
 * the reply into a MethodResponse. setMethodCallHandler installs a messenger handler that decodes
 * the call, wraps the reply in a MethodResult and runs the user handler. All copies of a
 * MethodResult share one reply, so at most one answer is sent: the first explicit one, or empty
 * bytes when the last copy is destroyed.
 */
#pragma once
// Method calls over a BinaryMessenger with the standard codec: values cross as
// QDataStream-encoded QVariants, never as live objects.

#include "platform/binary_messenger.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace dovrin::platform {

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;          // Success
    QString errorCode;       // Error
    QString errorMessage;    // Error
    QVariant errorDetails;   // Error

    bool isSuccess() const { return kind == Kind::Success; }
};

class StandardMethodCodec {
public:
    static constexpr quint8 kSuccess = 0;
    static constexpr quint8 kError = 1;

    static QByteArray encodeMethodCall(const MethodCall& call)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << call.method << call.arguments;
        return bytes;
    }

    static std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes)
    {
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_0);
        MethodCall call;
        in >> call.method >> call.arguments;
        // A truncated or garbled message leaves the stream in a failed state, which becomes
        // nullopt rather than a half-filled call.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        return call;
    }

    static QByteArray encodeSuccess(const QVariant& value)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kSuccess << value;
        return bytes;
    }

    static QByteArray encodeError(const QString& code, const QString& message, const QVariant& details = {})
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kError << code << message << details;
        return bytes;
    }

    static MethodResponse decodeResponse(const QByteArray& bytes)
    {
        MethodResponse response;
        // Empty bytes come from a messenger with no handler, or from a result dropped unanswered.
        if (bytes.isEmpty())
            return response;  // not implemented
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_0);
        quint8 tag = 0xFF;
        in >> tag;
        if (tag == kSuccess) {
            in >> response.value;
            response.kind = MethodResponse::Kind::Success;
        } else if (tag == kError) {
            in >> response.errorCode >> response.errorMessage >> response.errorDetails;
            response.kind = MethodResponse::Kind::Error;
        } else {
            response.kind = MethodResponse::Kind::Error;
            response.errorCode = QStringLiteral("codec");
            response.errorMessage = QStringLiteral("Malformed reply envelope");
            return response;
        }
        // Checked after the payload read, so a valid tag followed by a cut-off value is reset and
        // reports the same codec error as an unknown tag, with no partly read fields left.
        if (in.status() != QDataStream::Ok) {
            response = {};
            response.kind = MethodResponse::Kind::Error;
            response.errorCode = QStringLiteral("codec");
            response.errorMessage = QStringLiteral("Malformed reply envelope");
        }
        return response;
    }
};

// What a handler answers with; the first answer counts. A call whose every copy of
// its result is dropped unanswered gets "not implemented", so no caller waits forever.
class MethodResult {
public:
    // The state is shared, so every copy of this result answers the same call.
    explicit MethodResult(BinaryReply reply) : state_(std::make_shared<State>(std::move(reply))) {}

    void success(const QVariant& value = {}) { state_->send(StandardMethodCodec::encodeSuccess(value)); }
    void error(const QString& code, const QString& message, const QVariant& details = {})
    {
        state_->send(StandardMethodCodec::encodeError(code, message, details));
    }
    void notImplemented() { state_->send({}); }
    // Sending any answer, including a not-implemented one, clears the stored reply, so this turns
    // true.
    bool answered() const { return !state_->reply; }

private:
    struct State {
        explicit State(BinaryReply r) : reply(std::move(r)) {}
        // Runs when the last copy of the result goes away; if no answer was given, it sends empty
        // bytes, which callers decode as NotImplemented.
        ~State() { send({}); }
        void send(const QByteArray& bytes)
        {
            if (!reply)
                return;
            auto r = std::move(reply);
            // A moved-from std::function is in an unspecified state, so it is cleared explicitly;
            // clearing before calling r also turns any answer sent from inside r into a no-op.
            reply = nullptr;
            r(bytes);
        }
        BinaryReply reply;
    };
    std::shared_ptr<State> state_;
};

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, MethodResult& result)>;

    MethodChannel(BinaryMessenger* messenger, QString name) : messenger_(messenger), name_(std::move(name)) {}

    const QString& name() const { return name_; }

    void invokeMethod(const QString& method, const QVariant& arguments,
                      std::function<void(const MethodResponse&)> onResponse) const
    {
        // Without a messenger the caller still gets a callback, synchronously, with the default
        // NotImplemented response.
        if (!messenger_) {
            if (onResponse)
                onResponse(MethodResponse{});
            return;
        }
        messenger_->send(name_, StandardMethodCodec::encodeMethodCall({method, arguments}),
                         [onResponse](const QByteArray& reply) {
                             if (onResponse)
                                 onResponse(StandardMethodCodec::decodeResponse(reply));
                         });
    }

    void setMethodCallHandler(Handler handler) const
    {
        if (!messenger_)
            return;
        if (!handler) {
            messenger_->setMessageHandler(name_, nullptr);
            return;
        }
        messenger_->setMessageHandler(
            name_, [handler = std::move(handler)](const QByteArray& message, const BinaryReply& reply) {
                // Built before decoding so that every path below, including the early return,
                // answers the call; the handler may copy the result to answer later.
                MethodResult result(reply);
                auto call = StandardMethodCodec::decodeMethodCall(message);
                if (!call) {
                    result.error(QStringLiteral("codec"), QStringLiteral("Malformed method call"));
                    return;
                }
                // A throwing handler becomes an error reply; if it had already answered, the first
                // answer stands and this one is dropped.
                try {
                    handler(*call, result);
                } catch (const std::exception& e) {
                    result.error(QStringLiteral("error"), QString::fromUtf8(e.what()));
                } catch (...) {
                    result.error(QStringLiteral("error"), QStringLiteral("Unknown failure in method handler"));
                }
            });
    }

private:
    // Not owned, and may be null; then calls get NotImplemented and handler registration does
    // nothing.
    BinaryMessenger* messenger_;
    QString name_;
};

} // namespace dovrin::platform
