#pragma once
// The machine's hardware identity, as the platform's device registry reports it.

#include <QString>

#include <memory>
#include <optional>

namespace dovrin::host {

class PlatformExpert {
public:
    virtual ~PlatformExpert() = default;
    // The registry's "IOPlatformUUID" property as it stands (untrimmed), or nothing when
    // the machine has no such entry or it is not a text.
    virtual std::optional<QString> platformUuid() const = 0;
};

// Linux has no IOKit registry; the firmware's product UUID plays its part. Boards
// that ship a placeholder instead of a UUID answer nothing.
class DmiPlatformExpert final : public PlatformExpert {
public:
    explicit DmiPlatformExpert(QString productUuidPath = QStringLiteral("/sys/class/dmi/id/product_uuid"));
    std::optional<QString> platformUuid() const override;

private:
    QString path_;
};

// The real machine's registry.
std::shared_ptr<const PlatformExpert> systemPlatformExpert();

} // namespace dovrin::host
