/*
 * Sorts chat date labels into years, each holding months that hold the labels with their indexes,
 * for the date picker sheet. _addDate splits one label on '-', '/' or '.' and takes the year from
 * the first part when it has four characters, otherwise from the third. It always takes the month
 * from the second part. Years, months and rows keep the order in which labels arrive, and
 * sortedForSheet then reorders only the years, newest first.
 */
#include "components/chat_viewer/date_groups.h"

#include "components/chat_viewer/chat_log.h"

#include <QStringView>

#include <algorithm>
#include <array>

namespace dovrin::date_picker {
namespace {

bool isSeparator(QChar c) { return c == u'-' || c == u'/' || c == u'.'; }

// The first three parts of the label, or fewer when it has fewer.
int firstParts(QStringView label, std::array<QStringView, 3>& parts)
{
    int found = 0;
    qsizetype start = 0;
    // Position label.size() counts as a final separator, so the last part is taken too:
    // "15/03/2021" gives "15", "03" and "2021", while "2021-03" gives only two parts.
    for (qsizetype i = 0; i <= label.size() && found < 3; ++i) {
        if (i == label.size() || isSeparator(label[i])) {
            parts[size_t(found++)] = label.sliced(start, i - start);
            start = i + 1;
        }
    }
    return found;
}

QString monthName(QStringView month)
{
    static const std::array<const char*, 12> names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month.isEmpty())
        return month.toString();
    // Only ASCII digits worth 1 to 12 become a name: "03" gives "Mar", while "13", "0" or "3a"
    // come back unchanged. Stopping past 12 also keeps a long digit run from overflowing value.
    int value = 0;
    for (QChar c : month) {
        if (c < u'0' || c > u'9')
            return month.toString();
        value = value * 10 + (c.unicode() - u'0');
        if (value > 12)
            return month.toString();
    }
    if (value < 1)
        return month.toString();
    return QString::fromLatin1(names[size_t(value - 1)]);
}

} // namespace

void _addDate(DateGroups& groups, const QString& date, int index)
{
    std::array<QStringView, 3> parts;
    if (firstParts(date, parts) < 3)
        return;
    const QStringView first = chat_log::trimmed(parts[0]);
    // For "15/03/21" the first part is not four long, so the third part "21" is used and widened
    // below to "2021".
    QStringView yearText = first.size() == 4 ? first : chat_log::trimmed(parts[2]);
    QString year = yearText.size() == 2 ? QStringLiteral("20") + yearText.toString() : yearText.toString();
    const QString month = monthName(chat_log::trimmed(parts[1]));

    // Linear searches, so groups and rows stay in arrival order.
    auto y = std::find_if(groups.begin(), groups.end(), [&](const YearGroup& g) { return g.year == year; });
    if (y == groups.end())
        y = groups.insert(groups.end(), YearGroup{std::move(year), {}});
    auto m = std::find_if(y->months.begin(), y->months.end(), [&](const MonthGroup& g) { return g.month == month; });
    if (m == y->months.end())
        m = y->months.insert(y->months.end(), MonthGroup{month, {}});
    m->rows.push_back(DateRow{date, index});
}

DateGroups sortedForSheet(DateGroups groups)
{
    // Compares year strings, not numbers; the stable sort keeps equal years in place and leaves
    // each year's months in arrival order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const YearGroup& a, const YearGroup& b) { return a.year > b.year; });
    return groups;
}

} // namespace dovrin::date_picker
