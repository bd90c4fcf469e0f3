#include "model/location_parse.h"

#include "utils/url_opener.h"

#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

namespace dovrin::model {
namespace {

QString setting(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// A literal for the pattern that matches ASCII letters in either case and nothing
// else: PCRE's caseless mode would also let "ſ" stand for "s" and "K" (Kelvin) for "k",
// which the ECMAScript dialect the links are specified in does not.
QString caselessLiteral(const QString& text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        } else if (u >= '0' && u <= '9') {
            out += c;
        } else {
            out += QStringLiteral("\\x{%1}").arg(unsigned(u), 0, 16);
        }
    }
    return out;
}

// ECMAScript's \s (Unicode white space and U+FEFF), which PCRE's \s is not.
const QString kNotBlank = QStringLiteral(
    "[^\\t\\n\\x{0b}\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}"
    "\\x{3000}\\x{feff}]");
// ECMAScript's \d is ASCII only.
const QString kNumber = QStringLiteral("(-?[0-9]+\\.?[0-9]*)");

struct Patterns {
    QString host1;
    QString host2;
    QRegularExpression parameterForm;
    QRegularExpression atForm;
};

Patterns compile(const QString& host1, const QString& host2)
{
    const QString start = caselessLiteral(QStringLiteral("http")) + QStringLiteral("[sS]?")
        + caselessLiteral(QStringLiteral("://")) + QStringLiteral("(?:") + caselessLiteral(host1)
        + QLatin1Char('|') + caselessLiteral(host2 + QStringLiteral("/maps")) + QLatin1Char(')');
    const QString parameter = QStringLiteral("[?&](?:") + caselessLiteral(QStringLiteral("q")) + QLatin1Char('|')
        + caselessLiteral(QStringLiteral("daddr")) + QLatin1Char('|') + caselessLiteral(QStringLiteral("ll"))
        + QStringLiteral(")=");
    Patterns p{host1, host2, {}, {}};
    p.parameterForm.setPattern(start + kNotBlank + QLatin1Char('*') + parameter + kNumber + QLatin1Char(',') + kNumber);
    p.atForm.setPattern(start + kNotBlank + QStringLiteral("*@") + kNumber + QLatin1Char(',') + kNumber);
    p.parameterForm.optimize();
    p.atForm.optimize();
    return p;
}

// Every message with a web link comes through here, so the patterns are built once per
// pair of hosts rather than per call.
Patterns patterns()
{
    static QMutex mutex;
    static std::optional<Patterns> cached;
    const QString h1 = MapSettings::host1();
    const QString h2 = MapSettings::host2();
    QMutexLocker lock(&mutex);
    if (!cached || cached->host1 != h1 || cached->host2 != h2)
        cached = compile(h1, h2);
    return *cached;
}

} // namespace

QString MapSettings::host1() { return setting("DOVRIN_MAP_HOST_1", "maps.google.com"); }

QString MapSettings::host2() { return setting("DOVRIN_MAP_HOST_2", "www.google.com"); }

QString MapSettings::tileUrlTemplate()
{
    return setting("DOVRIN_MAP_TILE_URL", "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
}

std::optional<ParsedLocation> tryParse(bool isOutgoing, const QString& text)
{
    const Patterns p = patterns();
    for (const QRegularExpression* re : {&p.parameterForm, &p.atForm}) {
        const QRegularExpressionMatch match = re->match(text);
        if (!match.hasMatch())
            continue;
        bool latOk = false;
        bool lonOk = false;
        const double lat = match.capturedView(1).toDouble(&latOk);
        const double lon = match.capturedView(2).toDouble(&lonOk);
        if (latOk && lonOk)
            return ParsedLocation{lat, lon, match.captured(0), isOutgoing};
    }
    return std::nullopt;
}

QString coordinatesText(double latitude, double longitude)
{
    return QString::number(latitude, 'f', 6) + QStringLiteral(", ") + QString::number(longitude, 'f', 6);
}

bool _openInMaps(const QString& mapUrl)
{
    return openWithUrlOpener(QUrl(mapUrl), UrlCheck::AskFirst);
}

} // namespace dovrin::model
