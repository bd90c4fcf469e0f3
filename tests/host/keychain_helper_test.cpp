/*
 * Checks how KeychainHelper::getOrCreateDeviceId picks a device identifier from DeviceIdSources. A
 * usable platform UUID is turned into a dev_hw_ form without touching the disk. Otherwise a token
 * file in the first application-support folder is used: it is kept if it holds usable text and
 * replaced by a fresh random dev_ token if not. A fixed fallback is given when no folder is
 * listed. The file also covers DmiPlatformExpert reading a firmware UUID file, the method channel
 * that answers the identifier, and the permissions of the token and its folder, all inside
 * temporary directories.
 */
#include "host/device_id_channel.h"
#include "host/keychain_helper.h"
#include "host/platform_expert.h"

#include "platform/binary_messenger.h"
#include "platform/method_channel.h"
#include "support/escaped_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace dovrin::host;
using dovrin::platform::LocalBinaryMessenger;
using dovrin::platform::MethodChannel;
using dovrin::platform::MethodResponse;

namespace {

// Platform expert that always answers the UUID it was built with, or none, so each test chooses
// what the platform reports.
class FixedPlatformExpert final : public PlatformExpert {
public:
    explicit FixedPlatformExpert(std::optional<QString> uuid) : uuid_(std::move(uuid)) {}
    std::optional<QString> platformUuid() const override { return uuid_; }

private:
    std::optional<QString> uuid_;
};

// Matches a freshly generated token: "dev_" and exactly 32 lowercase hex digits. A kept or
// hardware identifier fails it.
bool isRandomToken(const QString& id)
{
    static const QRegularExpression form(QStringLiteral("^dev_[0-9a-f]{32}$"));
    return form.match(id).hasMatch();
}

// A missing or unreadable file reads as empty bytes, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates the parent folders first, since the fixture's folders do not exist yet, and truncates
// any earlier contents.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A user's Application Support folder in a temporary directory; it does not exist
// until something creates it.
class DeviceIdFixture : public ::testing::Test {
protected:
    // The chain is Application Support, then the application folder inside it, then the hidden
    // token file; none of them exists until something writes.
    QString appSupport() const { return dir.filePath(QStringLiteral("Library/Application Support")); }
    QString appFolder() const { return appSupport() + QStringLiteral("/com.quarnel.dovrin"); }
    QString tokenPath() const { return appFolder() + QStringLiteral("/.device_token"); }

    DeviceIdSources sources(std::optional<QString> uuid = std::nullopt) const
    {
        // Exactly one application-support folder is listed; tests that need more, or none, build
        // their sources by hand.
        return {std::make_shared<FixedPlatformExpert>(std::move(uuid)), {appSupport()}};
    }

