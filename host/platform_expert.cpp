/*
 * Supplies the machine's hardware UUID through one interface and picks the source when compiling:
 * a DMI file on Linux, Qt's machine id on macOS, and nothing on other systems.
 * systemPlatformExpert hands back a shared const instance, so callers can only ask platformUuid.
 */
#include "host/platform_expert.h"

#include <QFile>
#include <QSysInfo>
#include <QUuid>

namespace dovrin::host {

DmiPlatformExpert::DmiPlatformExpert(QString productUuidPath) : path_(std::move(productUuidPath)) {}

std::optional<QString> DmiPlatformExpert::platformUuid() const
{
    QFile file(path_);
    // Only root may read it on most distributions.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 256 bytes are read, which leaves ample room for a UUID and its newline.
    const QString text = QString::fromUtf8(file.read(256));
    const QUuid uuid = QUuid::fromString(text.trimmed());
    if (uuid.isNull())
        return std::nullopt;
    // The text is returned as read, newline included; the trimming only served the check.
    return text;
}

namespace {

#if defined(Q_OS_MACOS)
// Qt reads exactly the IOPlatformExpertDevice's "IOPlatformUUID" here, which spares the
// host a direct IOKit dependency.
class IoKitPlatformExpert final : public PlatformExpert {
public:
    std::optional<QString> platformUuid() const override
    {
        const QByteArray uuid = QSysInfo::machineUniqueId();
        // An empty id means Qt found none on this machine.
        if (uuid.isEmpty())
            return std::nullopt;
        return QString::fromUtf8(uuid);
    }
};
#elif !defined(Q_OS_LINUX)
class NoPlatformExpert final : public PlatformExpert {
public:
    std::optional<QString> platformUuid() const override { return std::nullopt; }
};
#endif

} // namespace

std::shared_ptr<const PlatformExpert> systemPlatformExpert()
{
#if defined(Q_OS_MACOS)
    return std::make_shared<IoKitPlatformExpert>();
#elif defined(Q_OS_LINUX)
    return std::make_shared<DmiPlatformExpert>();
#else
    return std::make_shared<NoPlatformExpert>();
#endif
}

} // namespace dovrin::host
