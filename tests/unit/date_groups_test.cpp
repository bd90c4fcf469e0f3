// Grouping the chat's day labels by year and month for the jump-to-date sheet.

#include "model/date_groups.h"

#include "model/message_items.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace dovrin::model::date_picker;

namespace {

// A day label paired with the message position its row jumps to; the model's own DateEntry goes
// through the same _groupDates call below.
struct Entry {
    QString date;
    int index;
};

// "year{month[label@index,…]…}…" in the sheet's order.
std::string render(const DateGroups& groups)
{
    QString out;
    for (const YearGroup& y : groups) {
        out += y.year + QLatin1Char('{');
        for (const MonthGroup& m : y.months) {
            out += m.month + QLatin1Char('[');
            QStringList rows;
            for (const DateRow& r : m.rows)
                rows << r.displayDate + QLatin1Char('@') + QString::number(r.index);
            // Rows of a month appear in the order the group holds them, joined by commas.
            out += rows.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        out += QLatin1Char('}');
    }
    return out.toStdString();
}

struct GroupCase {
    const char* name;
    std::vector<const char*> labels;  // entry i has index 10 * i
    const char* expected;
};

// Case names, not bytes, in the test listings.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class DateGroupsTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(DateGroupsTest, GroupsAsTheSheetLists)
{
    const auto& c = GetParam();
    std::vector<Entry> entries;
    for (size_t i = 0; i < c.labels.size(); ++i)
        entries.push_back({QString::fromUtf8(c.labels[i]), int(10 * i)});
    // Grouping alone keeps first-met order; sortedForSheet puts the years in the sheet's order
    // before rendering.
    EXPECT_EQ(render(sortedForSheet(_groupDates(entries))), c.expected);
}

// A label is split on slash, dot or hyphen into parts, each part trimmed, and needs at least three
// parts. A four-character first part is the year with the month second; a five-character one is
// read as a day, so labels are otherwise taken as day, month, year. Two-digit years gain a leading
// 20. Months 1 to 12 become short names, leading zeros and all, and anything else keeps its text.
// Years sort descending as text, so "998" comes before "2024".
INSTANTIATE_TEST_SUITE_P(
    Labels, DateGroupsTest,
    ::testing::Values(
        GroupCase{"SlashDotAndYearFirstAgree",
                  {"31/12/2023", "31.12.23", "2023-12-31"},
                  "2023{Dec[31/12/2023@0,31.12.23@10,2023-12-31@20]}"},
        GroupCase{"LeadingZeroMonth", {"02/03/2023"}, "2023{Mar[02/03/2023@0]}"},
        GroupCase{"MonthFirstLogGroupsByDay", {"12/31/23", "12/30/23"}, "2023{31[12/31/23@0]30[12/30/23@10]}"},
        GroupCase{"FewerThanThreePartsLeftOut", {"Monday", "1/2", "", "5/6/2022"}, "2022{Jun[5/6/2022@30]}"},
        GroupCase{"YearsDescendingByText",
                  {"1/1/2023", "1/1/2024", "1/1/998"},
                  "998{Jan[1/1/998@20]}2024{Jan[1/1/2024@10]}2023{Jan[1/1/2023@0]}"},
        GroupCase{"MonthsInTheOrderFirstMet",
                  {"1/3/2023", "1/1/2023", "2/3/2023"},
                  "2023{Mar[1/3/2023@0,2/3/2023@20]Jan[1/1/2023@10]}"},
        GroupCase{"SameLabelTwiceKeepsBothPositions",
                  {"4/7/2021", "4/7/2021"},
                  "2021{Jul[4/7/2021@0,4/7/2021@10]}"},
        GroupCase{"TwoDigitYearsGetTwenty", {"1/1/99", "1/1/00"}, "2099{Jan[1/1/99@0]}2000{Jan[1/1/00@10]}"},
        GroupCase{"OtherYearLengthsStay", {"1/1/5", "1/1/123"}, "5{Jan[1/1/5@0]}123{Jan[1/1/123@10]}"},
        GroupCase{"PartsAreTrimmedLabelIsNot", {" 31 / 12 / 2023 "}, "2023{Dec[ 31 / 12 / 2023 @0]}"},
        GroupCase{"NoBreakSpaceAndByteOrderMarkAreTrimmed",
                  {"31/\xc2\xa0" "12/\xef\xbb\xbf" "23"},
                  "2023{Dec[31/\xc2\xa0" "12/\xef\xbb\xbf" "23@0]}"},
        GroupCase{"PartsAfterTheThirdIgnored", {"1.2.2023.5"}, "2023{Feb[1.2.2023.5@0]}"},
        GroupCase{"EmptyPartsCount", {"//2023"}, "2023{[//2023@0]}"},
        GroupCase{"YearFirstTakesTheSecondPartAsMonth", {"2023/1/5"}, "2023{Jan[2023/1/5@0]}"},
        GroupCase{"FiveCharacterFirstPartIsNoYear", {"20234/1/7"}, "7{Jan[20234/1/7@0]}"},
        GroupCase{"MonthOutsideOneToTwelveStays",
                  {"1/0/2023", "1/13/2023", "1/x/2023", "1/0012/2023"},
                  "2023{0[1/0/2023@0]13[1/13/2023@10]x[1/x/2023@20]Dec[1/0012/2023@30]}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without sortedForSheet, 2023 stays ahead of 2024 because it was met first.
TEST(DateGroupsOrderTest, GroupingKeepsTheOrderFirstMetUntilSorted)
{
    const std::vector<Entry> entries{{QStringLiteral("1/1/2023"), 0}, {QStringLiteral("1/1/2024"), 5}};
    const DateGroups groups = _groupDates(entries);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].year, QStringLiteral("2023"));
    EXPECT_EQ(groups[1].year, QStringLiteral("2024"));
}

TEST(DateGroupsOrderTest, TakesTheMessageListsDateIndex)
{
    const std::vector<dovrin::model::DateEntry> index{{QStringLiteral("31/12/2023"), 0},
                                                            {QStringLiteral("1/1/2024"), 7}};
    // The model's DateEntry works with the same call, and its indexes pass through unchanged.
    EXPECT_EQ(render(sortedForSheet(_groupDates(index))), "2024{Jan[1/1/2024@7]}2023{Dec[31/12/2023@0]}");
}

TEST(DateGroupsOrderTest, NoUsableLabelGivesNoGroups)
{
    const std::vector<Entry> entries{{QStringLiteral("Yesterday"), 0}, {QStringLiteral("12-2023"), 4}};
    // Labels with fewer than three parts, like "Yesterday" and "12-2023", are dropped, and with
    // every label dropped there are no groups at all.
    EXPECT_TRUE(_groupDates(entries).empty());
}

} // namespace
