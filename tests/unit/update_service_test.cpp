// The version check against a real API server on 127.0.0.1.

#include "services/update_service.h"

#include "services/auth_service.h"
#include "support/coro_wait.h"
#include "support/fake_plugins.h"
#include "support/http_test_server.h"

#include <QDateTime>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace dovrin;
using namespace dovrin::testing;
using namespace std::chrono_literals;

namespace {

// Read back by the service from DOVRIN_APP_KEY, which SetUp exports. The header test expects it
// verbatim in X-App-Key.
const QByteArray kAppKey = "app-key-0123456789abcdefghijkl";
// The message an expected UpdateInfo carries when the reply has no update_message or a null one,
// as the nullsGiveDefaults case shows.
const QString kDefaultMessage = QStringLiteral("A new version is available!");

class UpdateServiceTest : public ::testing::Test {
protected:
    // The server must be started before its baseUrl can be exported. Pinning the running version
    // to 1.0.0 gives every reply's latest_version a known version to be compared with. Signing out
    // and clearing preferences makes the user type "free" unless a test sets it otherwise.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", kAppKey);
        engine.packageInfo->data.version = QStringLiteral("1.0.0");
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        engine.preferences->values.clear();
    }
    // Restores the default limit so that a shortened timeout does not carry into later tests.
    // Signs out again because UpdateUserType may have saved a session.
    void TearDown() override
    {
        UpdateService::resetTimeout();
        waitForOutcome(AuthService::signOut());
        qunsetenv("DOVRIN_API_BASE_URL");
        qunsetenv("DOVRIN_APP_KEY");
    }

    // The lambda holds its own copy of the response, so the same reply is served to every request
    // on the path. UnfinishedReply relies on a later call taking over the path from an earlier
    // one.
    void answer(HttpTestResponse response)
    {
        server.on(QStringLiteral("/api/version-check"), [response](const RecordedRequest&) { return response; });
    }

    // The service reports each failed check as an ok outcome with no update, so an outcome that is
    // not ok fails the test. value_or turns a missing value into nullopt, which means no update
    // was offered.
    std::optional<UpdateInfo> check()
    {
        auto out = waitForOutcome(UpdateService::checkForUpdates());
        EXPECT_TRUE(out.ok()) << "the check must never fail";
        return out.value.value_or(std::nullopt);
    }

    TestEngine engine;
    HttpTestServer server;
};

// The current version is fixed at "1.0.0" to match SetUp. The other arguments default to what the
// service fills in when the reply leaves those fields out.
UpdateInfo update(const char* latest, bool forced = false, QString message = kDefaultMessage, QStringList notes = {})
{
    return UpdateInfo{QStringLiteral("1.0.0"), QString::fromLatin1(latest), forced, message, notes};
}

} // namespace

// Checks the exact request one check sends: its method, path, empty body, query items in order,
// and headers in order.
TEST_F(UpdateServiceTest, RequestCarriesHeadersInOrderAndTheQuery)
{
    // The prerelease and build tags exercise query encoding, since "+" must survive the trip to
    // the server.
    engine.packageInfo->data.version = QStringLiteral("1.0.0-rc+7");
    // 0.1.0 is older than the running version, so the check gives nothing, yet the request it made
    // is still recorded.
    answer(HttpTestResponse::json(200, R"({"latest_version":"0.1.0"})"));
    // before and after bracket the check, and the _t timestamp must fall between them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(check(), std::nullopt);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& r = server.requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/version-check");
    EXPECT_TRUE(r.body.isEmpty());

    const auto items = r.queryItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("platform"), QStringLiteral("macos")));
    EXPECT_EQ(items[1], qMakePair(QStringLiteral("current_version"), QStringLiteral("1.0.0-rc+7")));
    EXPECT_EQ(items[2], qMakePair(QStringLiteral("user_type"), QStringLiteral("free")));
    EXPECT_EQ(items[3].first, QStringLiteral("_t"));
    bool numeric = false;
    const qint64 t = items[3].second.toLongLong(&numeric);
    EXPECT_TRUE(numeric);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    // A "+" left as it is would reach the server as a blank.
    EXPECT_TRUE(r.rawQuery.contains("current_version=1.0.0-rc%2B7")) << r.rawQuery.toStdString();

    const QList<QPair<QByteArray, QByteArray>> expected{
        {"Accept", "application/json"},
        {"Cache-Control", "no-cache, no-store, must-revalidate"},
        {"Pragma", "no-cache"},
        {"Expires", "0"},
        {"X-App-Key", kAppKey},
        {"X-Platform", "macos"},
        {"X-App-Version", "1.0.0-rc+7"},
        {"X-User-Type", "free"},
    };
    // Keeps the received headers whose names match an expected one, ignoring case, in the order
    // they arrived, spelled as in expected. Comparing the lists then checks values and order while
    // ignoring any extra headers the HTTP stack adds. A duplicate expected header would appear
    // twice and fail the comparison.
    QList<QPair<QByteArray, QByteArray>> ours;
    for (const auto& h : r.headers)
        for (const auto& e : expected)
            if (h.first.compare(e.first, Qt::CaseInsensitive) == 0)
                ours.append({e.first, h.second});
    EXPECT_EQ(ours, expected);
}

