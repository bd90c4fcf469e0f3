#include "utils/api_config.h"
#include "utils/service_error.h"

#include <gtest/gtest.h>

using dovrin::ApiConfig;

namespace {

struct OriginCase {
    const char* url;
    bool allowed;
};

// Cases by what they are about, not as bytes, in the test listings.
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.url; }

class SecureOrigin : public ::testing::TestWithParam<OriginCase> {};

} // namespace

TEST_P(SecureOrigin, OnlyHttpsOrLoopbackHttpMayCarrySecrets)
{
    const QUrl url(QString::fromLatin1(GetParam().url));
    EXPECT_EQ(ApiConfig::isSecureOrigin(url), GetParam().allowed) << GetParam().url;
    if (GetParam().allowed) {
        EXPECT_NO_THROW(ApiConfig::checkSecureOrigin(url));
    } else {
        EXPECT_THROW(ApiConfig::checkSecureOrigin(url), dovrin::ServiceError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Origins, SecureOrigin,
    ::testing::Values(OriginCase{"https://identitytoolkit.googleapis.com/v1/accounts:signUp?key=x", true},
                      OriginCase{"https://api.example.org:8443/api/version-check", true},
                      OriginCase{"http://127.0.0.1:4321/a", true},
                      OriginCase{"http://127.200.3.4/a", true},
                      OriginCase{"http://[::1]:4321/a", true},
                      OriginCase{"http://localhost:80/a", true},
                      OriginCase{"http://LocalHost/a", true},
                      OriginCase{"http://api.example.org/a", false},
                      OriginCase{"http://10.0.0.1/a", false},
                      OriginCase{"http://127.0.0.1.example.org/a", false},
                      OriginCase{"http://localhost.example.org/a", false},
                      OriginCase{"http://128.0.0.1/a", false},
                      OriginCase{"ftp://127.0.0.1/a", false},
                      OriginCase{"https:///no-host", false},
                      OriginCase{"", false}));

TEST(ApiConfigSettings, ComeFromTheEnvironmentWithDefaults)
{
    qunsetenv("DOVRIN_IDENTITY_BASE_URL");
    qunsetenv("DOVRIN_IDENTITY_API_KEY");
    EXPECT_EQ(ApiConfig::identityBaseUrl(), QStringLiteral("https://identitytoolkit.googleapis.com"));
    EXPECT_EQ(ApiConfig::identityApiKey(), QString());

    qputenv("DOVRIN_IDENTITY_BASE_URL", " http://127.0.0.1:9/ ");
    qputenv("DOVRIN_APP_KEY", "abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(ApiConfig::identityBaseUrl(), QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(ApiConfig::join(ApiConfig::identityBaseUrl(), QStringLiteral("/v1/accounts:signUp")).toString(),
              QStringLiteral("http://127.0.0.1:9/v1/accounts:signUp"));
    const auto headers = ApiConfig::authHeaders();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers.value(QStringLiteral("X-App-Key")), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
    qunsetenv("DOVRIN_IDENTITY_BASE_URL");
    qunsetenv("DOVRIN_APP_KEY");
}

TEST(ApiConfigSettings, RefusalNamesTheOriginButNeverTheKey)
{
    qputenv("DOVRIN_IDENTITY_API_KEY", "AIzaSecretSecretSecretSecretSecret12345");
    const QString error = ApiConfig::secureOriginError(
        QUrl(QStringLiteral("http://api.example.org/v1/accounts:signUp?key=AIzaSecretSecretSecretSecretSecret12345")));
    EXPECT_TRUE(error.contains(QStringLiteral("http://api.example.org"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("AIzaSecret")));
    EXPECT_EQ(ApiConfig::redactSecrets(QStringLiteral("GET /x?key=AIzaSecretSecretSecretSecretSecret12345 failed")),
              QStringLiteral("GET /x?key=*** failed"));
    qunsetenv("DOVRIN_IDENTITY_API_KEY");
}
