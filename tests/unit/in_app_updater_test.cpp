// The self-update against a real package server on 127.0.0.1: registration, the streamed
// download, unpacking with the real ZIP extractor, the signature check and, end to end,
// the relaunch script replacing a bundle in a temporary application folder.

#include "services/in_app_updater_service.h"

#include "host/plugins/native_plugins.h"
#include "services/auth_service.h"
#include "services/bundle_signature.h"
#include "services/device_id_service.h"
#include "services/update_installer.h"
#include "support/coro_wait.h"
#include "support/escaped_text.h"
#include "support/as_nobody.h"
#include "support/fake_plugins.h"
#include "support/http_test_server.h"
#include "support/update_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace dovrin;
using namespace dovrin::testing;
using namespace std::chrono_literals;

namespace {

// Reaches the updater through the environment; the registration test checks it comes back as the
// X-App-Key header.
const QByteArray kAppKey = "app-key-0123456789abcdefghijkl";
// The package path requested when registration yields no usable package_url; most tests serve
// their package only here.
const QString kFallbackPath = QStringLiteral("/downloads/Brastel-mac.zip");
// Progress texts the update reports, in this order; the tests pair them with fractions 0.05, 0.12,
// 0.82, 0.96 and 1.0.
const QString kRegistering = QStringLiteral("Registering update session…");
const QString kConnecting = QStringLiteral("Connecting to update server…");
const QString kExtracting = QStringLiteral("Extracting and verifying application bundle…");
const QString kPreparing = QStringLiteral("Preparing seamless relaunch…");
const QString kReady = QStringLiteral("Update ready to relaunch!");

// Gives an empty array when the file cannot be opened, so a missing file compares equal to empty
// bytes.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Serves bytes as a ZIP, with whatever status and framing HttpTestResponse starts with.
HttpTestResponse packageResponse(const QByteArray& bytes)
{
    HttpTestResponse r;
    r.body = bytes;
    r.withHeader("Content-Type", "application/zip");
    return r;
}

// The real installer, and what it was handed: the package as downloaded and the work
// folder it lay in, read before a failed attempt takes them away.
class RecordingInstaller final : public UpdateInstaller {
public:
    explicit RecordingInstaller(std::shared_ptr<UpdateInstaller> real) : real_(std::move(real)) {}

    // Copies the package bytes and its folder before delegating, because a failed attempt deletes
    // both afterwards; afterExtract runs only once the real extraction has returned.
    QCoro::Task<> extract(QString archivePath, QString destination) override
    {
        archives.append(readBytes(archivePath));
        workFolders.append(QFileInfo(archivePath).absolutePath());
        co_await real_->extract(archivePath, destination);
        if (afterExtract)
            afterExtract(destination);
    }
    // verify and relaunchScript pass straight through to the real installer.
    QCoro::Task<> verify(QString newBundlePath, QString currentBundlePath) override
    {
        co_await real_->verify(newBundlePath, currentBundlePath);
    }
    QString relaunchScript() const override { return real_->relaunchScript(); }

    // One entry per extract call; empty means the attempt never got as far as unpacking.
    QList<QByteArray> archives;
    QStringList workFolders;
    // Lets a test change the unpacked tree after extraction and before verification.
    std::function<void(const QString& destination)> afterExtract;

private:
    std::shared_ptr<UpdateInstaller> real_;
};

struct Progress {
    double fraction;
    QString text;
};

// Everything the callbacks reported during one attempt; update() checks that it ended exactly
// once.
struct Attempt {
    std::vector<Progress> progress;
    int completions = 0;
    QStringList errors;
};

// Points the updater at the local server through the environment, installs the recording installer
// and the process hooks, and undoes all of it in TearDown, because these settings are process-wide
// and would otherwise leak into the next test.
class SelfUpdateTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The environment has to be set before any service call reads the base URL or the key.
        ASSERT_TRUE(server.start());
        qputenv("DOVRIN_API_BASE_URL", server.baseUrl().toUtf8());
        qputenv("DOVRIN_APP_KEY", kAppKey);
        engine.registry.registerPlugin<platform::ZipExtractor>(host::plugins::createZipExtractor());
        // Clearing the device identifier and any saved session gives every test a fresh identity
        // and nobody signed in.
        DeviceIdService::resetForTesting();
        ASSERT_TRUE(waitForOutcome(AuthService::signOut()).ok());