namespace {

// signedIn saves a session before the check, and guest sets the guest-mode preference. userType is
// expected in both the X-User-Type header and the user_type query item.
struct UserCase {
    const char* name;
    bool signedIn;
    bool guest;
    const char* userType;
};

// Lets gtest show the case name instead of the raw struct bytes.
void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }

class UpdateUserType : public UpdateServiceTest, public ::testing::WithParamInterface<UserCase> {};

} // namespace

// Only a saved session with guest mode off counts as "authenticated". The signedInButGuest case
// shows that guest mode wins and gives "free".
TEST_P(UpdateUserType, FollowsTheAccountState)
{
    if (GetParam().signedIn) {
        // A minimal user saved straight into the session store, so no sign-in request reaches the
        // test server and the request count stays one.
        const AuthUser user{QStringLiteral("u"), std::nullopt, std::nullopt, std::nullopt};
        ASSERT_TRUE(waitForOutcome(AuthService::_saveUserSession(user)).ok());
    }
    engine.preferences->values[QStringLiteral("dovrin_guest_mode_enabled")] = GetParam().guest;
    // The content of the reply does not matter here, only the request it answers.
    answer(HttpTestResponse::json(200, R"({"latest_version":"1.0.0"})"));
    check();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("X-User-Type"), GetParam().userType);
    EXPECT_EQ(server.requests()[0].query().queryItemValue(QStringLiteral("user_type")),
              QString::fromLatin1(GetParam().userType));
}

