#pragma once
// Small pieces shared by the services that talk JSON over HTTP.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

class QNetworkReply;

namespace dovrin::http {

// The body's text as UTF-8 bytes, read in the charset of the content type: UTF-8 for
// "application/json" without a charset, the named charset when one is given, Latin-1
// otherwise (also for a charset the platform does not know).
QByteArray bodyAsUtf8(const QByteArray& contentType, const QByteArray& body);

// Parses the reply's body as JSON by the rule above; throws nlohmann::json::exception
// when it is not JSON.
nlohmann::ordered_json parseJsonBody(QNetworkReply* reply, const QByteArray& body);

// The HTTP status, or 0 when no HTTP answer arrived (refused, reset, aborted).
int httpStatus(QNetworkReply* reply);

} // namespace dovrin::http
