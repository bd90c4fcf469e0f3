/*
 * Groups chat day labels into year and month groups for the jump-to-date sheet, then orders the
 * years for display. _addDate splits a label into three parts and picks its year and month text.
 * It looks for matching groups by scanning from the back, and appends a new year or month group
 * when none matches. sortedForSheet then orders the years descending, leaving months and rows as
 * they are.
 */
#include "model/date_groups.h"

#include "model/chat_reader.h"

#include <QStringView>

#include <algorithm>
#include <array>

namespace dovrin::model::date_picker {
namespace {

bool isSeparator(QChar c) { return c == u'-' || c == u'/' || c == u'.'; }

// The first three parts of the label, or fewer when it has fewer.
int firstParts(QStringView label, std::array<QStringView, 3>& parts)
{
    int found = 0;
    qsizetype start = 0;
    // The loop runs up to i == size so the text after the last separator counts as a part. It
    // stops after three parts, so "1-2-3-4" yields "1", "2", "3"; empty parts such as the middle
    // of "1//3" are kept.
    for (qsizetype i = 0; i <= label.size() && found < 3; ++i) {
        if (i == label.size() || isSeparator(label[i])) {
            parts[size_t(found++)] = label.sliced(start, i - start);
            start = i + 1;
        }
    }
    return found;
}

constexpr std::array<const char*, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 1 to 12 for a month number (leading zeros allowed), else 0.
int monthNumber(QStringView month)
{
    if (month.isEmpty())
        return 0;
    int value = 0;
    for (QChar c : month) {
        // A non-digit gives 0, and stopping once the value passes 12 keeps long digit runs from
        // overflowing. "00" also gives 0, so that month is kept as written.
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 12)
            return 0;
    }
    return value;
}

// The keys are compared without being built: a long chat has a date header per day, and
// nearly every one lands in the group of the one before.
bool isYear(const QString& key, QStringView yearText)
{
    // A two-digit year matches the key built by prefixing "20", so "24" matches "2024".
    if (yearText.size() == 2)
        return key.size() == 4 && key.startsWith(u"20") && QStringView(key).sliced(2) == yearText;
    return key == yearText;
}

bool isMonth(const QString& key, QStringView monthText, int number)
{
    return number ? key == QLatin1StringView(monthNames[size_t(number - 1)]) : key == monthText;
}

template <typename Groups, typename Same>
auto findFromBack(Groups& groups, Same same)
{
    // The scan starts from the back because the matching group is nearly always the last one.
    for (auto it = groups.end(); it != groups.begin();) {
        --it;
        if (same(*it))
            return it;
    }
    return groups.end();
}

} // namespace

void _addDate(DateGroups& groups, const QString& date, int index)
{
    std::array<QStringView, 3> parts;
    if (firstParts(date, parts) < 3)
        return;
    const QStringView first = trimmed(parts[0]);
    // A four-character first part means the year comes first, as in "2024-03-05". Otherwise the
    // year is the third part: "05.03.24" gives "24", filed as "2024", with month "03" filed as
    // "Mar".
    const QStringView yearText = first.size() == 4 ? first : trimmed(parts[2]);
    const QStringView monthText = trimmed(parts[1]);
    const int number = monthNumber(monthText);
    auto y = findFromBack(groups, [&](const YearGroup& g) { return isYear(g.year, yearText); });
    if (y == groups.end()) {
        QString year = yearText.size() == 2 ? QStringLiteral("20") + yearText.toString() : yearText.toString();
        y = groups.insert(groups.end(), YearGroup{std::move(year), {}});
    }
    auto m = findFromBack(y->months, [&](const MonthGroup& g) { return isMonth(g.month, monthText, number); });
    if (m == y->months.end()) {
        QString month = number ? QString::fromLatin1(monthNames[size_t(number - 1)]) : monthText.toString();
        m = y->months.insert(y->months.end(), MonthGroup{std::move(month), {}});
    }
    m->rows.push_back(DateRow{date, index});
}

DateGroups sortedForSheet(DateGroups groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const YearGroup& a, const YearGroup& b) { return a.year > b.year; });
    return groups;
}

} // namespace dovrin::model::date_picker
