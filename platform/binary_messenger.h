#pragma once
// Named channels carrying encoded messages between the App library and the host.

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace dovrin::platform {

using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, const BinaryReply& reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // An empty reply means that nothing on the other side handles the message.
    virtual void send(const QString& channel, const QByteArray& message, BinaryReply onReply) = 0;
    // A null handler removes the channel's handler.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
};

// Both binaries live in one process and on one UI thread, so delivery is direct.
class LocalBinaryMessenger final : public BinaryMessenger {
public:
    void send(const QString& channel, const QByteArray& message, BinaryReply onReply) override
    {
        auto it = handlers_.find(channel);
        if (it == handlers_.end()) {
            if (onReply)
                onReply({});
            return;
        }
        // Copy: the handler may replace itself while it runs.
        BinaryMessageHandler handler = it->second;
        auto answered = std::make_shared<bool>(false);
        handler(message, [answered, onReply](const QByteArray& reply) {
            if (*answered)
                return;
            *answered = true;
            if (onReply)
                onReply(reply);
        });
    }

    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override
    {
        if (handler)
            handlers_[channel] = std::move(handler);
        else
            handlers_.erase(channel);
    }

private:
    std::map<QString, BinaryMessageHandler> handlers_;
};

} // namespace dovrin::platform
