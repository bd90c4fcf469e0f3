#pragma once
// Addresses and keys of the outside services. Each is read from the environment when
// asked for, so a deployment (or a test) can point the app elsewhere without a rebuild.
// Keys are secrets: nothing here logs or shows them, and callers must not either.

#include <QMap>
#include <QString>
#include <QUrl>

namespace dovrin {

class ApiConfig {
public:
    // DOVRIN_IDENTITY_BASE_URL; defaults to the public identity service.
    static QString identityBaseUrl();
    // DOVRIN_IDENTITY_API_KEY; no default.
    static QString identityApiKey();
    // DOVRIN_API_BASE_URL; no default.
    static QString apiBaseUrl();
    // DOVRIN_APP_KEY; no default.
    static QString appKey();

    // A fresh map with the single entry "X-App-Key".
    static QMap<QString, QString> authHeaders();

    // The base address followed by path ("/a/b"), without a doubled slash.
    static QUrl join(const QString& base, const QString& path);

    // Passwords, tokens and keys travel only to https origins; plain http is allowed
    // for loopback hosts alone (127.0.0.0/8, ::1, localhost) so that a local server can
    // stand in. Empty when url may carry secrets, else a text saying why not.
    static QString secureOriginError(const QUrl& url);
    static bool isSecureOrigin(const QUrl& url) { return secureOriginError(url).isEmpty(); }
    // Throws ServiceError with secureOriginError's text.
    static void checkSecureOrigin(const QUrl& url);

    // text with every configured key replaced by "***", for error texts that might
    // quote a request address.
    static QString redactSecrets(QString text);
};

} // namespace dovrin