INSTANTIATE_TEST_SUITE_P(States, UpdateUserType,
                         ::testing::Values(UserCase{"nobody", false, false, "free"},
                                           UserCase{"guest", false, true, "free"},
                                           UserCase{"signedIn", true, false, "authenticated"},
                                           UserCase{"signedInButGuest", true, true, "free"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// An expected value of nullopt means the check offers no update for this reply.
struct ReplyCase {
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    std::optional<UpdateInfo> expected;
};

// Case names, not bytes, in the test listings.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class UpdateReply : public UpdateServiceTest, public ::testing::WithParamInterface<ReplyCase> {};

} // namespace

TEST_P(UpdateReply, GivesTheUpdateOrNothing)
{
    // text() lets each case set its own status, content type and raw body bytes, including bytes
    // that are not UTF-8.
    answer(HttpTestResponse::text(GetParam().status, GetParam().body, GetParam().contentType));
    EXPECT_EQ(check(), GetParam().expected);
}

// The rules the table pins down: "data" is read only if "status" is absent or the text "success".
// A non-object "data" falls back to the top-level fields. Any field of the wrong type gives
// nothing rather than a default, but release_notes is not read when the version is not newer. Only
// status 200 counts, so 201 gives nothing. A declared charset decides decoding. Otherwise JSON is
// read as UTF-8 and other types as Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, UpdateReply,
    ::testing::Values(
        ReplyCase{"flat", 200, "application/json", R"({"latest_version":"9.0.0"})", update("9.0.0")},
        ReplyCase{"wrappedSuccess", 200, "application/json",
                  R"({"status":"success","data":{"latest_version":"9.0.0"}})", update("9.0.0")},
        ReplyCase{"wrappedWithoutStatus", 200, "application/json", R"({"data":{"latest_version":"9.0.0"}})",
                  update("9.0.0")},
        ReplyCase{"wrappedOtherStatus", 200, "application/json",
                  R"({"status":"error","data":{"latest_version":"9.0.0"}})", std::nullopt},
        ReplyCase{"wrappedStatusNotText", 200, "application/json",
                  R"({"status":true,"data":{"latest_version":"9.0.0"}})", std::nullopt},
        ReplyCase{"dataNotObjectFallsBackToTop", 200, "application/json",
                  R"({"data":[1],"latest_version":"9.0.0"})", update("9.0.0")},
        ReplyCase{"allFields", 200, "application/json",
                  R"({"latest_version":"1.2.0","force_update":true,"update_message":"Please update",)"
                  R"("release_notes":["Faster","Fixes"],"extra":1})",
                  update("1.2.0", true, QStringLiteral("Please update"), {QStringLiteral("Faster"), QStringLiteral("Fixes")})},
        ReplyCase{"nullsGiveDefaults", 200, "application/json",
                  R"({"latest_version":"2.0.0","force_update":null,"update_message":null,"release_notes":null})",
                  update("2.0.0")},
        ReplyCase{"forceAsText", 200, "application/json", R"({"latest_version":"9.0.0","force_update":"true"})",
                  std::nullopt},
        ReplyCase{"messageAsNumber", 200, "application/json", R"({"latest_version":"9.0.0","update_message":5})",
                  std::nullopt},
        ReplyCase{"versionAsNumber", 200, "application/json", R"({"latest_version":9})", std::nullopt},
        ReplyCase{"notesWithNumber", 200, "application/json", R"({"latest_version":"9.0.0","release_notes":["a",1]})",
                  std::nullopt},
        ReplyCase{"notesNotList", 200, "application/json", R"({"latest_version":"9.0.0","release_notes":"a"})",
                  std::nullopt},
        ReplyCase{"badNotesOfOlderVersionUnread", 200, "application/json",
                  R"({"latest_version":"1.0.0","release_notes":5})", std::nullopt},
        ReplyCase{"leadingLetter", 200, "application/json", R"({"latest_version":"v2.0.0"})", std::nullopt},
        ReplyCase{"sameVersion", 200, "application/json", R"({"latest_version":"1.0.0"})", std::nullopt},
        ReplyCase{"olderVersion", 200, "application/json", R"({"latest_version":"0.9.9"})", std::nullopt},
        ReplyCase{"noVersion", 200, "application/json", R"({"update_message":"hi"})", std::nullopt},
        ReplyCase{"listBody", 200, "application/json", R"([{"latest_version":"9.0.0"}])", std::nullopt},
        ReplyCase{"unavailable", 503, "application/json", R"({"latest_version":"9.0.0"})", std::nullopt},
        ReplyCase{"created", 201, "application/json", R"({"latest_version":"9.0.0"})", std::nullopt},
        ReplyCase{"html", 200, "text/html", "<html><body>maintenance</body></html>", std::nullopt},
        ReplyCase{"latin1Charset", 200, "application/json; charset=ISO-8859-1",
                  "{\"latest_version\":\"9.0.0\",\"update_message\":\"F\xFCr alle\"}",
                  update("9.0.0", false, QStringLiteral("Für alle"))},
        ReplyCase{"otherTypeIsLatin1", 200, "text/plain",
                  "{\"latest_version\":\"9.0.0\",\"update_message\":\"F\xFCr alle\"}",
                  update("9.0.0", false, QStringLiteral("Für alle"))},
        ReplyCase{"jsonIsUtf8", 200, "application/json",
                  "{\"latest_version\":\"9.0.0\",\"update_message\":\"F\xC3\xBCr alle\"}",
                  update("9.0.0", false, QStringLiteral("Für alle"))}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply arrives only after the limit has passed, and the check must give nothing well before
// that.
TEST_F(UpdateServiceTest, ReplyLaterThanTheLimitGivesNothing)
{
    UpdateService::setTimeoutForTesting(250ms);
    HttpTestResponse late = HttpTestResponse::json(200, R"({"latest_version":"9.0.0"})");
    // Far apart, so a loaded machine cannot blur which of the two ended the check.
    late.delayMs = 8000;
    answer(late);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(check(), std::nullopt);
    // Staying under 6000 ms shows the 250 ms limit ended the check, not the reply arriving at 8000
    // ms.
    EXPECT_LT(clock.elapsed(), 6000);
}

TEST_F(UpdateServiceTest, LimitIsOnTheWholeReplyNotOnSilence)
{
    UpdateService::setTimeoutForTesting(300ms);
    // Every piece comes well within the limit; the whole body does not.
    HttpTestResponse trickle = HttpTestResponse::json(200, R"({"latest_version":"9.0.0"})");
    // The 26-byte body goes out in 4-byte pieces, about 7 of them, with 100 ms between pieces.
    // That takes at least 600 ms in all, past the 300 ms limit, though no single gap is longer
    // than 100 ms.
    trickle.pieceSize = 4;
    trickle.pieceDelayMs = 100;
    answer(trickle);
    EXPECT_EQ(check(), std::nullopt);

    // The same handler serves the same trickle again. With 3000 ms it has time to finish, so the
    // failure above came from the limit alone.
    UpdateService::setTimeoutForTesting(3000ms);
    EXPECT_EQ(check(), update("9.0.0"));
}

TEST_F(UpdateServiceTest, BrokenConnectionsGiveNothing)
{
    HttpTestResponse cut = HttpTestResponse::json(200, R"({"latest_version":"9.0.0","release_notes":["a"]})");
    // The connection closes after 10 body bytes, leaving the JSON truncated.
    cut.closeAfterBodyBytes = 10;
    answer(cut);
    EXPECT_EQ(check(), std::nullopt);

    // A port with nothing listening, so the connection itself fails. TearDown unsets the variable
    // afterwards.
    qputenv("DOVRIN_API_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(HttpTestServer::closedPort()));
    EXPECT_EQ(check(), std::nullopt);
}

namespace {

// A body that does not arrive whole, each way a server can fail to send it.
struct UnfinishedCase {
    // shape edits the base response to give one way of failing to deliver the body.
    const char* name;
    std::function<void(HttpTestResponse&)> shape;
};

void PrintTo(const UnfinishedCase& c, std::ostream* os) { *os << c.name; }

class UnfinishedReply : public UpdateServiceTest, public ::testing::WithParamInterface<UnfinishedCase> {};

} // namespace

// The shortened limit ends the cases that would otherwise hang. The second check, with a fresh
// reply and a roomy limit, shows that the ended check left nothing behind that breaks the next
// one.
TEST_P(UnfinishedReply, EndsTheCheckWithNothingAndTheNextCheckWorks)
{
    UpdateService::setTimeoutForTesting(400ms);
    HttpTestResponse broken = HttpTestResponse::json(200, R"({"latest_version":"9.0.0","release_notes":["a","b"]})");
    GetParam().shape(broken);
    answer(broken);
    EXPECT_EQ(check(), std::nullopt);
    // What the ended check let go of is deleted from the event loop; the loop goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Lets the event loop run briefly so any pending work from the abandoned reply can settle
    // before the next check.
    QTest::qWait(50);

    UpdateService::setTimeoutForTesting(5000ms);
    answer(HttpTestResponse::json(200, R"({"latest_version":"9.0.0"})"));
    EXPECT_EQ(check(), update("9.0.0"));
}

// For scale, the base body is 52 bytes. tricklesPastTheLimit sends one byte every 60 ms, about 3
// seconds in all, far past 400 ms. declaresMoreThanItSends sends the whole body but announces 40
// bytes more, then closes.
INSTANTIATE_TEST_SUITE_P(
    Bodies, UnfinishedReply,
    ::testing::Values(UnfinishedCase{"stallsAfterHeaders", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 0; }},
                      UnfinishedCase{"stallsMidBody", [](HttpTestResponse& r) { r.stallAfterBodyBytes = 12; }},
                      UnfinishedCase{"stallsMidChunkedBody",
                                     [](HttpTestResponse& r) {
                                         r.framing = HttpTestResponse::Framing::Chunked;
                                         r.stallAfterBodyBytes = 12;
                                     }},
                      UnfinishedCase{"tricklesPastTheLimit",
                                     [](HttpTestResponse& r) {
                                         r.pieceSize = 1;
                                         r.pieceDelayMs = 60;
                                     }},
                      UnfinishedCase{"closesMidBody", [](HttpTestResponse& r) { r.closeAfterBodyBytes = 12; }},
                      UnfinishedCase{"declaresMoreThanItSends",
                                     [](HttpTestResponse& r) {
                                         r.contentLengthOverride = r.body.size() + 40;
                                         r.closeAfterBodyBytes = r.body.size();
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain-http address on another host gives nothing. So does the address used when the variable
// is unset. The local server records no request at all.
TEST_F(UpdateServiceTest, KeyIsNeverSentOverPlainHttpToARemoteHost)
{
    answer(HttpTestResponse::json(200, R"({"latest_version":"9.0.0"})"));
    qputenv("DOVRIN_API_BASE_URL", "http://api.example.org");
    EXPECT_EQ(check(), std::nullopt);
    qunsetenv("DOVRIN_API_BASE_URL");
    EXPECT_EQ(check(), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
}

// Removing each platform plugin in turn makes the check give nothing. Registering the same fakes
// again restores it, which the last check proves.
TEST_F(UpdateServiceTest, MissingPlatformPiecesGiveNothing)
{
    answer(HttpTestResponse::json(200, R"({"latest_version":"9.0.0"})"));
    engine.registry.unregisterPlugin<platform::PackageInfo>();
    EXPECT_EQ(check(), std::nullopt);
    engine.registry.registerPlugin<platform::PackageInfo>(engine.packageInfo);
    engine.registry.unregisterPlugin<platform::Preferences>();
    EXPECT_EQ(check(), std::nullopt);
    engine.registry.registerPlugin<platform::Preferences>(engine.preferences);
    EXPECT_EQ(check(), update("9.0.0"));
}

namespace {

struct VersionCase {
    const char* text;
    // The three version numbers the text is expected to parse to.
    std::array<long long, 3> parts;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.text; }

class ParseVersion : public ::testing::TestWithParam<VersionCase> {};

struct CompareCase {
    const char* running;
    const char* latest;
    bool lower;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.running << " against " << c.latest; }

class VersionLower : public ::testing::TestWithParam<CompareCase> {};

} // namespace

TEST_P(ParseVersion, GivesThreeNumbers)
{
    EXPECT_EQ(UpdateService::_parseVersion(QString::fromLatin1(GetParam().text)), GetParam().parts) << GetParam().text;
}

// Build metadata after "+" and prerelease tags after "-" are dropped, and missing parts become 0.
// A part that is not a number becomes 0 in its own place, as "1.x.3" gives 1,0,3. A leading letter
// or sign zeroes the whole version. Parts past the third are ignored, and leading zeros still read
// as decimal, so "01.010.3" gives 1,10,3.
INSTANTIATE_TEST_SUITE_P(Table, ParseVersion,
                         ::testing::Values(VersionCase{"1.2.3", {1, 2, 3}}, VersionCase{"1.2.3+45", {1, 2, 3}},
                                           VersionCase{"1.2.3-beta", {1, 2, 3}},
                                           VersionCase{"1.2.3-beta+7", {1, 2, 3}},
                                           VersionCase{"1.2+4-x", {1, 2, 0}}, VersionCase{"1.2", {1, 2, 0}},
                                           VersionCase{"7", {7, 0, 0}}, VersionCase{"", {0, 0, 0}},
                                           VersionCase{"v2.0.0", {0, 0, 0}}, VersionCase{"1.x.3", {1, 0, 3}},
                                           VersionCase{"1.2.3.4", {1, 2, 3}}, VersionCase{"+1.2.3", {0, 0, 0}},
                                           VersionCase{"01.010.3", {1, 10, 3}},
                                           VersionCase{"1..3", {1, 0, 3}}));

TEST_P(VersionLower, ComparesPieceByPiece)
{
    EXPECT_EQ(UpdateService::_isVersionLower(QString::fromLatin1(GetParam().running),
                                             QString::fromLatin1(GetParam().latest)),
              GetParam().lower)
        << GetParam().running << " < " << GetParam().latest;
}

// Parts are compared as numbers, so 1.9.9 is lower than 1.10.0. Prerelease tags are ignored both
// ways, so 1.2.3-beta and 1.2.3 are equal. An unparseable latest version reads as 0.0.0 and so is
// never higher.
INSTANTIATE_TEST_SUITE_P(Table, VersionLower,
                         ::testing::Values(CompareCase{"1.2.3+45", "1.2.4", true},
                                           CompareCase{"1.2.3-beta", "1.2.3", false},
                                           CompareCase{"1.2.3", "1.2.3-beta", false},
                                           CompareCase{"1.2", "1.2.0", false},
                                           CompareCase{"1.9.9", "1.10.0", true},
                                           CompareCase{"1.10.0", "1.9.9", false},
                                           CompareCase{"1.0.0", "v2.0.0", false},
                                           CompareCase{"2.0.0", "10.0.0", true},
                                           CompareCase{"1.2.9", "1.3.0", true},
                                           CompareCase{"2.0.0", "1.99.99", false}));