        // Stands for the running application until the test lets it end.
        application.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        // hooks() captures the process id, so the process must be running before the hooks are
        // built.
        ASSERT_TRUE(application.waitForStarted());
        useAppFolder(QStringLiteral("Applications"));
        // Verification uses the public key of the test signing seed, so packages signed with
        // otherSigningSeed are refused.
        tools = std::make_shared<RecordingInstaller>(
            std::make_shared<PortableUpdateInstaller>(publicKeyOf(testSigningSeed())));
        InAppUpdaterService::setInstaller(tools);
        InAppUpdaterService::setProcessHooksForTesting(hooks());
    }
    // Restores the defaults SetUp replaced: the sleeping process ends, the hooks and installer are
    // reset, the session and device id are cleared and the environment is removed.
    void TearDown() override
    {
        application.kill();
        application.waitForFinished();
        InAppUpdaterService::resetProcessHooks();
        InAppUpdaterService::setInstaller(nullptr);
        waitForOutcome(AuthService::signOut());
        DeviceIdService::resetForTesting();
        qunsetenv("DOVRIN_API_BASE_URL");
        qunsetenv("DOVRIN_APP_KEY");
    }

    // The updater asks these for the installed bundle path, the process id to wait for, and how to
    // exit; exit records the code and kills the sleeping process so a waiting relaunch script sees
    // it end.
    InAppUpdaterService::ProcessHooks hooks()
    {
        InAppUpdaterService::ProcessHooks h;
        // Captures this, so the path follows later useAppFolder calls.
        h.currentBundlePath = [this] { return installed; };
        // The process id is copied once, when the hooks are built.
        h.processId = [pid = application.processId()] { return pid; };
        h.exit = [this](int code) {
            exitCodes.push_back(code);
            application.kill();  // the application's process ends
        };
        return h;
    }

    // Only sets the folder and the bundle path inside it; nothing is created on disk.
    void useAppFolder(const QString& name)
    {
        appFolder = engine.root.filePath(name);
        installed = appFolder + QStringLiteral("/Dovrin.app");
    }

    // Runs one whole update from 1.0.0 to 2.0.0 and waits for it, gathering progress, completions
    // and errors in the order they were reported.
    Attempt update()
    {
        Attempt run;
        const UpdateInfo info{QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), false,
                              QStringLiteral("A new version is available!"), {}};
        const auto out = waitForOutcome(InAppUpdaterService::performSeamlessUpdate(
            info, [&run](double f, const QString& text) { run.progress.push_back({f, text}); },
            [&run] { ++run.completions; }, [&run](const QString& error) { run.errors.append(error); }));
        // ok() means the task ended without an exception.
        EXPECT_TRUE(out.ok()) << "the update never throws";
        EXPECT_EQ(run.completions + run.errors.size(), 1) << "exactly one ending";
        return run;
    }

    // The registration endpoint hands back a copy of the same response on every request.
    void registrationAnswers(HttpTestResponse response)
    {
        server.on(QStringLiteral("/api/track-download"), [response](const RecordedRequest&) { return response; });
    }
    void packageAt(const QString& path, HttpTestResponse response)
    {
        server.on(path, [response](const RecordedRequest&) { return response; });
    }

    // Work folders of the attempts so far.
    QStringList workFolders() const
    {
        // Only folders matching dovrin_update_* in the engine's temporary directory count as work
        // folders.
        QDir tmp(engine.paths->temporaryDirectory());
        QStringList out;
        for (const QString& name : tmp.entryList({QStringLiteral("dovrin_update_*")}, QDir::Dirs))
            out.append(tmp.absoluteFilePath(name));
        return out;
    }

    // Searches newest first, so it returns the most recent GET, the package download; nullptr when
    // no GET reached the server.
    const RecordedRequest* lastGet() const
    {
        for (auto it = server.requests().rbegin(); it != server.requests().rend(); ++it) {
            if (it->method == "GET")
                return &*it;
        }
        return nullptr;
    }

    // A package holding bundleName (bin/Dovrin reports version 2.0.0) and, when seed is
    // given, its signature. before adds entries ahead of the bundle; tamper changes the
    // bundle after it was signed.
    QByteArray package(const QString& bundleName, const QByteArray& seed,
                       const std::function<void(ZipBuilder&)>& before = {},
                       const std::function<void(const QString&)>& tamper = {})
    {
        // Each call builds in a fresh stageN folder, so the first package a test builds lands in
        // stage1.
        const QString stage = engine.root.filePath(QStringLiteral("stage%1").arg(++stages));
        const QString bundle = stage + QLatin1Char('/') + bundleName;
        EXPECT_TRUE(writeTestBundle(bundle, "2.0.0"));
        if (!seed.isEmpty()) {
            // An empty string from sign means it succeeded.
            EXPECT_EQ(BundleSignature::sign(bundle, seed), QString());
        }
        // Runs after signing, so the bundle no longer matches its signature.
        if (tamper)
            tamper(bundle);
        ZipBuilder zip;
        if (before)
            before(zip);
        addFolder(zip, bundle, bundleName);
        // The signature goes into the archive as "<bundleName>.sig", beside the bundle.
        if (!seed.isEmpty())
            addFile(zip, BundleSignature::signatureFileFor(bundle), bundleName + QStringLiteral(".sig"));
        const QString path = stage + QStringLiteral("/package.zip");
        EXPECT_TRUE(zip.write(path)) << ZipBuilder::lastError().toStdString();
        return readBytes(path);
    }

    // Provides the test root folder, the preferences, the temporary directory and the plugin
    // registry the fixture uses.
    TestEngine engine;
    HttpTestServer server;
    std::shared_ptr<RecordingInstaller> tools;
    QProcess application;
    QString appFolder, installed;
    std::vector<int> exitCodes;
    // Counts package() calls to name the stage folders.
    int stages = 0;
};

} // namespace

// --- registration ---------------------------------------------------------------------

namespace {

// A session to save (none when user is empty), the guest-mode flag, and the JSON the POST body
// must end with.
struct UserCase {
    const char* name;
    std::optional<AuthUser> user;
    bool guest;
    const char* expectedFields;  // user_type .. user_display_name as compact JSON
};

void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }

class Registration : public SelfUpdateTest, public ::testing::WithParamInterface<UserCase> {};

} // namespace

