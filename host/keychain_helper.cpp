#include "host/keychain_helper.h"

#include "host/log.h"
#include "host/owner_only.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUuid>

namespace dovrin::host {

DeviceIdSources DeviceIdSources::system()
{
    QStringList folders;
    // On macOS this is ~/Library/Application Support (inside the container when
    // sandboxed); elsewhere the user's application-data folder.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (!folder.isEmpty())
            folders.append(folder);
    }
    return {systemPlatformExpert(), folders};
}

QString KeychainHelper::getOrCreateDeviceId() { return getOrCreateDeviceId(DeviceIdSources::system()); }

QString KeychainHelper::getOrCreateDeviceId(const DeviceIdSources& sources)
{
    const std::optional<QString> uuid =
        sources.platformExpert ? sources.platformExpert->platformUuid() : std::nullopt;
    if (!uuid)
        return getFallbackAppSupportId(sources.applicationSupportFolders);
    QString text = uuid->trimmed().toLower();
    if (text.isEmpty())
        return getFallbackAppSupportId(sources.applicationSupportFolders);
    text.remove(QLatin1Char('-'));
    return QStringLiteral("dev_hw_") + text;
}

QString KeychainHelper::getFallbackAppSupportId(const QStringList& applicationSupportFolders)
{
    if (applicationSupportFolders.isEmpty())
        return QStringLiteral("dev_fallback");

    const QString appFolder = QDir(applicationSupportFolders.first()).filePath(QLatin1String(kBundleIdentifier));
    makeOwnerOnlyFolder(appFolder);  // a failure shows up as a failed read or write below
    const QString tokenPath = QDir(appFolder).filePath(QLatin1String(kTokenFileName));

    QFile in(tokenPath);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.readAll();
        const bool readOk = in.error() == QFileDevice::NoError;
        in.close();
        // Stateless, so a sequence cut off at the end counts as invalid too.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(bytes);
        if (readOk && !utf8.hasError()) {
            const QString token = decoded.trimmed();
            if (!token.isEmpty())
                return token;
        }
    }

    const QString fresh =
        QStringLiteral("dev_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().remove(QLatin1Char('-'));
    // Best effort: an identifier that cannot be kept still serves this call.
    QFile out(tokenPath);
    const QByteArray bytes = fresh.toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(bytes) != bytes.size())
        qCInfo(lcHost).noquote() << "cannot keep the device identifier in" << tokenPath << ":" << out.errorString();
    out.close();
    // A file an earlier run made readable to all is tightened too.
    keepFileToOwner(tokenPath);
    return fresh;
}

} // namespace dovrin::host
