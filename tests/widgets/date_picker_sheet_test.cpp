// The jump-to-date sheet in its dialog: the years and months as collapsible sections in
// their order, the rows, and a choice that closes the dialog before it is reported.

#include "components/chat_viewer/date_picker_sheet.h"
#include "support/media_test_window.h"

#include <QLabel>

using namespace dovrin;
using namespace dovrin::testing;

namespace {

// Fixture that opens the sheet over the home page and records each reported position, plus the
// navigator depth at the moment of each report.
class DatePickerSheetTest : public MediaTestWindow {
protected:
    // Delivers events after show so the dialog is built before the test looks at it; returns null
    // if show gave no route or its content is not a DatePickerSheet.
    DatePickerSheet* openSheet(std::vector<model::DateEntry> dates)
    {
        route = DatePickerSheet::show(home, std::move(dates), [this](int index) {
            chosen.push_back(index);
            // Taken inside the callback, so a value of 1 (only the home page left) proves the
            // dialog was popped before the choice was reported.
            depthWhenChosen = nav->depth();
        });
        deliverEvents();
        return route ? qobject_cast<DatePickerSheet*>(route->content()) : nullptr;
    }
    static QStringList titles(const std::vector<CollapsibleSection*>& sections)
    {
        QStringList out;
        for (auto* s : sections)
            out << s->title();
        return out;
    }
    static std::vector<CollapsibleSection*> subSections(CollapsibleSection* s)
    {
        std::vector<CollapsibleSection*> out;
        // Direct children only: the year's own month sections, not any section nested deeper
        // inside them.
        for (auto* c : s->childArea()->findChildren<CollapsibleSection*>(QString(), Qt::FindDirectChildrenOnly))
            out.push_back(c);
        return out;
    }
    static std::vector<QWidget*> rows(CollapsibleSection* month)
    {
        std::vector<QWidget*> out;
        // Rows are found by object name anywhere under the month's area, in the order findChildren
        // returns them.
        for (auto* w : month->childArea()->findChildren<QWidget*>(QStringLiteral("dateRow")))
            out.push_back(w);
        return out;
    }

