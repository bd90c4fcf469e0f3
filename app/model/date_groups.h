#pragma once
// The jump-to-date sheet's grouping of the chat's day labels by year and month,
// without the widgets. Day-first order is assumed: a month-first log gets month groups
// named by day numbers.

#include <QString>

#include <vector>

namespace dovrin::model::date_picker {

inline constexpr const char* kTitle = "Jump to Date";

struct DateRow {
    QString displayDate;  // the day label exactly as the log wrote it
    int index = 0;        // list position of its date header
    bool operator==(const DateRow&) const = default;
};

struct MonthGroup {
    QString month;  // "Jan" … "Dec", or the month text as written when it is no month number
    std::vector<DateRow> rows;  // chat order
};

struct YearGroup {
    QString year;
    std::vector<MonthGroup> months;  // in the order first met
};

// Years and months in the order first met.
using DateGroups = std::vector<YearGroup>;

// Files one day label under its year and month; labels with fewer than three parts
// split at "-", "/" and "." are left out.
void _addDate(DateGroups& groups, const QString& date, int index);

// Groups any sequence of entries that carry `date` (text) and `index` (integer).
template <typename Entries>
DateGroups _groupDates(const Entries& entries)
{
    DateGroups groups;
    for (const auto& entry : entries)
        _addDate(groups, entry.date, entry.index);
    return groups;
}

// The years as the sheet lists them: descending by text, character by character, so
// 998 comes before 2024. Months and rows keep their order.
DateGroups sortedForSheet(DateGroups groups);

} // namespace dovrin::model::date_picker