TEST_P(Registration, PostsTheAccountAndDeviceThenDownloadsTheNamedPackage)
{
    // A session is saved only for the signed-in cases.
    if (GetParam().user) {
        ASSERT_TRUE(waitForOutcome(AuthService::_saveUserSession(*GetParam().user)).ok());
    }
    engine.preferences->values[QStringLiteral("dovrin_guest_mode_enabled")] = GetParam().guest;
    // The package_url is absolute on this server, but nothing serves that path, so the download
    // gets a 404 and the attempt ends right after registering and connecting.
    registrationAnswers(HttpTestResponse::json(
        200, R"({"ok":true,"package_url":")" + server.url(QStringLiteral("/cdn/pkg-2.0.0.zip")).toEncoded() + "\"}"));

    const Attempt run = update();

    ASSERT_EQ(server.requests().size(), 2u);
    const RecordedRequest& post = server.requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/api/track-download");
    EXPECT_EQ(post.rawQuery, "");
    EXPECT_EQ(post.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(post.header("X-App-Key"), kAppKey);
    const QList<QByteArray> names = post.headerNames();
    // Case-insensitive index of a header name among those recorded, or -1 when absent.
    const auto position = [&names](const char* name) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return qsizetype(-1);
    };
    EXPECT_LT(position("Content-Type"), position("X-App-Key"));

    // The updater creates and stores the device identifier during the run; the expected body is
    // built from the stored value.
    const QString deviceId = engine.preferences->values.value(QStringLiteral("dovrin_persistent_device_id")).toString();
    ASSERT_FALSE(deviceId.isEmpty());
    // The body's keys come in a fixed order: platform, device_id, the two versions, then the user
    // fields.
    EXPECT_EQ(post.body, R"({"platform":"macos","device_id":")" + deviceId.toUtf8()
                             + R"(","target_version":"2.0.0","current_version":"1.0.0",)" + GetParam().expectedFields
                             + "}");

    const RecordedRequest& get = server.requests()[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/cdn/pkg-2.0.0.zip");
    EXPECT_FALSE(get.hasHeader("X-App-Key")) << "the package request carries no key";
    EXPECT_EQ(run.errors, QStringList{QStringLiteral("Download failed with server status 404")});
    // Only two reports, since the 404 arrives before any download progress.
    ASSERT_EQ(run.progress.size(), 2u);
    EXPECT_EQ(run.progress[0].fraction, 0.05);
    EXPECT_EQ(run.progress[0].text, kRegistering);
    EXPECT_EQ(run.progress[1].fraction, 0.12);
    EXPECT_EQ(run.progress[1].text, kConnecting);
}

