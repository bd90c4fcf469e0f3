#pragma once
// The account state: who is signed in, whether the user goes on as a guest, and how both
// survive a restart. Signs in and up against the identity service's REST interface.
//
// The identity token lives in memory only; the stored session holds uid, email and
// display name. Failures of sign-in and sign-up throw ServiceError whose text is meant
// for the user.

#include "utils/service_error.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace dovrin {

struct AuthUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> idToken;

    // Missing or null "uid" gives ""; missing or null other fields give none. A value of
    // another type than text throws nlohmann::json::type_error.
    static AuthUser fromJson(const nlohmann::ordered_json& json);
    // "uid", "email", "displayName" in this order; never the token.
    nlohmann::ordered_json toJson() const;

    bool operator==(const AuthUser&) const = default;
};

// Unicode white space and U+FEFF off both ends.
QString trimmedText(const QString& text);

class AuthService {
public:
    static constexpr const char* sessionKey = "dovrin_user_session";
    static constexpr const char* guestModeKey = "dovrin_guest_mode_enabled";

    // The signed-in account; none when nobody is signed in (also in guest mode).
    static const std::optional<AuthUser>& currentUser();

    // Restores the stored session into currentUser; an unreadable one is ignored and
    // left in the store. Throws only when the preferences store fails.
    static QCoro::Task<> initialize();
    static QCoro::Task<bool> hasActiveSession();
    static QCoro::Task<bool> isGuestMode();
    static QCoro::Task<> setGuestMode(bool enabled);
    static QCoro::Task<AuthUser> signInWithEmail(QString email, QString password);
    static QCoro::Task<AuthUser> signUpWithEmail(QString email, QString password);
    static QCoro::Task<> signOut();

    static QCoro::Task<> _saveUserSession(AuthUser user);
    static QString _parseAuthError(const QString& message);

private:
    static QCoro::Task<AuthUser> authenticate(QString path, QString fallbackMessage, QString email,
                                               QString password);
};

} // namespace dovrin
