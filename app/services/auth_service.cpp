/*
 * Keeps the signed-in account in the process-wide g_currentUser, persists it and the guest flag in
 * the preferences store, and talks to the identity service's REST endpoints. initialize restores
 * the account from the stored JSON. authenticate posts credentials, turns every failure into a
 * ServiceError, and on success hands the user to _saveUserSession, which sets memory, clears guest
 * mode and writes the session. signOut undoes the memory and the stored session. Because toJson
 * leaves out idToken, a user restored after a restart has no token.
 */
#include "services/auth_service.h"

#include "framework/app_engine.h"
#include "framework/awaited.h"
#include "framework/log.h"
#include "services/http_support.h"
#include "services/preferences_access.h"
#include "utils/api_config.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <array>
#include <utility>

namespace dovrin {

namespace {

// Empty until initialize or a sign-in fills it; signOut empties it again.
std::optional<AuthUser> g_currentUser;

using json = nlohmann::ordered_json;

// Text or none from a field that must be a text or null when present.
std::optional<QString> optionalText(const json& object, const char* key)
{
    // A present value of another type than text makes get throw json::type_error, which callers
    // catch as json::exception.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

json textOrNull(const std::optional<QString>& value)
{
    return value ? json(value->toStdString()) : json(nullptr);
}

// The error object's "message" when the reply carries one.
std::optional<QString> serviceMessage(const json& body)
{
    // Only the shape {"error": {"message": "<text>"}} yields a message; any other shape gives
    // none, so the caller's fallback message is used.
    if (!body.is_object())
        return std::nullopt;
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object())
        return std::nullopt;
    const auto message = error->find("message");
    if (message == error->end() || !message->is_string())
        return std::nullopt;
    return QString::fromStdString(message->get<std::string>());
}

} // namespace

QString trimmedText(const QString& text)
{
    // U+FEFF is added to QChar::isSpace's set, so a leading byte-order mark is trimmed as well.
    auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

AuthUser AuthUser::fromJson(const json& object)
{
    AuthUser user;
    // A missing uid becomes "" instead of failing the restore.
    user.uid = optionalText(object, "uid").value_or(QString());
    user.email = optionalText(object, "email");
    user.displayName = optionalText(object, "displayName");
    user.idToken = optionalText(object, "idToken");
    return user;
}

json AuthUser::toJson() const
{
    // ordered_json keeps insertion order, so the dump always lists uid, email, displayName.
    json out = json::object();
    out["uid"] = uid.toStdString();
    out["email"] = textOrNull(email);
    out["displayName"] = textOrNull(displayName);
    return out;
}

const std::optional<AuthUser>& AuthService::currentUser() { return g_currentUser; }

QCoro::Task<> AuthService::initialize()
{
    const std::optional<QString> stored = preferences().getString(QString::fromLatin1(sessionKey));
    // With no stored session, currentUser is left as it was.
    if (!stored)
        co_return;
    try {
        const QByteArray utf8 = stored->toUtf8();
        const json object = json::parse(utf8.constBegin(), utf8.constEnd());
        // Valid JSON that is not an object, for example an array, is ignored like unreadable text.
        // A field of the wrong type throws json::type_error from fromJson, which the catch below
        // handles.
        if (!object.is_object())
            co_return;
        g_currentUser = AuthUser::fromJson(object);
    } catch (const json::exception& e) {
        // An unreadable session is left as it is; it still counts as a stored sign-in.
        qCInfo(lcAuth).noquote() << "the stored session cannot be read:" << log::redacted(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> AuthService::hasActiveSession()
{
    const bool guest = co_await isGuestMode();
    // A stored session string counts even when initialize could not read it.
    co_return guest || g_currentUser || preferences().getString(QString::fromLatin1(sessionKey)).has_value();
}

QCoro::Task<bool> AuthService::isGuestMode()
{
    // An absent flag means not a guest.
    co_return preferences().getBool(QString::fromLatin1(guestModeKey)).value_or(false);
}

QCoro::Task<> AuthService::setGuestMode(bool enabled)
{
    ensureStored(preferences().setBool(QString::fromLatin1(guestModeKey), enabled));
    co_return;
}

QCoro::Task<AuthUser> AuthService::signInWithEmail(QString email, QString password)
{
    co_return co_await authenticate(QStringLiteral("/v1/accounts:signInWithPassword"),
                                     QStringLiteral("Authentication failed"), std::move(email),
                                     std::move(password));
}

QCoro::Task<AuthUser> AuthService::signUpWithEmail(QString email, QString password)
{
    co_return co_await authenticate(QStringLiteral("/v1/accounts:signUp"), QStringLiteral("Registration failed"),
                                     std::move(email), std::move(password));
}

QCoro::Task<AuthUser> AuthService::authenticate(QString path, QString fallbackMessage, QString email,
                                                 QString password)
{
    QUrl url = ApiConfig::join(ApiConfig::identityBaseUrl(), path);
    // The reason is logged here, before checkSecureOrigin acts on the same URL.
    if (const QString refused = ApiConfig::secureOriginError(url); !refused.isEmpty())
        qCInfo(lcAuth).noquote() << path << "refused:" << refused;
    ApiConfig::checkSecureOrigin(url);
    // The key is percent-encoded so that characters such as & or + cannot change the query.
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(ApiConfig::identityApiKey())),
                 QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // The body holds a password: never let a redirect carry it to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    json body = json::object();
    // Only the email is trimmed; the password is sent exactly as typed, spaces included.
    body["email"] = trimmedText(email).toStdString();
    body["password"] = password.toStdString();
    body["returnSecureToken"] = true;
    const std::string payload = body.dump();

    NetworkCall call;
    call.post(request, QByteArray::fromStdString(payload));
    SignalWait done = call.finished();
    co_await done;

    // Refused, reset, or a body cut off: the client's error, never what a piece of the
    // body would make of it.
    if (call.failedInTransit()) {
        // Secrets are redacted before the text is logged or shown to the user.
        const QString error = ApiConfig::redactSecrets(call.transitError());
        qCInfo(lcAuth).noquote() << path << "failed:" << log::redacted(error);
        throw ServiceError(error);
    }
    // The status is read before the body is parsed, so the log for a body that is not JSON can
    // still name it.
    const int status = http::httpStatus(call.reply());

    json answer;
    try {
        answer = http::parseJsonBody(call.reply(), call.read());
    } catch (const json::exception& e) {
        qCInfo(lcAuth).noquote() << path << "failed: server status" << status << "with a body that is no JSON:"
                                 << log::redacted(QString::fromUtf8(e.what()));
        throw ServiceError(QString::fromUtf8(e.what()));
    }

    // Any status other than 200 fails. For example, 400 with message "EMAIL_EXISTS" gives "An
    // account with this email address already exists.", and with no message the fallback
    // "Authentication failed" has no match and comes out as "authentication failed".
    if (status != 200) {
        const std::optional<QString> code = serviceMessage(answer);
        qCInfo(lcAuth).noquote() << path << "failed: server status" << status
                                 << log::redacted(code.value_or(QStringLiteral("(no error message)")));
        throw ServiceError(_parseAuthError(code.value_or(fallbackMessage)));
    }

    AuthUser user;
    try {
        if (!answer.is_object()) {
            qCInfo(lcAuth).noquote() << path << "failed: the answer is no JSON object";
            throw ServiceError(QStringLiteral("The sign-in service sent an unexpected reply."));
        }
        // The service's "localId" becomes uid; a missing one gives "".
        user.uid = optionalText(answer, "localId").value_or(QString());
        user.email = optionalText(answer, "email");
        user.displayName = optionalText(answer, "displayName");
        user.idToken = optionalText(answer, "idToken");
    } catch (const json::exception& e) {
        qCInfo(lcAuth).noquote() << path << "failed: unexpected answer:" << log::redacted(QString::fromUtf8(e.what()));
        throw ServiceError(QStringLiteral("The sign-in service sent an unexpected reply."));
    }
    // The session is saved before returning, so currentUser already holds the user when the caller
    // resumes.
    co_await _saveUserSession(user);
    co_return user;
}

QCoro::Task<> AuthService::signOut()
{
    // Memory is cleared first, so currentUser is none even if removing the stored session throws.
    g_currentUser.reset();
    ensureStored(preferences().remove(QString::fromLatin1(sessionKey)));
    co_await setGuestMode(false);
}

QCoro::Task<> AuthService::_saveUserSession(AuthUser user)
{
    // Memory is set before the store writes, so currentUser already holds the user if a later
    // write throws.
    g_currentUser = user;
    co_await setGuestMode(false);
    ensureStored(preferences().setString(QString::fromLatin1(sessionKey),
                                         QString::fromStdString(user.toJson().dump())));
}

// Matches the whole message exactly; the weak-password code matches only with its full text. An
// unknown code has its underscores turned into spaces and is lowercased, for example
// "INVALID_EMAIL" gives "invalid email".
QString AuthService::_parseAuthError(const QString& message)
{
    static const std::array<std::pair<const char*, const char*>, 8> table{{
        {"EMAIL_EXISTS", "An account with this email address already exists."},
        {"EMAIL_NOT_FOUND", "Invalid email or password. Please try again."},
        {"INVALID_LOGIN_CREDENTIALS", "Invalid email or password. Please try again."},
        {"INVALID_PASSWORD", "Invalid email or password. Please try again."},
        {"USER_DISABLED", "This account has been disabled."},
        {"WEAK_PASSWORD : Password should be at least 6 characters", "Password should be at least 6 characters."},
        {"OPERATION_NOT_ALLOWED", "Email/Password sign-in is not enabled in Firebase Console."},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", "Access blocked due to many failed attempts. Try again later."},
    }};
    for (const auto& [code, text] : table)
        if (message == QLatin1String(code))
            return QString::fromUtf8(text);
    QString plain = message;
    plain.replace(QLatin1Char('_'), QLatin1Char(' '));
    return plain.toLower();
}

} // namespace dovrin
