// Recognising map links with coordinates, the coordinates text and opening the link.

#include "model/location_parse.h"

#include "support/fake_plugins.h"

#include <gtest/gtest.h>

using namespace dovrin;
using namespace dovrin::model;
using namespace dovrin::testing;

namespace {

// For rows with matches false, the coordinates and mapUrl keep their defaults and are not checked.
struct ParseCase {
    const char* name;
    const char* text;  // UTF-8
    bool matches;
    double latitude = 0;
    double longitude = 0;
    const char* mapUrl = "";
};

// Case names, not bytes, in the test listings.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Cases are named through PrintTo and the name generator below, so each name must be unique and
// usable as a test name.
class LocationParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LocationParseTest, DefaultHosts)
{
    const auto& c = GetParam();
    // The first argument comes back as isOutgoing: true here, false in the settings test.
    const auto parsed = tryParse(true, QString::fromUtf8(c.text));
    ASSERT_EQ(parsed.has_value(), c.matches);
    if (!parsed)
        return;
    EXPECT_DOUBLE_EQ(parsed->latitude, c.latitude);
    EXPECT_DOUBLE_EQ(parsed->longitude, c.longitude);
    // mapUrl is only the matched link: text around it is dropped, and for the @ form everything
    // after the two coordinates, such as ",15z?entry=ttu", is cut off.
    EXPECT_EQ(parsed->mapUrl, QString::fromUtf8(c.mapUrl));
    EXPECT_TRUE(parsed->isOutgoing);
}

