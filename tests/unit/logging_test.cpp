// The trace a swallowed failure leaves: real failures (a real server on 127.0.0.1, real
// folders, a real library file) caught by a message handler, with the categories
// switched on as QT_LOGGING_RULES would, and off as they ship.

#include "framework/log.h"

#include "host/app_loader.h"
#include "host/log.h"
#include "library/chat_library.h"
#include "model/chat_reader.h"
#include "services/auth_service.h"
#include "services/device_id_service.h"
#include "services/in_app_updater_service.h"
#include "services/update_service.h"
#include "support/coro_wait.h"
#include "support/as_nobody.h"
#include "support/fake_plugins.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace dovrin;
using namespace dovrin::testing;
using namespace std::chrono_literals;

namespace {

const QByteArray kAppKey = "app-key-0123456789abcdefghijkl";
const QByteArray kApiKey = "AIzaTestKey_0123456789-abcdefghijklmnop";
const QString kPassword = QStringLiteral("Hunter2-Very-Secret");
const QString kEmail = QStringLiteral("ann.private@example.com");

struct Record {
    QString category;
    QtMsgType type;
    QString message;
};

// What every category wrote while a test ran; the reader writes from worker threads too.
std::mutex g_mutex;
std::vector<Record> g_records;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard lock(g_mutex);
    g_records.push_back({QString::fromLatin1(context.category ? context.category : ""), type, message});
}

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = qInstallMessageHandler(&collect);
        switchOn(true);
        ASSERT_TRUE(server.start());
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", kAppKey);
        qputenv("DOVRIN_IDENTITY_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_IDENTITY_API_KEY", kApiKey);
        engine.packageInfo->data.version = QStringLiteral("1.0.0");
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());
        clear();
    }
    void TearDown() override
    {
        switchOn(false);
        qInstallMessageHandler(previous_);
        for (const char* name : {"DOVRIN_API_BASE_URL", "DOVRIN_APP_KEY", "DOVRIN_IDENTITY_BASE_URL",
                                 "DOVRIN_IDENTITY_API_KEY"})
            qunsetenv(name);
    }

    // The rule a user sets with QT_LOGGING_RULES="dovrin.*=true"; off is what ships.
    static void switchOn(bool on) { QLoggingCategory::setFilterRules(on ? QStringLiteral("dovrin.*=true") : QString()); }

    static void clear()
    {
        std::lock_guard lock(g_mutex);
        g_records.clear();
    }
    static std::vector<Record> records(const QString& category = QString())
    {
        std::lock_guard lock(g_mutex);
        std::vector<Record> out;
        // Qt's own warnings (a missing runtime folder, say) are no trace of ours.
        for (const Record& r : g_records)
            if (category.isEmpty() ? r.category.startsWith(QLatin1String("dovrin.")) : r.category == category)
                out.push_back(r);
        return out;
    }
    static QString joined(const std::vector<Record>& list)
    {
        QStringList lines;
        for (const Record& r : list)
            lines << r.category + QStringLiteral(": ") + r.message;
        return lines.join(QLatin1Char('\n'));
    }
    // Every record of ours, for a check that a secret appears in none of them.
    static QString everything() { return joined(records()); }

    void answer(const QString& path, HttpTestResponse response)
    {
        server.on(path, [response](const RecordedRequest&) { return response; });
    }

    std::optional<UpdateInfo> check()
    {
        auto out = waitForOutcome(UpdateService::checkForUpdates());
        EXPECT_TRUE(out.ok());
        return out.value.value_or(std::nullopt);
    }

    TestEngine engine;
    HttpTestServer server;

private:
    QtMessageHandler previous_ = nullptr;
};

// --- the switch -------------------------------------------------------------------------

struct Category {
    const char* name;
    const QLoggingCategory& (*category)();
};

void PrintTo(const Category& c, std::ostream* os) { *os << c.name; }

class LoggingCategory : public LoggingTest, public ::testing::WithParamInterface<Category> {};

TEST_P(LoggingCategory, IsQuietUntilTheRuleSwitchesItOn)
{
    const QLoggingCategory& c = GetParam().category();
    EXPECT_STREQ(c.categoryName(), GetParam().name);
    EXPECT_TRUE(c.isInfoEnabled());
    switchOn(false);
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set for this run";
    EXPECT_FALSE(c.isInfoEnabled());
    EXPECT_FALSE(c.isDebugEnabled());
}

