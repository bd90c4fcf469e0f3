/*
 * Reads service addresses and keys from environment variables on every call and guards where
 * credentials may be sent. join builds request URLs, secureOriginError and checkSecureOrigin
 * decide whether a URL may receive secrets, and redactSecrets masks the configured keys in texts.
 */
#include "utils/api_config.h"

#include "utils/service_error.h"

#include <QHostAddress>

namespace dovrin {

namespace {

// Whitespace-only values count as unset: a variable holding only spaces yields the fallback.
QString setting(const char* name, const QString& fallback = QString())
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? fallback : value;
}

bool isLoopbackHost(const QString& host)
{
    // "localhost" matches by name in any case; any other host counts only when it parses as an IP
    // address that QHostAddress reports as loopback, so "localhost.example" is refused.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

QString ApiConfig::identityBaseUrl()
{
    return setting("DOVRIN_IDENTITY_BASE_URL", QStringLiteral("https://identitytoolkit.googleapis.com"));
}

QString ApiConfig::identityApiKey() { return setting("DOVRIN_IDENTITY_API_KEY"); }

QString ApiConfig::apiBaseUrl() { return setting("DOVRIN_API_BASE_URL"); }

QString ApiConfig::appKey() { return setting("DOVRIN_APP_KEY"); }

QMap<QString, QString> ApiConfig::authHeaders()
{
    return {{QStringLiteral("X-App-Key"), appKey()}};
}

QUrl ApiConfig::join(const QString& base, const QString& path)
{
    QString b = base;
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    // StrictMode turns malformed input into an invalid QUrl, which secureOriginError then rejects.
    return QUrl(b + path, QUrl::StrictMode);
}

QString ApiConfig::secureOriginError(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The server address is not set or not valid.");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return {};
    // Name the origin only: the query may hold a key.
    return QStringLiteral("Refusing to send credentials to %1://%2: only https addresses are allowed.")
        .arg(scheme, url.host());
}

void ApiConfig::checkSecureOrigin(const QUrl& url)
{
    const QString error = secureOriginError(url);
    if (!error.isEmpty())
        throw ServiceError(error);
}

QString ApiConfig::redactSecrets(QString text)
{
    // Both the raw and the percent-encoded form of each key are masked, since a key in a query
    // string may appear either way; unset keys are skipped.
    for (const QString& secret : {identityApiKey(), appKey()}) {
        if (secret.isEmpty())
            continue;
        text.replace(secret, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("***"));
    }
    return text;
}

} // namespace dovrin
