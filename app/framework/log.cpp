#include "framework/log.h"

#include <QRegularExpression>
#include <QUrl>

namespace dovrin {

// Info records stay below the warning threshold, so nothing shows until a rule asks.
Q_LOGGING_CATEGORY(lcUpdate, "dovrin.update", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAuth, "dovrin.auth", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibrary, "dovrin.library", QtWarningMsg)
Q_LOGGING_CATEGORY(lcViewer, "dovrin.viewer", QtWarningMsg)

namespace log {

namespace {

// An address as written in a text: up to the first blank or quote.
QString redactedAddress(QString address)
{
    const qsizetype cut = address.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    const bool hadMore = cut >= 0 && cut + 1 < address.size();
    if (cut >= 0)
        address.truncate(cut);
    // "scheme://user:password@host" keeps only the host.
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/@]*@"));
    address.replace(userInfo, QStringLiteral("\\1"));
    if (hadMore)
        address += QStringLiteral("?***");
    return address;
}

} // namespace

QString redacted(const QString& text)
{
    QString out;
    out.reserve(text.size());
    static const QRegularExpression address(QStringLiteral("\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]*"));
    qsizetype from = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += redactedAddress(m.captured());
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);

    static const QRegularExpression header(
        QStringLiteral("\\b(authorization|proxy-authorization|cookie|set-cookie|x-[a-z-]*key)(\\s*:\\s*)[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(header, QStringLiteral("\\1\\2***"));

    static const QRegularExpression field(
        QStringLiteral("(\"?)\\b([a-z_-]*(?:token|password|passwd|secret|key|code))\\1(\\s*[:=]\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"|'[^']*'|[^\\s&,;\"'}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(field, QStringLiteral("\\1\\2\\1\\3***"));

    static const QRegularExpression email(
        QStringLiteral("[A-Za-z0-9._%+-]+@([A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+)"));
    out.replace(email, QStringLiteral("***@\\1"));
    return out;
}

QString redacted(const QUrl& url)
{
    return redactedAddress(url.toString(QUrl::FullyEncoded));
}

} // namespace log
} // namespace dovrin