INSTANTIATE_TEST_SUITE_P(All, LoggingCategory,
                         ::testing::Values(Category{"dovrin.update", &lcUpdate}, Category{"dovrin.auth", &lcAuth},
                                           Category{"dovrin.library", &lcLibrary},
                                           Category{"dovrin.viewer", &lcViewer},
                                           Category{"dovrin.host", &host::lcHost}),
                         [](const auto& info) { return std::string(info.param.name).substr(7); });

TEST_F(LoggingTest, AFailedVersionCheckLeavesNothingWhileTheRuleIsOff)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set for this run";
    switchOn(false);
    answer(QStringLiteral("/api/version-check"), HttpTestResponse::json(500, R"({"error":"down"})"));
    EXPECT_EQ(check(), std::nullopt);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(records().empty()) << qUtf8Printable(joined(records()));
}

// --- the version check and the self-update ---------------------------------------------

struct CheckFailure {
    const char* name;
    HttpTestResponse response;
    bool refused;           // nothing listens at the address
    const char* expected;   // in a dovrin.update record
};

void PrintTo(const CheckFailure& c, std::ostream* os) { *os << c.name; }

class VersionCheckFailure : public LoggingTest, public ::testing::WithParamInterface<CheckFailure> {};

TEST_P(VersionCheckFailure, NamesItsCauseAndNoKey)
{
    const CheckFailure& c = GetParam();
    if (c.refused)
        qputenv("DOVRIN_API_BASE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(HttpTestServer::closedPort()));
    else
        answer(QStringLiteral("/api/version-check"), c.response);
    EXPECT_EQ(check(), std::nullopt);

    const auto traced = records(QStringLiteral("dovrin.update"));
    ASSERT_FALSE(traced.empty()) << "the failure left no trace";
    EXPECT_TRUE(joined(traced).contains(QLatin1String(c.expected), Qt::CaseInsensitive)) << qUtf8Printable(joined(traced));
    for (const Record& r : traced)
        EXPECT_EQ(r.type, QtInfoMsg) << "below the default threshold, or it would show unasked";
    EXPECT_FALSE(everything().contains(QString::fromLatin1(kAppKey))) << qUtf8Printable(everything());
}

INSTANTIATE_TEST_SUITE_P(
    All, VersionCheckFailure,
    ::testing::Values(CheckFailure{"ServerError", HttpTestResponse::json(500, R"({"error":"down"})"), false, "status 500"},
                      CheckFailure{"NotFound", HttpTestResponse::text(404, "no such page"), false, "status 404"},
                      CheckFailure{"NotJson", HttpTestResponse::json(200, "<html>busy</html>"), false, "parse_error"},
                      CheckFailure{"NoRecord", HttpTestResponse::json(200, R"({"status":"error","data":{}})"), false,
                                   "no version record"},
                      CheckFailure{"Refused", {}, true, "refused"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggingTest, AFailedSelfUpdateNamesTheRegistrationAndTheDownload)
{
    DeviceIdService::resetForTesting();
    answer(QStringLiteral("/api/track-download"), HttpTestResponse::json(503, R"({"error":"busy"})"));
    answer(QStringLiteral("/downloads/Brastel-mac.zip"), HttpTestResponse::text(404, "gone"));
    QStringList errors;
    const UpdateInfo info{QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), false, QString(), {}};
    ASSERT_TRUE(waitForOutcome(InAppUpdaterService::performSeamlessUpdate(
                                   info, nullptr, [] {}, [&errors](const QString& e) { errors << e; }))
                    .ok());
    ASSERT_EQ(errors.size(), 1);

    const QString traced = joined(records(QStringLiteral("dovrin.update")));
    EXPECT_TRUE(traced.contains(QLatin1String("download registration failed: server status 503"))) << qUtf8Printable(traced);
    EXPECT_TRUE(traced.contains(QLatin1String("self-update failed: Download failed with server status 404")))
        << qUtf8Printable(traced);
    EXPECT_FALSE(everything().contains(QString::fromLatin1(kAppKey))) << qUtf8Printable(everything());
}

// --- sign-in ----------------------------------------------------------------------------

struct SignInFailure {
    const char* name;
    HttpTestResponse response;
    const char* expected;  // in a dovrin.auth record
};

void PrintTo(const SignInFailure& c, std::ostream* os) { *os << c.name; }

class SignInFailureTrace : public LoggingTest, public ::testing::WithParamInterface<SignInFailure> {};

// A server (or a proxy before it) may quote what it was sent; the trace keeps the cause
// and drops the secrets.
TEST_P(SignInFailureTrace, HoldsTheCauseButNoSecret)
{
    const SignInFailure& c = GetParam();
    answer(QStringLiteral("/v1/accounts:signInWithPassword"), c.response);
    EXPECT_FALSE(waitForOutcome(AuthService::signInWithEmail(kEmail, kPassword)).ok());
    ASSERT_FALSE(server.requests().empty());  // a dropped connection is tried again

    const QString traced = joined(records(QStringLiteral("dovrin.auth")));
    EXPECT_TRUE(traced.contains(QLatin1String(c.expected))) << qUtf8Printable(traced);
    const QString all = everything();
    EXPECT_FALSE(all.contains(kPassword)) << qUtf8Printable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("ann.private"))) << qUtf8Printable(all);
    EXPECT_FALSE(all.contains(QString::fromLatin1(kApiKey))) << qUtf8Printable(all);
    EXPECT_FALSE(all.contains(QStringLiteral("tok-SECRET"))) << qUtf8Printable(all);
}