    QTemporaryDir dir;
};

// --- hardware form -----------------------------------------------------------

struct HardwareCase {
    const char* name;
    std::optional<QString> uuid;
    QString expected;  // empty: the token file answers instead
};

void PrintTo(const HardwareCase& c, std::ostream* os) { *os << c.name; }

class HardwareUuid : public DeviceIdFixture, public ::testing::WithParamInterface<HardwareCase> {};

TEST_P(HardwareUuid, NormalisesTheUuidOrFallsBackToTheTokenFile)
{
    const HardwareCase& c = GetParam();
    // A token is planted first: the fallback cases must return it, and the hardware cases must
    // leave it byte for byte.
    writeBytes(tokenPath(), "dev_kept_token");

    const QString id = KeychainHelper::getOrCreateDeviceId(sources(c.uuid));

    if (c.expected.isEmpty()) {
        EXPECT_EQ(id, QStringLiteral("dev_kept_token"));
    } else {
        EXPECT_EQ(id, c.expected);
        // 39 is the seven characters of "dev_hw_" plus the 32 hex digits left once the four
        // hyphens are removed.
        EXPECT_EQ(id.size(), 39);
    }
    // Neither path touches the token file it did not make.
    EXPECT_EQ(readBytes(tokenPath()), QByteArray("dev_kept_token"));
}

// The first case shows the normalisation: surrounding blanks and line ends are trimmed, letters
// are lowercased and hyphens dropped, giving "dev_hw_123456789abcdef0123456789abcdef0". No UUID,
// an empty one or one of only blanks falls back to the token file.
INSTANTIATE_TEST_SUITE_P(
    DeviceId, HardwareUuid,
    ::testing::Values(
        HardwareCase{"UpperCaseWithSurroundingBlanks", QStringLiteral(" \t12345678-9ABC-DEF0-1234-56789ABCDEF0\r\n"),
                     QStringLiteral("dev_hw_123456789abcdef0123456789abcdef0")},
        HardwareCase{"AlreadyLowerCase", QStringLiteral("a1b2c3d4-e5f6-4788-9900-aabbccddeeff"),
                     QStringLiteral("dev_hw_a1b2c3d4e5f647889900aabbccddeeff")},
        HardwareCase{"NoProperty", std::nullopt, {}},
        HardwareCase{"EmptyText", QString(), {}},
        HardwareCase{"OnlyBlanks", QStringLiteral(" \n\t "), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceIdFixture, HardwareIdentifierLeavesTheDiskAlone)
{
    const QString id =
        KeychainHelper::getOrCreateDeviceId(sources(QStringLiteral("12345678-9abc-def0-1234-56789abcdef0")));
    EXPECT_EQ(id, QStringLiteral("dev_hw_123456789abcdef0123456789abcdef0"));
    // Not even the Application Support folder is created when the hardware identifier answers.
    EXPECT_FALSE(QFileInfo::exists(appSupport()));
}

// --- token file --------------------------------------------------------------

struct TokenCase {
    const char* name;
    std::optional<QByteArray> fileBytes;  // none: no token file
    QString expected;                     // empty: a new identifier replaces the file
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class TokenFile : public DeviceIdFixture, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenFile, KeepsAUsableTokenAndReplacesAnyOther)
{
    const TokenCase& c = GetParam();
    if (c.fileBytes)
        writeBytes(tokenPath(), *c.fileBytes);

    const QString id = KeychainHelper::getOrCreateDeviceId(sources());

    if (!c.expected.isEmpty()) {
        EXPECT_EQ(id, c.expected);
        // A usable token is returned trimmed while its file keeps any line end or blanks it had.
        EXPECT_EQ(readBytes(tokenPath()), *c.fileBytes) << "a usable token file must not be rewritten";
    } else {
        EXPECT_TRUE(isRandomToken(id)) << id.toStdString();
        EXPECT_EQ(readBytes(tokenPath()), id.toUtf8()) << "written as UTF-8 with no line end";
        // A second call must read back the token just written instead of generating another.
        EXPECT_EQ(KeychainHelper::getOrCreateDeviceId(sources()), id) << "stable once written";
    }
}

// Kept tokens are only trimmed, never case-folded or checked against the generated form. Empty,
// blank or invalid UTF-8 contents, including a cut-off multibyte sequence, are replaced.
INSTANTIATE_TEST_SUITE_P(
    DeviceId, TokenFile,
    ::testing::Values(
        TokenCase{"NoFileYet", std::nullopt, {}},
        TokenCase{"TrailingLineEnd", QByteArray("dev_0123456789abcdef0123456789abcdef\n"),
                  QStringLiteral("dev_0123456789abcdef0123456789abcdef")},
        TokenCase{"SurroundingBlanksAndCrLf", QByteArray(" \t dev_abc \r\n"), QStringLiteral("dev_abc")},
        TokenCase{"CaseAndFormUntouched", QByteArray("Dev_ABC-123_x"), QStringLiteral("Dev_ABC-123_x")},
        TokenCase{"NonAsciiUtf8", QByteArray("dev_\xc3\xa9t\xc3\xa9"), QString::fromUtf8("dev_été")},
        TokenCase{"Empty", QByteArray(""), {}},
        TokenCase{"Blank", QByteArray(" \n\t\r\n "), {}},
        TokenCase{"NotUtf8", QByteArray("dev_\xff\xfe\x01"), {}},
        TokenCase{"TruncatedUtf8Sequence", QByteArray("dev_abc\xc3"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceIdFixture, NoApplicationSupportFolderGivesTheFixedFallbackAndWritesNothing)
{
    // With no folders listed, the answer is the fixed fallback whatever the expert says; a null
    // expert is accepted too.
    const DeviceIdSources none{std::make_shared<FixedPlatformExpert>(std::nullopt), {}};
    EXPECT_EQ(KeychainHelper::getOrCreateDeviceId(none), QStringLiteral("dev_fallback"));

    const DeviceIdSources noExpert{nullptr, {}};
    EXPECT_EQ(KeychainHelper::getOrCreateDeviceId(noExpert), QStringLiteral("dev_fallback"));
    // Neither call may create anything in the temporary directory.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(DeviceIdFixture, OnlyTheFirstApplicationSupportFolderCounts)
{
    // The second folder already holds a valid token; only the first folder is consulted, so a new
    // token is generated there.
    const QString second = dir.filePath(QStringLiteral("second"));
    writeBytes(second + QStringLiteral("/com.quarnel.dovrin/.device_token"), "dev_from_second");

    DeviceIdSources s = sources();
    s.applicationSupportFolders.append(second);
    const QString id = KeychainHelper::getOrCreateDeviceId(s);

    EXPECT_TRUE(isRandomToken(id)) << id.toStdString();
    EXPECT_EQ(readBytes(tokenPath()), id.toUtf8());
}

TEST_F(DeviceIdFixture, TokenThatCannotBeKeptGivesAFreshIdentifierEachCall)
{
    // A regular file where the Application Support folder should be: the application
    // folder cannot be created, so the token can be neither read nor written.
    const QString blocked = dir.filePath(QStringLiteral("not-a-folder"));
    // A regular file occupies the Application Support path, so no folder can be created beneath
    // it.
    writeBytes(blocked, "x");
    const DeviceIdSources noFolder{std::make_shared<FixedPlatformExpert>(std::nullopt), {blocked}};

    // A folder where the token file should be: reading and writing it both fail.
    QDir().mkpath(tokenPath());

    // Both setups fail to keep a token, so nothing persists between calls and each call must
    // generate a different one.
    for (const DeviceIdSources& s : {noFolder, sources()}) {
        const QString first = KeychainHelper::getOrCreateDeviceId(s);
        const QString second = KeychainHelper::getOrCreateDeviceId(s);
        EXPECT_TRUE(isRandomToken(first)) << first.toStdString();
        EXPECT_TRUE(isRandomToken(second)) << second.toStdString();
        EXPECT_NE(first, second);
    }
    // The blocking file and the blocking folder must both survive untouched.
    EXPECT_EQ(readBytes(blocked), QByteArray("x"));
    EXPECT_TRUE(QFileInfo(tokenPath()).isDir());
}

// --- the firmware's product UUID on Linux ------------------------------------

struct DmiCase {
    const char* name;
    std::optional<QByteArray> fileBytes;  // none: no such file
    std::optional<QString> expected;
};

// Case names, not bytes, in the test listings.
void PrintTo(const DmiCase& c, std::ostream* os) { *os << c.name; }

// Each case writes, or omits, a product_uuid file in a temporary directory of its own.
class DmiProductUuid : public ::testing::TestWithParam<DmiCase> {};

TEST_P(DmiProductUuid, AnswersOnlyARealUuid)
{
    const DmiCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("product_uuid"));
    if (c.fileBytes)
        writeBytes(path, *c.fileBytes);
    // The expert returns the file's text unchanged, trailing newline included; trimming and case
    // folding happen later, in getOrCreateDeviceId.
    EXPECT_EQ(DmiPlatformExpert(path).platformUuid(), c.expected);
}

// Only a real UUID is answered: a missing file, placeholder text and the all-zero UUID give no
// value.
INSTANTIATE_TEST_SUITE_P(
    DeviceId, DmiProductUuid,
    ::testing::Values(
        DmiCase{"Uuid", QByteArray("4c4c4544-0042-3510-8052-b3c04f4e4d32\n"),
                QStringLiteral("4c4c4544-0042-3510-8052-b3c04f4e4d32\n")},
        DmiCase{"Unreadable", std::nullopt, std::nullopt},
        DmiCase{"Placeholder", QByteArray("Not Settable\n"), std::nullopt},
        DmiCase{"NilUuid", QByteArray("00000000-0000-0000-0000-000000000000\n"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceId, DmiUuidBecomesTheHardwareIdentifier)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("product_uuid"));
    // An upper-case UUID with a line end, read through the real DMI expert, comes out as the
    // lowercase dev_hw_ form without hyphens.
    writeBytes(path, "4C4C4544-0042-3510-8052-B3C04F4E4D32\n");
    const DeviceIdSources s{std::make_shared<DmiPlatformExpert>(path), {dir.filePath(QStringLiteral("support"))}};
    EXPECT_EQ(KeychainHelper::getOrCreateDeviceId(s), QStringLiteral("dev_hw_4c4c4544004235108052b3c04f4e4d32"));
}

// --- the channel -------------------------------------------------------------

MethodResponse callNow(const MethodChannel& channel, const QString& method, const QVariant& args = {})
{
    // The callback fills this only if the handler answers synchronously.
    std::optional<MethodResponse> got;
    channel.invokeMethod(method, args, [&](const MethodResponse& r) { got = r; });
    // The host answers before the call returns.
    EXPECT_TRUE(got.has_value()) << method.toStdString();
    // A default response is returned when there was no answer, so the caller's checks fail instead
    // of the test crashing.
    return got.value_or(MethodResponse{});
}

TEST_F(DeviceIdFixture, ChannelAnswersTheIdentifierAndNothingElse)
{
    LocalBinaryMessenger messenger;
    const MethodChannel channel(&messenger, QString::fromLatin1(kDeviceIdChannel));
    // The handler is given a platform UUID, so a successful answer must be the hardware form.
    installDeviceIdHandler(channel, sources(QStringLiteral("ABCDEF01-2345-6789-ABCD-EF0123456789")));

    const MethodResponse known = callNow(channel, QStringLiteral("getOrCreateDeviceId"));
    ASSERT_TRUE(known.isSuccess());
    // The value must be a string type, not merely something convertible to one.
    EXPECT_EQ(known.value.typeId(), QMetaType::QString);
    EXPECT_EQ(known.value.toString(), QStringLiteral("dev_hw_abcdef0123456789abcdef0123456789"));

    // Near misses of the method name (another case, a leading space, empty) and other methods with
    // arguments must all be NotImplemented, so the name is matched exactly.
    const struct {
        const char* method;
        QVariant args;
    } others[] = {
        {"getDeviceId", {}},
        {"getOrCreateDeviceID", {}},
        {" getOrCreateDeviceId", {}},
        {"", {}},
        {"deleteDeviceId", QVariantMap{{QStringLiteral("force"), true}}},
        {"getOrCreateDeviceIdFor", QVariantList{QStringLiteral("x"), 3}},
    };
    for (const auto& other : others) {
        const MethodResponse r = callNow(channel, QString::fromLatin1(other.method), other.args);
        EXPECT_EQ(r.kind, MethodResponse::Kind::NotImplemented) << other.method;
    }
}

TEST_F(DeviceIdFixture, ChannelAnswersTheFallbackAndIgnoresArguments)
{
    LocalBinaryMessenger messenger;
    const MethodChannel channel(&messenger, QString::fromLatin1(kDeviceIdChannel));
    // No platform UUID, so the channel's answer comes from the token file in the fixture folder.
    installDeviceIdHandler(channel, sources());

    const MethodResponse first = callNow(channel, QStringLiteral("getOrCreateDeviceId"));
    ASSERT_TRUE(first.isSuccess());
    EXPECT_TRUE(isRandomToken(first.value.toString()));

    const MethodResponse withArgs = callNow(channel, QStringLiteral("getOrCreateDeviceId"), 42);
    ASSERT_TRUE(withArgs.isSuccess());
    // Argument 42 is ignored, and the token written by the first call is read back, giving the
    // same identifier.
    EXPECT_EQ(withArgs.value.toString(), first.value.toString());
}

} // namespace

namespace {

// Gives only the permission bits; a failed stat gives 0, which none of the expected modes equals.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Restores the umask a test set.
struct UmaskScope {
    // umask returns the previous mask, which is kept so the destructor can restore it.
    explicit UmaskScope(mode_t mask) : saved(::umask(mask)) {}
    // Restores the mask at scope exit, including when an ASSERT ends the test early.
    ~UmaskScope() { ::umask(saved); }
    mode_t saved;
};

} // namespace

TEST_F(DeviceIdFixture, TheTokenAndItsFolderAreTheOwnersAloneUnderTheUsualUmask)
{
    const UmaskScope umask022(022);
    // The shared folder is created and set to 0755 beforehand, so the later check can show it
    // keeps its mode.
    ASSERT_TRUE(QDir().mkpath(appSupport()));
    ::chmod(QFile::encodeName(appSupport()).constData(), 0755);

    KeychainHelper::getOrCreateDeviceId(sources());
    EXPECT_EQ(modeOf(tokenPath()), mode_t(0600));
    EXPECT_EQ(modeOf(appFolder()), mode_t(0700));
    // Under umask 022 a plain create would give 0644 and 0755, so 0600 and 0700 require the helper
    // to set these modes itself.
    EXPECT_EQ(modeOf(appSupport()), mode_t(0755)) << "the shared folder keeps its mode";

    // A token an earlier run left readable to all is tightened when it is replaced.
    writeBytes(tokenPath(), "");
    ::chmod(QFile::encodeName(tokenPath()).constData(), 0644);
    ::chmod(QFile::encodeName(appFolder()).constData(), 0755);
    // The empty token is unusable, so this call replaces it, and the replacement must also tighten
    // the loosened file and folder.
    KeychainHelper::getOrCreateDeviceId(sources());
    EXPECT_EQ(modeOf(tokenPath()), mode_t(0600));
    EXPECT_EQ(modeOf(appFolder()), mode_t(0700));
}
