// Handing URLs to the platform's URL opener: a refusal at any step is an answer of
// false, never taken for success.

#include "utils/url_opener.h"

#include "model/location_parse.h"
#include "support/fake_plugins.h"

#include <gtest/gtest.h>

#include <optional>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Each case sets the fake opener and states whether launch should be called and what the answer
// should be.
struct OpenCase {
    const char* name;
    const char* url;
    UrlCheck check;
    bool hasOpener;
    bool canOpen;
    std::optional<bool> launchAnswer;
    // Whether launch was called.
    bool handedOver;  // the opener's launch was called
    // What openWithUrlOpener should return.
    bool opened;      // the answer
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class UrlOpenerTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(UrlOpenerTest, AnswersTrueOnlyWhenAnApplicationTookTheUrl)
{
    const OpenCase& c = GetParam();
    // A fresh engine for each case, so unregistering the opener in one case does not affect the
    // others.
    TestEngine engine;
    engine.urlLauncher->canOpen = c.canOpen;
    engine.urlLauncher->launchAnswer = c.launchAnswer;
    if (!c.hasOpener)
        engine.registry.unregisterPlugin<platform::UrlLauncher>();
    const QUrl url(QString::fromUtf8(c.url));
    EXPECT_EQ(openWithUrlOpener(url, c.check), c.opened);
    // launched records every URL handed to launch. It must hold exactly this URL when handedOver
    // is set, and nothing otherwise.
    EXPECT_EQ(engine.urlLauncher->launched, c.handedOver ? std::vector<QUrl>{url} : std::vector<QUrl>{});
}

// With UrlCheck::None the URL goes straight to launch even when canOpen is false, and that refusal
// still comes back as false. With AskFirst, a refusal from canOpen or an invalid URL stops before
// launch.
const OpenCase kOpenCases[] = {
    {"Opened", "file:///tmp/a.pdf", UrlCheck::None, true, true, std::nullopt, true, true},
    {"NoApplicationForTheFile", "file:///tmp/a.pdf", UrlCheck::None, true, false, std::nullopt, true, false},
    {"NoOpener", "file:///tmp/a.pdf", UrlCheck::None, false, true, std::nullopt, false, false},
    {"InvalidUrl", "http://[broken", UrlCheck::AskFirst, true, true, std::nullopt, false, false},
    {"AskedFirstAndRefused", "https://example.com/", UrlCheck::AskFirst, true, false, std::nullopt, false, false},
    {"AskedFirstThenLaunchFails", "https://example.com/", UrlCheck::AskFirst, true, true, false, true, false},
    {"AskedFirstAndOpened", "https://example.com/", UrlCheck::AskFirst, true, true, std::nullopt, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, UrlOpenerTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening a map link goes through the same opener. A launch that answers false is handed over
// once, yet the link is not reported as opened.
TEST(UrlOpenerCallersTest, AMapLinkThatNoApplicationTakesIsNotReportedAsOpened)
{
    TestEngine engine;
    engine.urlLauncher->canOpen = true;
    engine.urlLauncher->launchAnswer = false;
    EXPECT_FALSE(model::_openInMaps(QStringLiteral("https://maps.google.com/?q=52.52,13.405")));
    EXPECT_EQ(engine.urlLauncher->launched.size(), 1u);
}

} // namespace
