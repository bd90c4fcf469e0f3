/*
 * Turns HTTP reply bodies into UTF-8 according to the charset in the Content-Type, for the JSON
 * parser. It also reads the status code, with 0 meaning that no HTTP answer arrived. parseJsonBody
 * combines the header lookup, the conversion and the nlohmann parser.
 */
#include "services/http_support.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace dovrin::http {

namespace {

// The "charset" parameter of a content type, unquoted; empty when there is none.
QByteArray charsetOf(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Starts at 1 because the first part is the MIME type itself, not a parameter.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const qsizetype eq = p.indexOf('=');
        // The parameter name is compared trimmed and in lowercase. Example: `text/plain; Charset =
        // "ISO-8859-1"` gives `ISO-8859-1`, with its case kept.
        if (eq < 0 || p.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = p.mid(eq + 1).trimmed();
        // The size check keeps a lone `"` from being stripped to nothing.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

QByteArray bodyAsUtf8(const QByteArray& contentType, const QByteArray& body)
{
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    const QByteArray charset = charsetOf(contentType).toLower();
    if (charset.isEmpty()) {
        if (mime == "application/json")
            return body;
        // Latin-1 maps every byte to a character, so this conversion never fails.
        return QString::fromLatin1(body).toUtf8();
    }
    if (charset == "utf-8" || charset == "utf8")
        return body;
    // The charset name arrives lowercased; if the platform does not know the name, the decoder is
    // invalid and the Latin-1 rule applies.
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body).toUtf8();
    const QString text = decoder.decode(body);
    return text.toUtf8();
}

nlohmann::ordered_json parseJsonBody(QNetworkReply* reply, const QByteArray& body)
{
    const QByteArray utf8 = bodyAsUtf8(reply->rawHeader("Content-Type"), body);
    return nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd());
}

int httpStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

} // namespace dovrin::http
