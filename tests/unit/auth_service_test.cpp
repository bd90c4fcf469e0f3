// The account service against a real identity server on 127.0.0.1.

#include "services/auth_service.h"

#include "support/coro_wait.h"
#include "support/fake_plugins.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

const QByteArray kApiKey = "AIzaTestKey_0123456789-abcdefghijklmnop";
const QString kSessionKey = QStringLiteral("dovrin_user_session");
const QString kGuestKey = QStringLiteral("dovrin_guest_mode_enabled");

class AuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        qputenv("DOVRIN_IDENTITY_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_IDENTITY_API_KEY", kApiKey);
        forgetInMemoryState();
    }
    void TearDown() override
    {
        forgetInMemoryState();
        qunsetenv("DOVRIN_IDENTITY_BASE_URL");
        qunsetenv("DOVRIN_IDENTITY_API_KEY");
    }

    // What a restart does to the service: the store stays, memory is gone.
    void forgetInMemoryState()
    {
        const auto kept = engine.preferences->values;
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values = kept;
    }

    void answer(const QString& path, HttpTestResponse response)
    {
        server.on(path, [response](const RecordedRequest&) { return response; });
    }

    QString storedSession() const { return engine.preferences->values.value(kSessionKey).toString(); }
    bool hasActiveSession() { return *waitForOutcome(AuthService::hasActiveSession()).value; }

    TestEngine engine;
    HttpTestServer server;
};

struct Operation {
    const char* name;
    const char* path;
    const char* fallbackText;  // what a reply without an error message becomes
    QCoro::Task<AuthUser> (*call)(QString, QString);
};

void PrintTo(const Operation& c, std::ostream* os) { *os << c.name; }

const Operation kSignIn{"signIn", "/v1/accounts:signInWithPassword", "authentication failed",
                        &AuthService::signInWithEmail};
const Operation kSignUp{"signUp", "/v1/accounts:signUp", "registration failed", &AuthService::signUpWithEmail};

class AuthOperation : public AuthServiceTest, public ::testing::WithParamInterface<Operation> {};

} // namespace

TEST_P(AuthOperation, SendsTheExactRequestAndStoresTheSessionWithoutToken)
{
    const Operation& op = GetParam();
    answer(QString::fromLatin1(op.path),
           HttpTestResponse::json(200, R"({"kind":"x","localId":"u-1","email":"ann@example.com",)"
                                       R"("displayName":"Ann Lee","idToken":"tok.en","refreshToken":"r"})"));
    engine.preferences->values[kGuestKey] = true;

    const auto out = waitForOutcome(op.call(QStringLiteral(" \tann@example.com \n"), QStringLiteral("  pa\"ss  ")));
    ASSERT_TRUE(out.ok()) << out.error->toStdString();

    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, op.path);
    ASSERT_EQ(r.queryItems().size(), 1);
    EXPECT_EQ(r.queryItems()[0].first, QStringLiteral("key"));
    EXPECT_EQ(r.queryItems()[0].second, QString::fromLatin1(kApiKey));
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.body, R"({"email":"ann@example.com","password":"  pa\"ss  ","returnSecureToken":true})");

    const AuthUser expected{QStringLiteral("u-1"), QStringLiteral("ann@example.com"), QStringLiteral("Ann Lee"),
                            QStringLiteral("tok.en")};
    EXPECT_EQ(*out.value, expected);
    ASSERT_TRUE(AuthService::currentUser());
    EXPECT_EQ(*AuthService::currentUser(), expected);
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"uid":"u-1","email":"ann@example.com","displayName":"Ann Lee"})"));
    EXPECT_EQ(engine.preferences->values.value(kGuestKey), QVariant(false));
}

TEST_P(AuthOperation, ReplyWithoutErrorMessageFailsWithTheFallbackText)
{
    const Operation& op = GetParam();
    answer(QString::fromLatin1(op.path), HttpTestResponse::json(500, "{}"));
    const auto out = waitForOutcome(op.call(QStringLiteral("a@b.c"), QStringLiteral("secret1")));
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(*out.error, QString::fromLatin1(op.fallbackText));
    EXPECT_FALSE(AuthService::currentUser());
    EXPECT_FALSE(engine.preferences->values.contains(kSessionKey));
}