const QByteArray kEchoedRequest =
    R"({"error":{"message":"INVALID_PASSWORD for {\"email\":\"ann.private@example.com\",)"
    R"(\"password\":\"Hunter2-Very-Secret\"} at /v1/accounts:signInWithPassword?key=)"
    "AIzaTestKey_0123456789-abcdefghijklmnop" R"( Authorization: Bearer tok-SECRET"}})";

INSTANTIATE_TEST_SUITE_P(
    All, SignInFailureTrace,
    ::testing::Values(SignInFailure{"EchoedRequest", HttpTestResponse::json(400, kEchoedRequest),
                                    "server status 400 INVALID_PASSWORD"},
                      SignInFailure{"ProxyPage",
                                    HttpTestResponse::text(502, "<p>idToken=tok-SECRET for ann.private@example.com</p>",
                                                           "text/html"),
                                    "status 502"},
                      SignInFailure{"NoObject", HttpTestResponse::json(200, R"(["tok-SECRET"])"), "no JSON object"},
                      SignInFailure{"Dropped",
                                    [] {
                                        HttpTestResponse r;
                                        r.dropWithoutAnswer = true;
                                        return r;
                                    }(),
                                    "signInWithPassword failed:"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Redaction {
    const char* name;
    const char* text;
    const char* expected;
};

void PrintTo(const Redaction& c, std::ostream* os) { *os << c.name; }

class RedactedText : public ::testing::TestWithParam<Redaction> {};

TEST_P(RedactedText, KeepsTheCauseAndDropsTheSecret)
{
    EXPECT_EQ(log::redacted(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    All, RedactedText,
    ::testing::Values(
        Redaction{"Query", "Error transferring https://h.example/v1/a:b?key=K1&x=2#f - server replied: Bad Request",
                  "Error transferring https://h.example/v1/a:b?*** - server replied: Bad Request"},
        Redaction{"UserInfo", "GET http://bob:pw@127.0.0.1:8080/p failed", "GET http://127.0.0.1:8080/p failed"},
        Redaction{"Authorization", "Authorization: Bearer abc.def\nnext line", "Authorization: ***\nnext line"},
        Redaction{"KeyHeader", "X-App-Key: k123 sent", "X-App-Key: ***"},
        Redaction{"JsonFields", R"({"email":"ann.lee@example.com","password":"p@ss w0rd","idToken":"t.o.k"})",
                  R"({"email":"***@example.com","password":***,"idToken":***})"},
        Redaction{"FormFields", "password=hunter2&oobCode=123456 refresh_token: r-1",
                  "password=***&oobCode=*** refresh_token: ***"},
        Redaction{"PlainCause", "cannot write /home/ann/Chats/chat_map.json : renaming failed: status 500",
                  "cannot write /home/ann/Chats/chat_map.json : renaming failed: status 500"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedactedAddress, KeepsOriginAndPathOnly)
{
    EXPECT_EQ(log::redacted(QUrl(QStringLiteral("https://u:p@tile.example:444/4/8/5.png?apikey=K#x"))),
              QStringLiteral("https://tile.example:444/4/8/5.png?***"));
    EXPECT_EQ(log::redacted(QUrl(QStringLiteral("https://tile.example/4/8/5.png"))),
              QStringLiteral("https://tile.example/4/8/5.png"));
}

// --- reading a chat, the library, the host ----------------------------------------------

struct ReadFailure {
    const char* name;
    void (*prepare)(const QString& folder);  // null: the folder does not exist
    const char* expected;                    // in a dovrin.viewer record
};

void PrintTo(const ReadFailure& c, std::ostream* os) { *os << c.name; }

class ReaderFailureTrace : public LoggingTest, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(ReaderFailureTrace, NamesTheFolderAndTheError)
{
    const ReadFailure& c = GetParam();
    // File permissions do not bind root.
    if (QString::fromLatin1(c.name) == QLatin1String("Unreadable") && dovrin::testing::ranAsNobody())
        return;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("chat"));
    if (c.prepare) {
        ASSERT_TRUE(QDir().mkpath(folder));
        c.prepare(folder);
    }
    if (QString::fromLatin1(c.name) == QLatin1String("Unreadable")) {
        QFile probe(folder + QStringLiteral("/chat.txt"));
        if (probe.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "permissions do not stop this user from reading";
    }
    const model::LoadResult result = model::_processFilesInBackground(folder);
    ASSERT_FALSE(result.success);

    const QString traced = joined(records(QStringLiteral("dovrin.viewer")));
    EXPECT_TRUE(traced.contains(folder)) << qUtf8Printable(traced);
    EXPECT_TRUE(traced.contains(QLatin1String(c.expected))) << qUtf8Printable(traced);
    EXPECT_TRUE(traced.contains(result.error)) << qUtf8Printable(traced);
}

INSTANTIATE_TEST_SUITE_P(
    All, ReaderFailureTrace,
    ::testing::Values(ReadFailure{"Missing", nullptr, "Folder does not exist"},
                      ReadFailure{"NoLog",
                                  [](const QString& folder) {
                                      QFile f(folder + QStringLiteral("/photo.jpg"));
                                      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                  },
                                  "No .txt file found"},
                      ReadFailure{"Unreadable",
                                  [](const QString& folder) {
                                      QFile f(folder + QStringLiteral("/chat.txt"));
                                      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                      f.write("1/2/24, 10:00 - Ann: hi\n");
                                      f.close();
                                      ASSERT_TRUE(f.setPermissions(QFileDevice::Permissions()));
                                  },
                                  "Cannot open"},
                      ReadFailure{"NotUtf8",
                                  [](const QString& folder) {
                                      QFile f(folder + QStringLiteral("/chat.txt"));
                                      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                      f.write("1/2/24, 10:00 - Ann: caf\xC3\x28\n");
                                  },
                                  "as utf-8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggingTest, AnIndexThatCannotBeWrittenNamesItsPath)
{
    QTemporaryDir root;
    const QString index = root.filePath(QStringLiteral("gone/chat_map.json"));
    EXPECT_FALSE(library::writeWhole(index, "{}"));
    const QString traced = joined(records(QStringLiteral("dovrin.library")));
    EXPECT_TRUE(traced.contains(QStringLiteral("cannot write ") + index)) << qUtf8Printable(traced);
    EXPECT_TRUE(traced.contains(QLatin1String("creating the temporary file failed"))) << qUtf8Printable(traced);
}

TEST_F(LoggingTest, AnAppLibraryThatDoesNotLoadIsTraced)
{
    QTemporaryDir root;
    const QString missing = root.filePath(QStringLiteral("libMissing.so"));
    const QString broken = root.filePath(QStringLiteral("libBroken.so"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library at all");
    }
    platform::EngineContext context;
    for (const QString& path : {missing, broken}) {
        clear();
        const host::AppLoadResult loaded = host::loadAndStartApp(path, &context);
        ASSERT_FALSE(loaded.ok);
        const QString traced = joined(records(QStringLiteral("dovrin.host")));
        EXPECT_TRUE(traced.contains(loaded.error)) << qUtf8Printable(traced);
        EXPECT_TRUE(traced.contains(path)) << qUtf8Printable(traced);
    }
}

} // namespace
