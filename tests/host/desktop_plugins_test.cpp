// The plug-ins that are thin adapters over the desktop: URL opening, preferences,
// standard folders and the application's version.
#include "host/plugins/native_plugins.h"
#include "support/desktop_url_recorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <sys/stat.h>

using namespace dovrin;

namespace {

struct UrlCase {
    const char* name;
    std::function<QUrl(const QTemporaryDir&)> url;
    bool openable;
};

// Case names, not bytes, in the test listings.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class UrlLauncher : public ::testing::TestWithParam<UrlCase> {
protected:
    QTemporaryDir dir;
    std::shared_ptr<platform::UrlLauncher> launcher = host::plugins::createUrlLauncher();
    dovrin::testing::DesktopUrlRecorder desktop;
};

QUrl web(const char* text) { return QUrl(QString::fromLatin1(text)); }

} // namespace

TEST_P(UrlLauncher, OpensWhatTheDesktopCanOpenAndRefusesTheRest)
{
    const QUrl url = GetParam().url(dir);
    EXPECT_EQ(launcher->canLaunch(url), GetParam().openable) << url.toString().toStdString();
    EXPECT_EQ(launcher->launch(url), GetParam().openable);
    if (GetParam().openable)
        EXPECT_EQ(desktop.opened, QList<QUrl>{url});
    else
        EXPECT_TRUE(desktop.opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlLauncher,
    ::testing::Values(
        UrlCase{"Https", [](auto&) { return web("https://example.com/a?b=c"); }, true},
        UrlCase{"HttpUpperCase", [](auto&) { return web("HTTP://EXAMPLE.COM"); }, true},
        UrlCase{"MapLink", [](auto&) { return web("https://maps.google.com/?q=52.1,4.3"); }, true},
        UrlCase{"Mail", [](auto&) { return web("mailto:someone@example.com"); }, true},
        UrlCase{"ExistingFile",
                [](const QTemporaryDir& d) {
                    const QString path = d.filePath(QStringLiteral("doc.pdf"));
                    QFile f(path);
                    (void)f.open(QIODevice::WriteOnly);
                    return QUrl::fromLocalFile(path);
                },
                true},
        UrlCase{"MissingFile",
                [](const QTemporaryDir& d) { return QUrl::fromLocalFile(d.filePath(QStringLiteral("gone.pdf"))); },
                false},
        UrlCase{"WebWithoutHost", [](auto&) { return web("https://"); }, false},
        UrlCase{"NoScheme", [](auto&) { return web("example.com"); }, false},
        UrlCase{"Empty", [](auto&) { return QUrl(); }, false},
        UrlCase{"Script", [](auto&) { return web("javascript:alert(1)"); }, false},
        UrlCase{"OtherScheme", [](auto&) { return web("ftp://example.com/file"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Each test gets a settings file of its own, removed afterwards.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("DovrinPrefs-") +
                                             QUuid::createUuid().toString(QUuid::Id128));
        file = QSettings().fileName();
    }
    void TearDown() override
    {
        QFile::remove(file);
        QCoreApplication::setApplicationName(savedName);
    }

    QString savedName;
    QString file;
};

} // namespace

TEST_F(Preferences, KeepsEachKindOfValue)
{
    auto prefs = host::plugins::createPreferences();
    const QString session = QStringLiteral(R"({"uid":"u1","email":"a@b.c","displayName":"Zoë, \"Z\""})");
    EXPECT_TRUE(prefs->setString(QStringLiteral("dovrin_user_session"), session));
    EXPECT_TRUE(prefs->setString(QStringLiteral("empty"), QString()));
    EXPECT_TRUE(prefs->setBool(QStringLiteral("dovrin_guest_mode_enabled"), true));
    EXPECT_TRUE(prefs->setBool(QStringLiteral("off"), false));
    EXPECT_TRUE(prefs->setInt(QStringLiteral("last_update_check"), 1735689600123));
    EXPECT_TRUE(prefs->setInt(QStringLiteral("negative"), -5));

    // A second instance reads the same store.
    auto again = host::plugins::createPreferences();
    EXPECT_EQ(again->getString(QStringLiteral("dovrin_user_session")), std::optional<QString>(session));
    EXPECT_EQ(again->getString(QStringLiteral("empty")), std::optional<QString>(QString()));
    EXPECT_EQ(again->getBool(QStringLiteral("dovrin_guest_mode_enabled")), std::optional<bool>(true));
    EXPECT_EQ(again->getBool(QStringLiteral("off")), std::optional<bool>(false));
    EXPECT_EQ(again->getInt(QStringLiteral("last_update_check")), std::optional<std::int64_t>(1735689600123));
    EXPECT_EQ(again->getInt(QStringLiteral("negative")), std::optional<std::int64_t>(-5));
    EXPECT_TRUE(QFile::exists(file));

    // Asked for the wrong kind, a value is absent rather than converted.
    EXPECT_EQ(again->getInt(QStringLiteral("dovrin_guest_mode_enabled")), std::nullopt);
    EXPECT_EQ(again->getBool(QStringLiteral("last_update_check")), std::nullopt);
}

TEST_F(Preferences, ReadsValuesBackFromTheFileOfAnEarlierRun)
{
    // How the store looks on disk after a restart: every value is text.
    QFile f(file);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nflag=true\nn=1700000000000\ns=hello\nwords=not a number\n");
    f.close();

    auto prefs = host::plugins::createPreferences();
    EXPECT_EQ(prefs->getBool(QStringLiteral("flag")), std::optional<bool>(true));
    EXPECT_EQ(prefs->getInt(QStringLiteral("n")), std::optional<std::int64_t>(1700000000000));
    EXPECT_EQ(prefs->getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("hello")));
    EXPECT_EQ(prefs->getBool(QStringLiteral("words")), std::nullopt);
    EXPECT_EQ(prefs->getInt(QStringLiteral("words")), std::nullopt);
}