// Guest mode makes user_type "free" even with a session, but the session's id is kept; without a
// session guest mode sends "guest" and otherwise "anonymous".
INSTANTIATE_TEST_SUITE_P(
    Accounts, Registration,
    ::testing::Values(
        UserCase{"nobody", std::nullopt, false,
                 R"("user_type":"free","user_id":"anonymous","user_email":null,"user_display_name":null)"},
        UserCase{"guest", std::nullopt, true,
                 R"("user_type":"free","user_id":"guest","user_email":null,"user_display_name":null)"},
        UserCase{"signedIn",
                 AuthUser{QStringLiteral("u-1"), QStringLiteral("ann@example.org"), QStringLiteral("Ann \"A\" Ö"),
                          QStringLiteral("token")},
                 false,
                 R"("user_type":"authenticated","user_id":"u-1","user_email":"ann@example.org","user_display_name":"Ann \"A\" Ö")"},
        UserCase{"signedInWithoutNames", AuthUser{QStringLiteral("u-2"), std::nullopt, std::nullopt, std::nullopt},
                 false, R"("user_type":"authenticated","user_id":"u-2","user_email":null,"user_display_name":null)"},
        UserCase{"signedInAndGuest", AuthUser{QStringLiteral("u-3"), std::nullopt, std::nullopt, std::nullopt}, true,
                 R"("user_type":"free","user_id":"u-3","user_email":null,"user_display_name":null)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelfUpdateTest, DeviceIdentifierFailureIsNotTakenForAFailedRegistration)
{
    engine.preferences->failWrites = true;  // no host answers, and no fallback can be kept
    const Attempt run = update();
    EXPECT_EQ(run.errors, QStringList{QStringLiteral("Could not store the device identifier in the preferences")});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(workFolders().isEmpty());
}

// A package_url starting with a slash is resolved against the API base, so the GET reaches this
// same server.
TEST_F(SelfUpdateTest, RelativePackageAddressIsTakenOnTheApiServer)
{
    registrationAnswers(HttpTestResponse::json(200, R"({"package_url":"/cdn/relative.zip"})"));
    update();
    ASSERT_NE(lastGet(), nullptr);
    EXPECT_EQ(lastGet()->path, "/cdn/relative.zip");
}

namespace {

struct RegistrationFailure {
    const char* name;
    HttpTestResponse answer;
};

void PrintTo(const RegistrationFailure& c, std::ostream* os) { *os << c.name; }

class FailedRegistration : public SelfUpdateTest, public ::testing::WithParamInterface<RegistrationFailure> {};

// A valid answer that arrives 1500 ms late; its package_url points at port 1, so using it would
// leave no GET on this server and lastGet() would be nullptr.
HttpTestResponse slow()
{
    HttpTestResponse r = HttpTestResponse::json(200, R"({"package_url":"http://127.0.0.1:1/never.zip"})");
    r.delayMs = 1500;
    return r;
}

// A registration that names a package, delivered badly.
HttpTestResponse cutShort(const std::function<void(HttpTestResponse&)>& shape)
{
    // Any handling that used this late or broken answer would go to port 1 and never reach the
    // fallback path on this server.
    HttpTestResponse r = HttpTestResponse::json(200, R"({"package_url":"http://127.0.0.1:1/named.zip"})");
    shape(r);
    return r;
}

// The connection closes without any answer.
HttpTestResponse dropped()
{
    HttpTestResponse r;
    r.dropWithoutAnswer = true;
    return r;
}

} // namespace

// With a 200 ms limit, finishing within 1200 ms shows the updater did not wait for a slow or
// broken registration before falling back.
TEST_P(FailedRegistration, FallsBackToTheDefaultPackage)
{
    auto h = hooks();
    h.registrationTimeout = 200ms;  // stands for the four seconds
    InAppUpdaterService::setProcessHooksForTesting(h);
    registrationAnswers(GetParam().answer);

    QElapsedTimer clock;
    clock.start();
    const Attempt run = update();

    EXPECT_LT(clock.elapsed(), 1200) << "a registration past its limit is not waited for";
    ASSERT_NE(lastGet(), nullptr);
    EXPECT_EQ(lastGet()->path, kFallbackPath.toUtf8());
    EXPECT_EQ(run.errors, QStringList{QStringLiteral("Download failed with server status 404")});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FailedRegistration,
    ::testing::Values(
        RegistrationFailure{"serverError", HttpTestResponse::json(500, R"({"package_url":"/cdn/x.zip"})")},
        RegistrationFailure{"notJson", HttpTestResponse::text(200, "<html>package_url</html>", "text/html")},
        RegistrationFailure{"noPackageUrl", HttpTestResponse::json(200, R"({"ok":true})")},
        RegistrationFailure{"nullPackageUrl", HttpTestResponse::json(200, R"({"package_url":null})")},
        RegistrationFailure{"packageUrlNotText", HttpTestResponse::json(200, R"({"package_url":42})")},
        RegistrationFailure{"slowerThanTheLimit", slow()},
        RegistrationFailure{"connectionDropped", dropped()},
        RegistrationFailure{"stallsAfterHeaders", cutShort([](HttpTestResponse& r) { r.stallAfterBodyBytes = 0; })},
        RegistrationFailure{"stallsMidBody", cutShort([](HttpTestResponse& r) { r.stallAfterBodyBytes = 20; })},
        RegistrationFailure{"tricklesPastTheLimit", cutShort([](HttpTestResponse& r) {
                                // About 46 bytes of JSON in 2-byte pieces 50 ms apart takes over a
                                // second, well past the 200 ms limit.
                                r.pieceSize = 2;
                                r.pieceDelayMs = 50;
                            })},
        RegistrationFailure{"closesMidBody", cutShort([](HttpTestResponse& r) { r.closeAfterBodyBytes = 20; })}),
    [](const auto& info) { return std::string(info.param.name); });

// --- download --------------------------------------------------------------------------

namespace {

// total is the size shown after the slash in the progress text; lastText and lastFraction are the
// final download report.
struct DownloadCase {
    const char* name;
    qsizetype size;
    HttpTestResponse::Framing framing;
    const char* total;  // T as shown
    const char* lastText;
    double lastFraction;
};

// Case names, not bytes, in the test listings.
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class Download : public SelfUpdateTest, public ::testing::WithParamInterface<DownloadCase> {};

} // namespace

TEST_P(Download, StreamsToDiskReportingEveryChunk)
{
    const DownloadCase& c = GetParam();
    // Random bytes download whole but fail to unpack, which ends the attempt with "Extraction
    // failed".
    const QByteArray body = ZipBuilder::randomBytes(c.size, 5);  // not a ZIP: the update stops after it
    HttpTestResponse response = packageResponse(body);
    response.framing = c.framing;
    // Quarter-size pieces 15 ms apart give at least four download reports, hence at least
    // registering, connecting, four and extracting.
    response.pieceSize = int(c.size / 4);
    response.pieceDelayMs = 15;
    packageAt(kFallbackPath, response);

    const Attempt run = update();

    ASSERT_GE(run.progress.size(), 2u + 4u + 1u);
    EXPECT_EQ(run.progress.front().text, kRegistering);
    EXPECT_EQ(run.progress[1].text, kConnecting);
    EXPECT_EQ(run.progress.back().fraction, 0.82);
    EXPECT_EQ(run.progress.back().text, kExtracting);
    const QRegularExpression form(QStringLiteral("^Downloading update: \\d+\\.\\d MB / ") + QRegularExpression::escape(QString::fromLatin1(c.total))
                                  + QStringLiteral(" MB \\(\\d+%\\)$"));
    // Download fractions start from connecting's 0.12 and never go back.
    double previous = 0.12;
    for (size_t i = 2; i + 1 < run.progress.size(); ++i) {
        EXPECT_TRUE(form.match(run.progress[i].text).hasMatch()) << run.progress[i].text.toStdString();
        EXPECT_GE(run.progress[i].fraction, previous);
        previous = run.progress[i].fraction;
    }
    // The report before extracting is the last download report.
    const Progress& last = run.progress[run.progress.size() - 2];
    EXPECT_EQ(last.text, QString::fromUtf8(c.lastText));
    EXPECT_NEAR(last.fraction, c.lastFraction, 1e-9);

    ASSERT_EQ(tools->archives.size(), 1);
    EXPECT_EQ(tools->archives[0], body);
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_TRUE(run.errors[0].startsWith(QStringLiteral("Extraction failed: "))) << run.errors[0].toStdString();
    EXPECT_EQ(workFolders(), QStringList()) << "the failed attempt takes its package away";
}

// A declared 3,000,000 bytes shows as 2.9 MB and ends at 0.77; with no length the total is taken
// as 24,000,000 bytes (22.9 MB), so 1,048,576 bytes show 4% at about 0.148, and 24,500,000 bytes
// show 23.4 MB capped at 100% and 0.77.
INSTANTIATE_TEST_SUITE_P(
    Lengths, Download,
    ::testing::Values(DownloadCase{"declaredLength", 3'000'000, HttpTestResponse::Framing::ContentLength, "2.9",
                                   "Downloading update: 2.9 MB / 2.9 MB (100%)", 0.77},
                      DownloadCase{"noLength", 1'048'576, HttpTestResponse::Framing::CloseDelimited, "22.9",
                                   "Downloading update: 1.0 MB / 22.9 MB (4%)", 0.12 + 0.65 * 1048576.0 / 24000000.0},
                      DownloadCase{"noLengthPastTheAssumedTotal", 24'500'000, HttpTestResponse::Framing::Chunked,
                                   "22.9", "Downloading update: 23.4 MB / 22.9 MB (100%)", 0.77}),
    [](const auto& info) { return std::string(info.param.name); });

// The server closes after 500,000 of 2,000,000 bytes: the error carries the connection's own text
// rather than a status message, progress stays under 0.77, nothing is unpacked and the work folder
// is removed.
TEST_F(SelfUpdateTest, BrokenStreamFailsWithTheConnectionsTextAndKeepsNoPartialPackage)
{
    HttpTestResponse response = packageResponse(ZipBuilder::randomBytes(2'000'000, 9));
    response.pieceSize = 250'000;
    response.pieceDelayMs = 10;
    response.closeAfterBodyBytes = 500'000;
    packageAt(kFallbackPath, response);

    const Attempt run = update();

    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_FALSE(run.errors[0].isEmpty());
    EXPECT_FALSE(run.errors[0].startsWith(QStringLiteral("Download failed"))) << run.errors[0].toStdString();
    EXPECT_LT(run.progress.back().fraction, 0.77);
    EXPECT_TRUE(tools->archives.isEmpty());
    EXPECT_EQ(workFolders(), QStringList());
}

namespace {

struct StalledCase {
    const char* name;
    qint64 sentBeforeStall;
    HttpTestResponse::Framing framing;
};

void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }

class StalledDownload : public SelfUpdateTest, public ::testing::WithParamInterface<StalledCase> {};

} // namespace

TEST_P(StalledDownload, WaitsWithoutEndingUntilTheServerGivesUpThenFailsWithTheConnectionsText)
{
    HttpTestResponse response = packageResponse(ZipBuilder::randomBytes(400'000, 4));
    response.framing = GetParam().framing;
    response.stallAfterBodyBytes = GetParam().sentBeforeStall;
    packageAt(kFallbackPath, response);

    Attempt run;
    const UpdateInfo info{QStringLiteral("1.0.0"), QStringLiteral("2.0.0"), false, QString(), {}};
    // Started without waiting, so the test can look while the download is held.
    auto attempt = InAppUpdaterService::performSeamlessUpdate(
        info, [&run](double f, const QString& text) { run.progress.push_back({f, text}); },
        [&run] { ++run.completions; }, [&run](const QString& error) { run.errors.append(error); });
    ASSERT_TRUE(server.waitForStalled(1));
    // The download has no time limit of its own: a stalled one is still running.
    QCoreApplication::processEvents();
    // While stalled the attempt has not ended and its work folder exists.
    EXPECT_EQ(run.completions + run.errors.size(), 0);
    ASSERT_EQ(workFolders().size(), 1);

    // Closing the held connection is what lets the attempt fail.
    server.closeStalled();
    ASSERT_TRUE(waitForOutcome(std::move(attempt)).ok());
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_FALSE(run.errors[0].isEmpty());
    // The failure comes from the broken download, not from unpacking.
    EXPECT_FALSE(run.errors[0].startsWith(QStringLiteral("Extraction failed"))) << run.errors[0].toStdString();
    EXPECT_TRUE(tools->archives.isEmpty()) << "a cut package is never unpacked";
    EXPECT_EQ(workFolders(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Points, StalledDownload,
    ::testing::Values(StalledCase{"afterHeaders", 0, HttpTestResponse::Framing::ContentLength},
                      StalledCase{"midBody", 150'000, HttpTestResponse::Framing::ContentLength},
                      StalledCase{"midChunkedBody", 150'000, HttpTestResponse::Framing::Chunked}),
    [](const auto& info) { return std::string(info.param.name); });

// 6000 bytes in 500-byte pieces 20 ms apart: twelve pieces over about a quarter second, all of
// which must reach the extractor.
TEST_F(SelfUpdateTest, TricklingPackageIsWaitedForToTheEnd)
{
    const QByteArray body = ZipBuilder::randomBytes(6'000, 8);
    HttpTestResponse response = packageResponse(body);
    response.pieceSize = 500;
    response.pieceDelayMs = 20;
    packageAt(kFallbackPath, response);

    const Attempt run = update();

    ASSERT_EQ(tools->archives.size(), 1);
    EXPECT_EQ(tools->archives[0], body);
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_TRUE(run.errors[0].startsWith(QStringLiteral("Extraction failed: "))) << run.errors[0].toStdString();
}

TEST_F(SelfUpdateTest, RefusedConnectionFailsWithItsText)
{
    // Points the package at a port with no listener; the error has to carry the refusal text.
    registrationAnswers(HttpTestResponse::json(
        200, "{\"package_url\":\"http://127.0.0.1:" + QByteArray::number(HttpTestServer::closedPort()) + "/p.zip\"}"));
    const Attempt run = update();
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_TRUE(run.errors[0].contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << run.errors[0].toStdString();
}

namespace {
class DownloadStatus : public SelfUpdateTest, public ::testing::WithParamInterface<int> {};
} // namespace

// A non-200 status gives an error naming the code, no download progress past connecting, nothing
// unpacked and no folder left, whatever body comes with it.
TEST_P(DownloadStatus, OtherThan200FailsWithTheCodeAndWritesNothing)
{
    packageAt(kFallbackPath, HttpTestResponse::text(GetParam(), "<html>not here</html>", "text/html"));
    const Attempt run = update();
    EXPECT_EQ(run.errors, QStringList{QStringLiteral("Download failed with server status %1").arg(GetParam())});
    EXPECT_EQ(run.progress.back().text, kConnecting);
    EXPECT_TRUE(tools->archives.isEmpty());
    EXPECT_EQ(workFolders(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Codes, DownloadStatus, ::testing::Values(404, 503, 401));

TEST_F(SelfUpdateTest, EveryAttemptGetsAFolderOfItsOwnAndAFailedOneLeavesNothing)
{
    // Not a ZIP: each attempt downloads it, fails to unpack it and ends.
    packageAt(kFallbackPath, packageResponse(ZipBuilder::randomBytes(300'000, 3)));
    for (int i = 0; i < 3; ++i) {
        const Attempt run = update();
        ASSERT_EQ(run.errors.size(), 1);
        EXPECT_EQ(workFolders(), QStringList()) << "attempt " << i;
    }
    ASSERT_EQ(tools->workFolders.size(), 3);
    // The three recorded work folders all differ, even though each was removed when its attempt
    // failed.
    EXPECT_EQ(QSet<QString>(tools->workFolders.begin(), tools->workFolders.end()).size(), 3);
}

TEST_F(SelfUpdateTest, FailedAttemptRemovesAnUnpackedBundleWithReadOnlyFolders)
{
    // Permissions do not hold for root.
    if (dovrin::testing::ranAsNobody())
        return;
    // verify is given the installed bundle's path, so one is written first.
    ASSERT_TRUE(writeTestBundle(installed, "1.0.0"));
    // As the platform's unpacking tool keeps the modes a bundle was packed with.
    tools->afterExtract = [](const QString& destination) {
        const QString locked = destination + QStringLiteral("/Dovrin.app/locked");
        QDir().mkpath(locked);
        QFile f(locked + QStringLiteral("/inside"));
        if (f.open(QIODevice::WriteOnly))
            f.write("kept from deletion");
        f.close();
        // Owner read and execute only: nothing inside can be deleted until write permission comes
        // back, yet the whole work folder still has to go.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    packageAt(kFallbackPath, packageResponse(package(QStringLiteral("Dovrin.app"), otherSigningSeed())));

    const Attempt run = update();

    EXPECT_EQ(run.errors, QStringList{QStringLiteral("The update is signed by another developer than this application")});
    ASSERT_EQ(tools->workFolders.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(tools->workFolders[0]));
}

// --- end to end ------------------------------------------------------------------------

namespace {

struct InstallCase {
    const char* name;
    const char* appFolder;
    const char* bundleName;
    bool lookalikesFirst;  // a file named "X.app" and a plain folder ahead of the bundle
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class Install : public SelfUpdateTest, public ::testing::WithParamInterface<InstallCase> {};

} // namespace

TEST_P(Install, VerifiedBundleReplacesTheInstalledOneAfterTheProcessEnds)
{
    const InstallCase& c = GetParam();
    useAppFolder(QString::fromUtf8(c.appFolder));
    ASSERT_TRUE(writeTestBundle(installed, "1.0.0"));
    // Manifests taken before and after tell which bundle ends up in place.
    const QByteArray oldManifest = BundleSignature::manifest(installed);
    const QString bundleName = QString::fromUtf8(c.bundleName);
    packageAt(kFallbackPath, packageResponse(package(bundleName, testSigningSeed(), [&](ZipBuilder& zip) {
                  if (c.lookalikesFirst)
                      zip.file(QStringLiteral("X.app"), "not a bundle").folder(QStringLiteral("Other"));
              })));
    // The package above was the first one this test built, so it sits in stage1; the installed
    // bundle must match its manifest afterwards.
    const QByteArray newManifest =
        BundleSignature::manifest(engine.root.filePath(QStringLiteral("stage1/")) + bundleName);

    const Attempt run = update();

    ASSERT_EQ(run.errors, QStringList());
    EXPECT_EQ(run.completions, 1);
    ASSERT_GE(run.progress.size(), 2u);
    // A finished update reports preparing at 0.96 and then ready at 1.0.
    EXPECT_EQ(run.progress[run.progress.size() - 2].fraction, 0.96);
    EXPECT_EQ(run.progress[run.progress.size() - 2].text, kPreparing);
    EXPECT_EQ(run.progress.back().fraction, 1.0);
    EXPECT_EQ(run.progress.back().text, kReady);
    // A successful attempt keeps its work folder, holding the relaunch script.
    ASSERT_EQ(workFolders().size(), 1);
    const QString work = workFolders()[0];
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/relaunch.sh")));

    // The script waits for the application: nothing is replaced while it runs.
    QTest::qWait(300);
    // Written into the application folder by the launched bundle; its content names the version
    // and the executable that ran.
    const QString marker = appFolder + QLatin1Char('/') + QString::fromLatin1(kLaunchMarker);
    EXPECT_EQ(BundleSignature::manifest(installed), oldManifest);
    EXPECT_FALSE(QFile::exists(marker));

    // relaunchNow exits through the hook with code 0, which ends the sleeping process the script
    // waits on.
    InAppUpdaterService::relaunchNow();
    EXPECT_EQ(exitCodes, std::vector<int>{0});

    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 5000));
    EXPECT_EQ(readBytes(marker), "2.0.0 " + QFile::encodeName(installed) + "/bin/Dovrin\n");
    EXPECT_EQ(BundleSignature::manifest(installed), newManifest);
    // Once installed, the script removes the work folder.
    EXPECT_TRUE(waitUntil([&] { return !QDir(work).exists(); }, 5000));
    // The application folder ends with just the bundle and the marker, with nothing left beside
    // them.
    EXPECT_EQ(QDir(appFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Dovrin.app"), QString::fromLatin1(kLaunchMarker)}));
}

// Blanks, quotes and dollar signs in both the folder and the bundle name exercise the script's
// quoting; lookalikes check that the first folder ending in .app is the one taken.
INSTANTIATE_TEST_SUITE_P(
    Packages, Install,
    ::testing::Values(InstallCase{"plain", "Applications", "Dovrin.app", false},
                      InstallCase{"pathsWithBlanksQuotesAndDollars", "My Apps \"quoted\" $HOME 'x'",
                                  "Dovrin $PATH \"new\" 'one'.app", false},
                      InstallCase{"firstFolderEndingInAppIsTheBundle", "Applications", "Y.app", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelfUpdateTest, NextStartRemovesWhatEarlierRunsLeftButNotAnUpdateALivingInstanceHolds)
{
    ASSERT_TRUE(writeTestBundle(installed, "1.0.0"));
    const QByteArray oldManifest = BundleSignature::manifest(installed);
    // An update this process has staged: its script waits for the application to end.
    packageAt(kFallbackPath, packageResponse(package(QStringLiteral("Dovrin.app"), testSigningSeed())));
    // The completed update leaves a staged folder whose script waits for the still-running
    // process.
    ASSERT_EQ(update().completions, 1);
    ASSERT_EQ(workFolders().size(), 1);
    const QString staged = workFolders()[0];
    const QByteArray stagedPackage = readBytes(staged + QStringLiteral("/update.zip"));

    // What killed runs left: copies beside the bundle (one of them part made, with a folder
    // without write permission), a staged package, and the empty folder of a quit during a
    // stalled download.
    ASSERT_TRUE(writeTestBundle(installed + QStringLiteral(".previous"), "0.9.0"));
    ASSERT_TRUE(QDir().mkpath(installed + QStringLiteral(".updating/lib/locked")));
    QFile::setPermissions(installed + QStringLiteral(".updating/lib"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString temporary = engine.paths->temporaryDirectory();
    // Named like the updater's own work folders, so tidying treats it as left over.
    const QString killed = temporary + QStringLiteral("/dovrin_update_1700000000000");
    ASSERT_TRUE(writeTestBundle(killed + QStringLiteral("/extracted/Dovrin.app"), "2.0.0"));
    QFile zip(killed + QStringLiteral("/update.zip"));
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.close();
    ASSERT_TRUE(QDir().mkpath(temporary + QStringLiteral("/dovrin_update_1700000000001")));
    // Not the update's.
    ASSERT_TRUE(QDir().mkpath(temporary + QStringLiteral("/dovrin_update_notes")));
    ASSERT_TRUE(QDir().mkpath(appFolder + QStringLiteral("/Dovrin.app.notes")));

    // Blocks until tidying has finished.
    InAppUpdaterService::tidyEarlierAttempts().waitForFinished();

    // The .previous copy and the half-made .updating one, read-only folder included, are gone; the
    // unrelated .notes folder stays.
    EXPECT_EQ(QDir(appFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Dovrin.app"), QStringLiteral("Dovrin.app.notes")}));
    EXPECT_EQ(BundleSignature::manifest(installed), oldManifest);
    // Leftover work folders are removed, but the staged folder of the living process and the
    // unrelated notes folder stay.
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QFileInfo(staged).fileName(), QStringLiteral("dovrin_update_notes")}));
    EXPECT_EQ(readBytes(staged + QStringLiteral("/update.zip")), stagedPackage);

    // The held update still installs once the application ends.
    InAppUpdaterService::relaunchNow();
    const QString marker = appFolder + QLatin1Char('/') + QString::fromLatin1(kLaunchMarker);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 5000));
    EXPECT_EQ(readBytes(marker), "2.0.0 " + QFile::encodeName(installed) + "/bin/Dovrin\n");
}

namespace {

struct RefusalCase {
    const char* name;
    std::function<QByteArray(SelfUpdateTest&)> package;
    QString error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public SelfUpdateTest, public ::testing::WithParamInterface<RefusalCase> {};

} // namespace

TEST_P(Refusal, LeavesTheInstalledBundleAloneAndStagesNothing)
{
    ASSERT_TRUE(writeTestBundle(installed, "1.0.0"));
    const QByteArray oldManifest = BundleSignature::manifest(installed);
    packageAt(kFallbackPath, packageResponse(GetParam().package(*this)));

    const Attempt run = update();

    EXPECT_EQ(run.errors, QStringList{GetParam().error});
    EXPECT_EQ(run.completions, 0);
    // Refused before the relaunch was prepared.
    EXPECT_NE(run.progress.back().text, kPreparing);
    EXPECT_EQ(workFolders(), QStringList()) << "nothing staged, nothing left";
    EXPECT_EQ(BundleSignature::manifest(installed), oldManifest);
    // No exit was requested.
    EXPECT_TRUE(exitCodes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Packages, Refusal,
    ::testing::Values(
        RefusalCase{"signedWithAnotherKey",
                    [](SelfUpdateTest& t) {
                        return t.package(QStringLiteral("Dovrin.app"), otherSigningSeed());
                    },
                    QStringLiteral("The update is signed by another developer than this application")},
        RefusalCase{"unsigned",
                    [](SelfUpdateTest& t) {
                        return t.package(QStringLiteral("Dovrin.app"), QByteArray());
                    },
                    QStringLiteral("The update package is not signed")},
        RefusalCase{"changedAfterSigning",
                    [](SelfUpdateTest& t) {
                        return t.package(
                            QStringLiteral("Dovrin.app"), testSigningSeed(), {}, [](const QString& bundle) {
                                QFile f(bundle + QStringLiteral("/bin/Dovrin"));
                                if (f.open(QIODevice::Append))
                                    f.write("rm -rf \"$HOME\"\n");
                            });
                    },
                    QStringLiteral("The updated application bundle does not match its signature")},
        RefusalCase{"noAppFolder",
                    [](SelfUpdateTest& t) {
                        ZipBuilder zip;
                        // No entry qualifies: X.app is a file, Dovrin lacks the suffix, and
                        // Dovrin.APP differs in case.
                        zip.file(QStringLiteral("X.app"), "a file, not a folder")
                            .folder(QStringLiteral("Dovrin"))
                            .file(QStringLiteral("Dovrin/bin/Dovrin"), "#!/bin/sh\n")
                            .folder(QStringLiteral("Dovrin.APP"));
                        const QString path = t.engine.root.filePath(QStringLiteral("flat.zip"));
                        EXPECT_TRUE(zip.write(path));
                        return readBytes(path);
                    },
                    QStringLiteral("Could not find updated .app bundle in package")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- pieces ----------------------------------------------------------------------------

TEST(DownloadProgressText, FollowsTheReceivedShareOfTheExpectedTotal)
{
    struct Case {
        qint64 received, total;
        double fraction;
        const char* text;
    };
    // Fraction maps received/total onto 0.12..0.77 and MB is bytes/1048576 to one decimal; e.g.
    // 12582912 of 25165824 gives 0.12 + 0.65 × 0.5 = 0.445 and 50%, over-total is capped at 0.77
    // and 100%, and 996 of 1000 shows a rounded 100% with an uncapped fraction.
    const Case cases[] = {
        {12582912, 25165824, 0.445, "Downloading update: 12.0 MB / 24.0 MB (50%)"},
        {25000000, 24000000, 0.77, "Downloading update: 23.8 MB / 22.9 MB (100%)"},
        {1048576, 24000000, 0.12 + 0.65 * 1048576.0 / 24000000.0, "Downloading update: 1.0 MB / 22.9 MB (4%)"},
        {0, 0, 0.77, "Downloading update: 0.0 MB / 0.0 MB (100%)"},  // 0/0 counts as done
        {1, 1000, 0.12 + 0.65 * 0.001, "Downloading update: 0.0 MB / 0.0 MB (0%)"},
        {996, 1000, 0.12 + 0.65 * 0.996, "Downloading update: 0.0 MB / 0.0 MB (100%)"},
    };
    for (const Case& c : cases) {
        const auto p = InAppUpdaterService::downloadProgress(c.received, c.total);
        EXPECT_NEAR(p.fraction, c.fraction, 1e-12) << c.text;
        EXPECT_EQ(p.text, QString::fromUtf8(c.text));
    }
}

TEST(CurrentBundlePath, IsThePathUpToTheFirstBundleFolder)
{
    // Cut after the first path component ending exactly in ".app", so the outer bundle wins; with
    // none the result is "/Applications/Brastel.app".
    const std::pair<const char*, const char*> cases[] = {
        {"/Applications/Dovrin.app/Contents/MacOS/Dovrin", "/Applications/Dovrin.app"},
        {"/opt/Dovrin.app/bin/Dovrin", "/opt/Dovrin.app"},
        {"/Apps/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x", "/Apps/Outer.app"},
        // A folder whose name merely holds ".app" is not a bundle.
        {"/Users/me/my.apps/Dovrin.app/Contents/MacOS/Dovrin", "/Users/me/my.apps/Dovrin.app"},
        {"/home/me/.application/bin/dovrin", "/Applications/Brastel.app"},
        {"/usr/local/bin/dovrin", "/Applications/Brastel.app"},
    };
    for (const auto& [executable, bundle] : cases)
        EXPECT_EQ(InAppUpdaterService::bundlePathOf(QString::fromUtf8(executable)), QString::fromUtf8(bundle))
            << executable;
}

TEST(DisplayedError, DropsTheFirstExceptionPrefixOnly)
{
    // Only the first "Exception: " is removed, wherever it appears; later ones and text without it
    // stay unchanged.
    EXPECT_EQ(InAppUpdaterService::displayedError(QStringLiteral("Exception: disk full")), QStringLiteral("disk full"));
    EXPECT_EQ(InAppUpdaterService::displayedError(QStringLiteral("Error: Exception: a Exception: b")),
              QStringLiteral("Error: a Exception: b"));
    EXPECT_EQ(InAppUpdaterService::displayedError(QStringLiteral("Connection closed")), QStringLiteral("Connection closed"));
}
