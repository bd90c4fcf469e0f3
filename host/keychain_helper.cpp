#include "host/keychain_helper.h"

#include <QUuid>

namespace dovrin::host {

QString KeychainHelper::getOrCreateDeviceId()
{
    return QStringLiteral("dev_") + QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-'));
}

} // namespace dovrin::host