TEST_F(Preferences, MissingAndRemovedKeysHaveNoValue)
{
    auto prefs = host::plugins::createPreferences();
    EXPECT_FALSE(prefs->contains(QStringLiteral("skip_version")));
    EXPECT_EQ(prefs->getString(QStringLiteral("skip_version")), std::nullopt);
    EXPECT_EQ(prefs->getBool(QStringLiteral("skip_version")), std::nullopt);
    EXPECT_EQ(prefs->getInt(QStringLiteral("skip_version")), std::nullopt);

    ASSERT_TRUE(prefs->setString(QStringLiteral("skip_version"), QStringLiteral("1.2.0")));
    EXPECT_TRUE(prefs->contains(QStringLiteral("skip_version")));
    EXPECT_TRUE(prefs->remove(QStringLiteral("skip_version")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("skip_version")));
    EXPECT_EQ(host::plugins::createPreferences()->getString(QStringLiteral("skip_version")), std::nullopt);
    EXPECT_TRUE(prefs->remove(QStringLiteral("never_there")));
}

TEST_F(Preferences, TheStoreIsItsOwnersAloneUnderTheUsualUmask)
{
    // It holds the account's e-mail.
    const mode_t saved = ::umask(022);
    const QString folder = QFileInfo(file).absolutePath();
    auto prefs = host::plugins::createPreferences();
    ASSERT_TRUE(prefs->setString(QStringLiteral("dovrin_user_session"), QStringLiteral(R"({"email":"a@b.c"})")));
    ::umask(saved);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0700));
}

TEST(PackageInfoAndPaths, DescribeTheApplicationAndItsFolders)
{
    const auto info = host::plugins::createPackageInfo()->info();
    EXPECT_EQ(info.appName, QStringLiteral("Dovrin"));
    EXPECT_EQ(info.packageName, QStringLiteral("com.quarnel.dovrin"));
    // The version check compares dotted numbers.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+$)")).match(info.version).hasMatch())
        << info.version.toStdString();
    EXPECT_FALSE(info.buildNumber.isEmpty());

    const auto paths = host::plugins::createPathProvider();
    for (const QString& folder :
         {paths->documentsDirectory(), paths->temporaryDirectory(), paths->applicationSupportDirectory()})
        EXPECT_TRUE(QDir::isAbsolutePath(folder)) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(paths->temporaryDirectory()).isDir());
    EXPECT_NE(paths->documentsDirectory(), paths->applicationSupportDirectory());
}
