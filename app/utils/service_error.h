#pragma once
// The one failure type of the services: its text is meant for the user as it stands.

#include <QString>

#include <stdexcept>

namespace dovrin {

class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace dovrin
