/*
 * Implements the version check. check() sends a GET with the running version and user type,
 * bounded by the shared time-out. It picks the version record from either reply shape and yields
 * an UpdateInfo only when the server's version is newer. checkForUpdates wraps it so that a thrown
 * exception also means no update. Versions compare as three numbers, with pre-release and build
 * suffixes ignored. g_timeout is the only shared state, changed only through the testing setters.
 */
#include "services/update_service.h"

#include "framework/app_engine.h"
#include "framework/awaited.h"
#include "framework/log.h"
#include "services/auth_service.h"
#include "services/http_support.h"
#include "utils/api_config.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

namespace dovrin {

namespace {

using json = nlohmann::ordered_json;

// Read once at the start of each check, so a change affects the next check, not one in flight.
std::chrono::milliseconds g_timeout = UpdateService::defaultTimeout;

// Encodes everything outside the unreserved set, so "1.2.0+7" is sent as "1.2.0%2B7" and its plus
// is not read as a space.
QByteArray queryValue(const QString& value) { return QUrl::toPercentEncoding(value); }

// The record the server's answer carries, or none when the answer has no usable shape.
std::optional<json> chooseRecord(const json& body)
{
    if (!body.is_object())
        return std::nullopt;
    // Two shapes are accepted: an envelope whose "data" is an object, and the bare record. An
    // envelope without "status" is taken; one with any status but the string "success" is refused.
    const auto data = body.find("data");
    if (data != body.end() && data->is_object()) {
        const auto status = body.find("status");
        if (status != body.end() && !(status->is_string() && status->get<std::string>() == "success"))
            return std::nullopt;
        return *data;
    }
    // A bare object must at least name latest_version; readRecord checks its type.
    if (!body.contains("latest_version"))
        return std::nullopt;
    return body;
}

// An optional field that is absent or null takes its default, while one present with the wrong
// type rejects the whole record, as does a single non-string note. A version that is not newer
// yields no update, even when force_update is true.
std::optional<UpdateInfo> readRecord(const json& record, const QString& runningVersion)
{
    const auto latest = record.find("latest_version");
    if (latest == record.end() || !latest->is_string())
        return std::nullopt;
    bool forced = false;
    if (const auto f = record.find("force_update"); f != record.end() && !f->is_null()) {
        if (!f->is_boolean())
            return std::nullopt;
        forced = f->get<bool>();
    }
    QString message = QStringLiteral("A new version is available!");
    if (const auto m = record.find("update_message"); m != record.end() && !m->is_null()) {
        if (!m->is_string())
            return std::nullopt;
        message = QString::fromStdString(m->get<std::string>());
    }
    const QString latestVersion = QString::fromStdString(latest->get<std::string>());
    // Example: running "1.2.0" against latest "1.2" parse to the same triple, so no update is
    // offered.
    if (!UpdateService::_isVersionLower(runningVersion, latestVersion))
        return std::nullopt;
    QStringList notes;
    if (const auto n = record.find("release_notes"); n != record.end() && !n->is_null()) {
        if (!n->is_array())
            return std::nullopt;
        for (const auto& note : *n) {
            if (!note.is_string())
                return std::nullopt;
            notes.append(QString::fromStdString(note.get<std::string>()));
        }
    }
    return UpdateInfo{runningVersion, latestVersion, forced, message, notes};
}

QCoro::Task<std::optional<UpdateInfo>> check()
{
    auto* package = AppEngine::plugin<platform::PackageInfo>();
    if (!package) {
        qCInfo(lcUpdate) << "version check skipped: no package information";
        co_return std::nullopt;
    }
    // A throwing info() escapes check and is caught in checkForUpdates.
    const QString runningVersion = package->info().version;

    // Guest mode, or no signed-in user, counts as free; currentUser is consulted only when guest
    // mode is off.
    const bool isFree = (co_await AuthService::isGuestMode()) || !AuthService::currentUser();
    const QString userType = isFree ? QStringLiteral("free") : QStringLiteral("authenticated");

    QUrl url = ApiConfig::join(ApiConfig::apiBaseUrl(), QStringLiteral("/api/version-check"));
    // The origin is checked before anything is sent, since the request carries the auth headers; a
    // refusal is logged and means no update.
    if (const QString refused = ApiConfig::secureOriginError(url); !refused.isEmpty()) {
        qCInfo(lcUpdate).noquote() << "version check skipped:" << refused;
        co_return std::nullopt;
    }
    // _t is the current time in milliseconds, so each URL differs and a cache cannot answer it;
    // the platform is fixed to macos.
    const QByteArray query = "platform=macos&current_version=" + queryValue(runningVersion)
                             + "&user_type=" + queryValue(userType)
                             + "&_t=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    // StrictMode takes the query as it stands, since every value in it was percent-encoded above.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Cache-Control", "no-cache, no-store, must-revalidate");
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Expires", "0");
    const auto auth = ApiConfig::authHeaders();
    for (auto it = auth.cbegin(); it != auth.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setRawHeader("X-Platform", "macos");
    request.setRawHeader("X-App-Version", runningVersion.toUtf8());
    request.setRawHeader("X-User-Type", userType.toUtf8());
    // The request carries the client key: keep it on the checked origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // One time-out bounds both a stall in the transfer, through setTransferTimeout, and the whole
    // reply, through limitWholeReplyTo.
    const auto timeout = g_timeout;
    request.setTransferTimeout(int(timeout.count()));

    NetworkCall call;
    call.get(request);
    call.limitWholeReplyTo(timeout);
    SignalWait done = call.finished();
    co_await done;

    if (call.failedInTransit()) {
        qCInfo(lcUpdate).noquote() << "version check failed:" << log::redacted(call.transitError());
        co_return std::nullopt;
    }
    // Any status but 200, including other 2xx codes, means no update.
    if (const int status = http::httpStatus(call.reply()); status != 200) {
        qCInfo(lcUpdate).noquote() << "version check failed: server status" << status;
        co_return std::nullopt;
    }
    const json body = http::parseJsonBody(call.reply(), call.read());
    const std::optional<json> record = chooseRecord(body);
    if (!record) {
        qCInfo(lcUpdate) << "version check failed: the answer holds no version record";
        co_return std::nullopt;
    }
    co_return readRecord(*record, runningVersion);
}

} // namespace

// Passes the check's result on unchanged. A std::exception is logged with its text redacted,
// anything else without text, and both end as nullopt.
QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdates()
{
    try {
        co_return co_await check();
    } catch (const std::exception& e) {
        qCInfo(lcUpdate).noquote() << "version check failed:" << log::redacted(QString::fromUtf8(e.what()));
    } catch (...) {
        qCInfo(lcUpdate) << "version check failed";
    }
    co_return std::nullopt;
}

// Example: "2.10.3-beta+45" loses "+45" and then "-beta", giving [2,10,3]; "1.x" gives [1,0,0].
// Pieces past the third are ignored.
std::array<long long, 3> UpdateService::_parseVersion(const QString& version)
{
    QString core = version.section(QLatin1Char('+'), 0, 0);
    core = core.section(QLatin1Char('-'), 0, 0);
    const QStringList pieces = core.split(QLatin1Char('.'));
    std::array<long long, 3> parts{0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        // Trimmed first, so " 3" reads as 3; a piece with letters, such as "3rc", fails to parse
        // and counts as 0.
        const long long n = pieces[i].trimmed().toLongLong(&ok, 10);
        parts[i] = ok ? n : 0;
    }
    return parts;
}

// Compares major, then minor, then patch. Equal triples are never lower, so "1.2" against "1.2.0"
// is false in both directions.
bool UpdateService::_isVersionLower(const QString& a, const QString& b)
{
    const auto x = _parseVersion(a);
    const auto y = _parseVersion(b);
    for (int i = 0; i < 3; ++i)
        if (x[i] != y[i])
            return x[i] < y[i];
    return false;
}

void UpdateService::setTimeoutForTesting(std::chrono::milliseconds timeout) { g_timeout = timeout; }

} // namespace dovrin