// Examples: "@-33.8688,151.2093,15z" gives latitude -33.8688 and longitude 151.2093;
// "q=1.5,2.5&ll=3.5,4.5" gives 3.5, 4.5, since the last coordinate parameter wins and a parameter
// beats the @ form.
INSTANTIATE_TEST_SUITE_P(
    Links, LocationParseTest,
    ::testing::Values(
        ParseCase{"FirstServiceQueryParameter", "https://maps.google.com/?q=52.52,13.405", true, 52.52, 13.405,
                  "https://maps.google.com/?q=52.52,13.405"},
        ParseCase{"SecondServiceAtForm", "Here: https://www.google.com/maps/@-33.8688,151.2093,15z?entry=ttu ok",
                  true, -33.8688, 151.2093, "https://www.google.com/maps/@-33.8688,151.2093"},
        ParseCase{"DaddrAndPlainHttp", "http://maps.google.com/maps?saddr=here&daddr=10,20", true, 10, 20,
                  "http://maps.google.com/maps?saddr=here&daddr=10,20"},
        ParseCase{"PlaceNameWithoutCoordinates", "https://maps.google.com/?q=Brandenburg+Gate", false},
        ParseCase{"OtherHost", "https://maps.example.com/?q=52.52,13.405", false},
        ParseCase{"SecondServiceWithoutMapsPath", "https://www.google.com/search?q=1.5,2.5", false},
        ParseCase{"UpperCaseSchemeHostAndParameter", "HTTPS://MAPS.GOOGLE.COM/?Q=1.5,2.5", true, 1.5, 2.5,
                  "HTTPS://MAPS.GOOGLE.COM/?Q=1.5,2.5"},
        ParseCase{"LastCoordinateParameterWins", "https://maps.google.com/?q=1.5,2.5&ll=3.5,4.5", true, 3.5, 4.5,
                  "https://maps.google.com/?q=1.5,2.5&ll=3.5,4.5"},
        ParseCase{"ParameterFormBeforeAtForm", "https://www.google.com/maps/@1,2?q=3,4", true, 3, 4,
                  "https://www.google.com/maps/@1,2?q=3,4"},
        ParseCase{"LeadingPlusDoesNotMatch", "https://maps.google.com/?q=+52.52,13.405", false},
        ParseCase{"LeadingPlusInAtFormDoesNotMatch", "https://www.google.com/maps/@+1.5,2.5", false},
        ParseCase{"TrailingDotsParse", "https://maps.google.com/?q=52.,13.", true, 52, 13,
                  "https://maps.google.com/?q=52.,13."},
        ParseCase{"BlankEndsTheLink", "https://maps.google.com/ q=1,2 ?q=3,4", false},
        ParseCase{"LaterLinkInTheText", "https://maps.google.com/?q=Paris or https://maps.google.com/?q=1,2", true,
                  1, 2, "https://maps.google.com/?q=1,2"},
        // Unicode white space ends a link as ECMAScript's \s does.
        ParseCase{"NoBreakSpaceEndsTheLink", "https://maps.google.com/\xc2\xa0?q=1,2", false},
        ParseCase{"ByteOrderMarkEndsTheLink", "https://maps.google.com/\xef\xbb\xbf?q=1,2", false},
        // Caseless matching stays within ASCII: long s is no "s".
        ParseCase{"LongSIsNotS", "http\xc5\xbf://maps.google.com/?q=1,2", false},
        // \d is ASCII only: Arabic-Indic digits are no number.
        ParseCase{"NonAsciiDigits", "https://maps.google.com/?q=\xd9\xa1,\xd9\xa2", false},
        ParseCase{"NoLink", "meet me at 52.52,13.405", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Hosts set in the environment replace the defaults while set, and each call reads them again: the
// default host fails until the variables are unset; escaped dots keep "mapsXexampleYorg" from
// matching.
TEST(LocationSettingsTest, HostsComeFromTheEnvironmentWithTheirDotsEscaped)
{
    qputenv("DOVRIN_MAP_HOST_1", "maps.example.org");
    qputenv("DOVRIN_MAP_HOST_2", "atlas.example.net");
    EXPECT_TRUE(tryParse(false, QStringLiteral("https://maps.example.org/?q=1,2")).has_value());
    EXPECT_TRUE(tryParse(false, QStringLiteral("https://atlas.example.net/maps/@1,2")).has_value());
    EXPECT_FALSE(tryParse(false, QStringLiteral("https://mapsXexampleYorg/?q=1,2")).has_value());
    EXPECT_FALSE(tryParse(false, QStringLiteral("https://maps.google.com/?q=1,2")).has_value());
    const auto parsed = tryParse(false, QStringLiteral("https://maps.example.org/?q=1,2"));
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->isOutgoing);
    qunsetenv("DOVRIN_MAP_HOST_1");
    qunsetenv("DOVRIN_MAP_HOST_2");
    EXPECT_TRUE(tryParse(false, QStringLiteral("https://maps.google.com/?q=1,2")).has_value());
    // The tile URL template keeps its default here, with no variable set for it.
    EXPECT_EQ(MapSettings::tileUrlTemplate(), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
}

// Always six decimals, rounded: 1.23456789 gives 1.234568 and 0 gives 0.000000.
TEST(LocationTextTest, SixDecimals)
{
    EXPECT_EQ(coordinatesText(52.52, 13.405), QStringLiteral("52.520000, 13.405000"));
    EXPECT_EQ(coordinatesText(-33.8688, 151.2093), QStringLiteral("-33.868800, 151.209300"));
    EXPECT_EQ(coordinatesText(1.23456789, 0), QStringLiteral("1.234568, 0.000000"));
}

// Opening asks the URL opener first: when it cannot open, nothing launches and the result is
// false; when it can, exactly one URL equal to the link is launched.
TEST(LocationOpenTest, OpensOnlyWhatTheUrlOpenerCanHandle)
{
    TestEngine engine;
    const QString link = QStringLiteral("https://www.google.com/maps/@-33.8688,151.2093");

    engine.urlLauncher->canOpen = false;
    EXPECT_FALSE(_openInMaps(link));
    EXPECT_TRUE(engine.urlLauncher->launched.empty());

    engine.urlLauncher->canOpen = true;
    EXPECT_TRUE(_openInMaps(link));
    ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
    EXPECT_EQ(engine.urlLauncher->launched[0], QUrl(link));
}

} // namespace