    QPointer<Route> route;  // a closed route is deleted
    std::vector<int> chosen;
    int depthWhenChosen = -1;
};

// Labels in mixed formats, each with its position. "Monday" is not used, "15/06/998" gives year
// 998, "12/31/23" lands in a group titled "31", and "01/01/2024" appears twice with different
// positions.
const std::vector<model::DateEntry> kDates = {
    {"02/03/2023", 0}, {"31/12/2023", 4}, {"31.12.23", 9}, {"2023-12-31", 15}, {"12/31/23", 20},
    {"Monday", 24},    {"01/01/2024", 30}, {"15/06/998", 40}, {"01/01/2024", 44},
};

TEST_F(DatePickerSheetTest, ListsYearsThenMonthsCollapsedAtFirst)
{
    DatePickerSheet* sheet = openSheet(kDates);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(showsText(sheet, QStringLiteral("Jump to Date")));
    auto years = sheet->yearSections();
    // Years come out in reverse order of first appearance: 2023 (position 0), then 2024 (30), then
    // 998 (40) gives 998, 2024, 2023.
    EXPECT_EQ(titles(years), (QStringList{"998", "2024", "2023"}));
    for (auto* y : years) {
        EXPECT_FALSE(y->isExpanded());
        EXPECT_FALSE(y->childArea()->isVisible());
    }

    // Index 2 is 2023 because of that reversed order.
    CollapsibleSection* y2023 = years[2];
    clickOn(y2023->header());
    EXPECT_TRUE(y2023->isExpanded());
    auto months = subSections(y2023);
    // In the order first met, not calendar order; a month-first day gives its own group.
    EXPECT_EQ(titles(months), (QStringList{"Mar", "Dec", "31"}));
    for (auto* m : months)
        EXPECT_FALSE(m->childArea()->isVisible());

    clickOn(months[1]->header());
    auto dec = rows(months[1]);
    // Only the three day-first December labels; "12/31/23" went into the "31" group instead.
    ASSERT_EQ(dec.size(), 3u);
    QStringList texts;
    for (auto* r : dec) {
        EXPECT_TRUE(r->isVisible());
        texts << r->property("displayDate").toString();
    }
    EXPECT_EQ(texts, (QStringList{"31/12/2023", "31.12.23", "2023-12-31"}));

    // Closing a year hides what it holds; opening it again keeps the month open.
    clickOn(y2023->header());
    EXPECT_FALSE(dec[0]->isVisible());
    clickOn(y2023->header());
    EXPECT_TRUE(dec[0]->isVisible());
}

TEST_F(DatePickerSheetTest, ChoosingADayClosesTheDialogThenReportsItsPosition)
{
    DatePickerSheet* sheet = openSheet(kDates);
    ASSERT_NE(sheet, nullptr);
    CollapsibleSection* y2024 = sheet->yearSections()[1];
    clickOn(y2024->header());
    CollapsibleSection* jan = subSections(y2024)[0];
    clickOn(jan->header());
    auto days = rows(jan);
    // The same label twice: two rows, each with its own position.
    ASSERT_EQ(days.size(), 2u);
    // The second of the two 01/01/2024 rows, so the reported position is 44, not 30.
    clickOn(days[1]);
    deliverEvents();
    EXPECT_EQ(chosen, std::vector<int>{44});
    EXPECT_EQ(depthWhenChosen, 1);
    // The QPointer is null once the route is deleted, so either state counts as closed.
    EXPECT_TRUE(!route || !route->isActive());
}

TEST_F(DatePickerSheetTest, ClosingWithoutAChoiceReportsNothing)
{
    DatePickerSheet* sheet = openSheet(kDates);
    ASSERT_NE(sheet, nullptr);
    // A press at (5, 5) on the route's layer lands on the barrier outside the sheet.
    QTest::mouseClick(route->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    deliverEvents();
    EXPECT_TRUE(!route || !route->isActive());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(DatePickerSheetTest, NoUsableLabelLeavesOnlyTheTitle)
{
    // Neither label yields a year section, so the sheet has no sections at all.
    DatePickerSheet* sheet = openSheet({{"Monday", 0}, {"2023", 3}});
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->yearSections().empty());
    EXPECT_TRUE(showsText(sheet, QStringLiteral("Jump to Date")));
}

TEST_F(DatePickerSheetTest, ALongChatListsEveryYearInOrderOnceTheLoopHasRun)
{
    // Forty days in each of sixty years, oldest first as in a chat: more than the sheet
    // groups while it is built.
    std::vector<model::DateEntry> dates;
    // 60 years × 2 months × 20 days = 2400 entries, each position three times its index. The day
    // is unpadded and the month is padded to two digits, so the first entry is "1/01/1960" at
    // position 0.
    for (int year = 1960; year < 2020; ++year)
        for (int month = 1; month <= 2; ++month)
            for (int day = 1; day <= 20; ++day)
                dates.push_back({QStringLiteral("%1/%2/%3").arg(day).arg(month, 2, 10, QChar(u'0')).arg(year),
                                 int(dates.size()) * 3});
    DatePickerSheet* sheet = openSheet(dates);
    ASSERT_NE(sheet, nullptr);
    // Waits through later event-loop turns until the remaining years have been added.
    ASSERT_TRUE(spinUntil([&] { return sheet->listsAllYears(); }));
    deliverEvents();

    QStringList want;
    for (int year = 2019; year >= 1960; --year)
        want << QString::number(year);
    EXPECT_EQ(titles(sheet->yearSections()), want);
    // The years added later are shown and work like the first ones.
    CollapsibleSection* last = sheet->yearSections().back();
    EXPECT_TRUE(last->isVisible());
    clickOn(last->header());
    auto months = subSections(last);
    EXPECT_EQ(titles(months), (QStringList{"Jan", "Feb"}));
    ASSERT_FALSE(months.empty());
    clickOn(months[0]->header());
    auto days = rows(months[0]);
    ASSERT_EQ(days.size(), 20u);
    EXPECT_EQ(days[0]->property("displayDate").toString(), QStringLiteral("1/01/1960"));
    clickOn(days[0]);
    deliverEvents();
    EXPECT_EQ(chosen, std::vector<int>{0});
}

struct SizeCase {
    const char* name;
    QSize window;
    QSize sheet;
};
// Makes test listings show the case name rather than raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
class DatePickerSizeTest : public DatePickerSheetTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DatePickerSizeTest, TakesThreeQuartersOfTheWindowUpToTheDialogsLimit)
{
    window->resize(GetParam().window);
    deliverEvents();
    DatePickerSheet* sheet = openSheet(kDates);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), GetParam().sheet);
    // The sheet must lie at least 40 pixels inside the route's layer on every side.
    EXPECT_TRUE(route->widget()->rect().marginsRemoved(QMargins(40, 40, 40, 40)).contains(sheet->geometry()));
}

// In Large, both sides stop at 460×560. In Short, the height is 3/4 of 600 = 450 while the width
// stays 460. In Narrow, the height is 3/4 of 640 = 480, and the width of 320 equals 400 less two
// 40-pixel margins.
INSTANTIATE_TEST_SUITE_P(Windows, DatePickerSizeTest,
                         ::testing::Values(SizeCase{"Large", {1200, 860}, {460, 560}},
                                           SizeCase{"Short", {900, 600}, {460, 450}},
                                           SizeCase{"Narrow", {400, 640}, {320, 480}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