INSTANTIATE_TEST_SUITE_P(Both, AuthOperation, ::testing::Values(kSignIn, kSignUp),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct ErrorCase {
    const char* name;
    int status;
    QByteArray body;
    const char* text;
};

// Case names, not bytes, in the test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class AuthErrorReply : public AuthServiceTest, public ::testing::WithParamInterface<ErrorCase> {};

QByteArray errorBody(const char* message)
{
    return QByteArray(R"({"error":{"code":400,"message":")") + message + R"(","errors":[]}})";
}

} // namespace

TEST_P(AuthErrorReply, BecomesTheUsersTextAndStoresNothing)
{
    answer(QStringLiteral("/v1/accounts:signInWithPassword"),
           HttpTestResponse::json(GetParam().status, GetParam().body));
    const auto out = waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(*out.error, QString::fromUtf8(GetParam().text));
    EXPECT_FALSE(AuthService::currentUser());
    EXPECT_TRUE(engine.preferences->values.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AuthErrorReply,
    ::testing::Values(
        ErrorCase{"emailExists", 400, errorBody("EMAIL_EXISTS"), "An account with this email address already exists."},
        ErrorCase{"emailNotFound", 400, errorBody("EMAIL_NOT_FOUND"), "Invalid email or password. Please try again."},
        ErrorCase{"invalidCredentials", 400, errorBody("INVALID_LOGIN_CREDENTIALS"),
                  "Invalid email or password. Please try again."},
        ErrorCase{"invalidPassword", 400, errorBody("INVALID_PASSWORD"),
                  "Invalid email or password. Please try again."},
        ErrorCase{"userDisabled", 400, errorBody("USER_DISABLED"), "This account has been disabled."},
        ErrorCase{"weakPassword", 400, errorBody("WEAK_PASSWORD : Password should be at least 6 characters"),
                  "Password should be at least 6 characters."},
        ErrorCase{"notAllowed", 400, errorBody("OPERATION_NOT_ALLOWED"),
                  "Email/Password sign-in is not enabled in Firebase Console."},
        ErrorCase{"tooMany", 400, errorBody("TOO_MANY_ATTEMPTS_TRY_LATER"),
                  "Access blocked due to many failed attempts. Try again later."},
        ErrorCase{"codeWithMoreText", 400, errorBody("EMAIL_EXISTS : already there"), "email exists : already there"},
        ErrorCase{"unlistedCode", 400, errorBody("MISSING_PASSWORD"), "missing password"},
        ErrorCase{"errorWithoutMessage", 403, R"({"error":{"code":403}})", "authentication failed"},
        ErrorCase{"messageNotText", 400, R"({"error":{"message":17}})", "authentication failed"},
        ErrorCase{"errorNotObject", 400, R"({"error":"EMAIL_EXISTS"})", "authentication failed"},
        ErrorCase{"bodyIsList", 400, R"([1,2])", "authentication failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthParseError, LowerCasesUnknownCodesWithBlanks)
{
    EXPECT_EQ(AuthService::_parseAuthError(QStringLiteral("Authentication failed")), QStringLiteral("authentication failed"));
    EXPECT_EQ(AuthService::_parseAuthError(QStringLiteral("SOME_NEW_CODE")), QStringLiteral("some new code"));
    EXPECT_EQ(AuthService::_parseAuthError(QStringLiteral("email_exists")), QStringLiteral("email exists"));
}

TEST_F(AuthServiceTest, ReplyThatIsNotJsonFailsWithTheDecoderError)
{
    for (int status : {200, 502}) {
        answer(QStringLiteral("/v1/accounts:signUp"),
               HttpTestResponse::text(status, "<html><body>Bad gateway</body></html>", "text/html"));
        const auto out = waitForOutcome(AuthService::signUpWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        ASSERT_FALSE(out.ok()) << status;
        EXPECT_TRUE(out.error->contains(QStringLiteral("parse error"))) << out.error->toStdString();
        EXPECT_FALSE(AuthService::currentUser());
        EXPECT_TRUE(engine.preferences->values.isEmpty());
    }
}

TEST_F(AuthServiceTest, SuccessReplyWithWrongFieldTypeFailsAndStoresNothing)
{
    answer(QStringLiteral("/v1/accounts:signInWithPassword"),
           HttpTestResponse::json(200, R"({"localId":42,"email":"a@b.c"})"));
    const auto out = waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    ASSERT_FALSE(out.ok());
    EXPECT_FALSE(AuthService::currentUser());
    EXPECT_TRUE(engine.preferences->values.isEmpty());
}

namespace {

struct CharsetCase {
    const char* name;
    QByteArray contentType;
    QByteArray displayName;  // raw bytes in the reply
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class AuthReplyCharset : public AuthServiceTest, public ::testing::WithParamInterface<CharsetCase> {};

} // namespace

TEST_P(AuthReplyCharset, TextIsReadInTheReplysCharset)
{
    HttpTestResponse r = HttpTestResponse::text(
        200, R"({"localId":"u","email":null,"displayName":")" + GetParam().displayName + R"("})", GetParam().contentType);
    answer(QStringLiteral("/v1/accounts:signInWithPassword"), r);
    const auto out = waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    ASSERT_TRUE(out.ok()) << out.error->toStdString();
    EXPECT_EQ(out.value->displayName, QStringLiteral("Zoë"));
    EXPECT_EQ(out.value->email, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Charsets, AuthReplyCharset,
                         ::testing::Values(CharsetCase{"jsonIsUtf8", "application/json", "Zo\xC3\xAB"},
                                           CharsetCase{"namedUtf8", "application/json; charset=UTF-8", "Zo\xC3\xAB"},
                                           CharsetCase{"namedLatin1", "application/json; charset=iso-8859-1", "Zo\xEB"},
                                           CharsetCase{"otherTypeIsLatin1", "text/plain", "Zo\xEB"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthServiceTest, RefusedConnectionFailsWithTheClientsError)
{
    qputenv("DOVRIN_IDENTITY_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(HttpTestServer::closedPort()));
    const auto out = waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error->contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << out.error->toStdString();
    EXPECT_FALSE(out.error->contains(QString::fromLatin1(kApiKey)));
    EXPECT_TRUE(engine.preferences->values.isEmpty());
}

namespace {

// A reply whose body does not arrive whole: the connection's failure, whatever the
// piece that came would make of it.
struct CutCase {
    const char* name;
    int status;
    std::function<void(HttpTestResponse&)> shape;
    bool closeStalled;  // the server gives up on a stalled body
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class AuthCutReply : public AuthServiceTest, public ::testing::WithParamInterface<CutCase> {};

const QByteArray kAccountReply = R"({"localId":"u-1","email":"a@b.c","displayName":"Ann","idToken":"tok"})";

} // namespace

TEST_P(AuthCutReply, FailsWithTheClientsErrorAndStoresNothing)
{
    const CutCase& c = GetParam();
    HttpTestResponse r = HttpTestResponse::json(c.status, c.status == 200 ? kAccountReply
                                                                          : QByteArray(R"({"error":{"message":"EMAIL_EXISTS"}})"));
    c.shape(r);
    answer(QStringLiteral("/v1/accounts:signInWithPassword"), r);

    auto signIn = AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    if (c.closeStalled) {
        ASSERT_TRUE(server.waitForStalled(1));
        server.closeStalled();
    }
    const auto out = waitForOutcome(std::move(signIn));

    ASSERT_FALSE(out.ok());
    EXPECT_FALSE(out.error->isEmpty());
    EXPECT_FALSE(out.error->contains(QStringLiteral("json"), Qt::CaseInsensitive)) << out.error->toStdString();
    EXPECT_FALSE(out.error->contains(QStringLiteral("parse"), Qt::CaseInsensitive)) << out.error->toStdString();
    EXPECT_NE(*out.error, QStringLiteral("An account with this email address already exists."));
    EXPECT_FALSE(AuthService::currentUser());
    EXPECT_TRUE(engine.preferences->values.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, AuthCutReply,
    ::testing::Values(
        CutCase{"closesMidBody", 200, [](HttpTestResponse& r) { r.closeAfterBodyBytes = 20; }, false},
        CutCase{"closesMidErrorBody", 400, [](HttpTestResponse& r) { r.closeAfterBodyBytes = 20; }, false},
        CutCase{"declaresMoreThanItSends", 200,
                [](HttpTestResponse& r) {
                    r.contentLengthOverride = r.body.size() + 10;
                    r.closeAfterBodyBytes = r.body.size();
                },
                false},
        CutCase{"stallsAfterHeadersThenCloses", 200, [](HttpTestResponse& r) { r.stallAfterBodyBytes = 0; }, true},
        CutCase{"stallsMidBodyThenCloses", 200, [](HttpTestResponse& r) { r.stallAfterBodyBytes = 20; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthServiceTest, TricklingReplyIsWaitedForAndSignsIn)
{
    HttpTestResponse r = HttpTestResponse::json(200, kAccountReply);
    r.pieceSize = 8;
    r.pieceDelayMs = 20;
    answer(QStringLiteral("/v1/accounts:signInWithPassword"), r);
    const auto out = waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    ASSERT_TRUE(out.ok()) << out.error->toStdString();
    EXPECT_EQ(out.value->uid, QStringLiteral("u-1"));
    EXPECT_TRUE(AuthService::currentUser());
}

TEST_F(AuthServiceTest, PlainHttpToARemoteHostIsRefusedBeforeAnythingIsSent)
{
    qputenv("DOVRIN_IDENTITY_BASE_URL", "http://identity.example.org");
    const auto out = waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    ASSERT_FALSE(out.ok());
    EXPECT_TRUE(out.error->contains(QStringLiteral("only https")));
    EXPECT_FALSE(out.error->contains(QString::fromLatin1(kApiKey)));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AuthServiceTest, SessionSurvivesARestartAndTheTokenStaysInMemory)
{
    answer(QStringLiteral("/v1/accounts:signInWithPassword"),
           HttpTestResponse::json(200, R"({"localId":"u-9","email":"bo@example.com","idToken":"secret-token"})"));
    ASSERT_TRUE(waitForOutcome(AuthService::signInWithEmail(QStringLiteral("bo@example.com"), QStringLiteral("pw"))).ok());
    EXPECT_FALSE(storedSession().contains(QStringLiteral("secret-token")));
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"uid":"u-9","email":"bo@example.com","displayName":null})"));

    forgetInMemoryState();
    EXPECT_FALSE(AuthService::currentUser());
    ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    ASSERT_TRUE(AuthService::currentUser());
    EXPECT_EQ(*AuthService::currentUser(),
              (AuthUser{QStringLiteral("u-9"), QStringLiteral("bo@example.com"), std::nullopt, std::nullopt}));
    EXPECT_TRUE(hasActiveSession());
}

TEST_F(AuthServiceTest, StoredTokenIsReadIntoMemoryAndDroppedFromTheStoreAtNextSignIn)
{
    const QString legacy = QStringLiteral(R"({"idToken":"old-token","displayName":"D","email":null})");
    engine.preferences->values[kSessionKey] = legacy;
    ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    ASSERT_TRUE(AuthService::currentUser());
    EXPECT_EQ(*AuthService::currentUser(),
              (AuthUser{QString(), std::nullopt, QStringLiteral("D"), QStringLiteral("old-token")}));
    EXPECT_EQ(storedSession(), legacy);

    answer(QStringLiteral("/v1/accounts:signInWithPassword"), HttpTestResponse::json(200, R"({"localId":"u"})"));
    ASSERT_TRUE(waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw"))).ok());
    EXPECT_EQ(storedSession(), QStringLiteral(R"({"uid":"u","email":null,"displayName":null})"));
}

namespace {

class UnreadableSession : public AuthServiceTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(UnreadableSession, IsIgnoredKeptAndStillCountsAsASession)
{
    // A readable session first, so that keeping the previous value is visible.
    engine.preferences->values[kSessionKey] = QStringLiteral(R"({"uid":"before"})");
    ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());

    const QString bad = QString::fromUtf8(GetParam());
    engine.preferences->values[kSessionKey] = bad;
    ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    ASSERT_TRUE(AuthService::currentUser());
    EXPECT_EQ(AuthService::currentUser()->uid, QStringLiteral("before"));
    EXPECT_EQ(storedSession(), bad);

    forgetInMemoryState();
    ASSERT_TRUE(waitForOutcome(AuthService::initialize()).ok());
    EXPECT_FALSE(AuthService::currentUser());
    EXPECT_TRUE(hasActiveSession());
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableSession,
                         ::testing::Values("not json", "", "[\"uid\"]", "\"u\"", R"({"uid":5})",
                                           R"({"uid":"u","email":true})", R"({"uid":"u","idToken":{}})"));

TEST_F(AuthServiceTest, GuestModeSignInAndSignOutMoveBetweenTheThreeStates)
{
    EXPECT_FALSE(*waitForOutcome(AuthService::isGuestMode()).value);
    EXPECT_FALSE(hasActiveSession());

    ASSERT_TRUE(waitForOutcome(AuthService::setGuestMode(true)).ok());
    EXPECT_TRUE(*waitForOutcome(AuthService::isGuestMode()).value);
    EXPECT_TRUE(hasActiveSession());
    EXPECT_FALSE(AuthService::currentUser());

    answer(QStringLiteral("/v1/accounts:signInWithPassword"), HttpTestResponse::json(200, R"({"localId":"u"})"));
    ASSERT_TRUE(waitForOutcome(AuthService::signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw"))).ok());
    EXPECT_FALSE(*waitForOutcome(AuthService::isGuestMode()).value);
    EXPECT_TRUE(hasActiveSession());

    ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
    EXPECT_FALSE(AuthService::currentUser());
    EXPECT_FALSE(engine.preferences->values.contains(kSessionKey));
    EXPECT_EQ(engine.preferences->values.value(kGuestKey), QVariant(false));
    EXPECT_FALSE(hasActiveSession());
}

TEST_F(AuthServiceTest, StoreFailuresEndTheOperation)
{
    engine.preferences->failWrites = true;
    EXPECT_FALSE(waitForOutcome(AuthService::setGuestMode(true)).ok());
    EXPECT_FALSE(waitForOutcome(AuthService::signOut()).ok());

    engine.registry.unregisterPlugin<platform::Preferences>();
    EXPECT_FALSE(waitForOutcome(AuthService::initialize()).ok());
    EXPECT_FALSE(waitForOutcome(AuthService::hasActiveSession()).ok());

    engine.registry.registerPlugin<platform::Preferences>(engine.preferences);
    engine.preferences->failWrites = false;
}
