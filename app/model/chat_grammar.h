#pragma once
// The grammar of a chat log: where an entry starts, how it splits into its parts, white
// space as the log's patterns see it. Plain logic without widgets. Patterns follow
// ECMAScript semantics: \s is any Unicode white space, \d an ASCII digit.

#include <QString>
#include <QStringView>

#include <optional>

namespace dovrin::model {


// One message entry split into its parts; dates and times stay text.
struct ParsedLine {
    QString timestamp;
    QString dayLabel;
    std::optional<QString> sender;  // absent for a system line
    QString messageText;
};

// The same parts as views: into the entry, or into `cleaned` when direction marks had to
// go first. Nothing of the text is copied, so a message of many megabytes costs nothing
// here; the views hold while the entry does (and `cleaned` wherever it is moved).
struct ParsedView {
    QString cleaned;  // the entry without direction marks, where it held any
    QStringView timestamp;
    QStringView dayLabel;
    std::optional<QStringView> sender;
    QStringView messageText;
};
std::optional<ParsedView> parseEntry(QStringView entry);

// The message-start pattern ^\[?\s*\d{1,4}[./-]\d{1,2}[./-]\d{1,4},?\s+\d{1,2}:\d{2}
bool _messageStartMatches(QStringView line);

std::optional<ParsedLine> _parseWhatsAppLine(QStringView entry);

// The short time a bubble shows, e.g. "9:05 AM" for "1/2/21, 9:05:07 AM".
QString _formatMacOSTime(const QString& timestamp);

// True for Unicode white space as ECMAScript's \s sees it, and for U+FEFF.
bool isEcmaSpace(char32_t c);
// Trims Unicode white space (U+0085 among it, unlike \s) and U+FEFF from both ends.
QStringView trimmed(QStringView s);
// What s.toLower() gives, with ASCII turned here: most of a chat's text is ASCII, which the
// general mapping looks up unit by unit in its tables.
QString lowerCased(const QString& s);

// The lower-cased form of a text too long to be held lower-cased beside itself, a window
// at a time: each window is what lowerCased gives for its part of the text, and begins with
// the last `overlap` units of the window before, so that every run of up to overlap + 1
// units of the lower-cased text stands whole in one window.
class LowerCasedWindows {
public:
    explicit LowerCasedWindows(QStringView text, qsizetype overlap, qsizetype window = qsizetype(1) << 16);
    // Moves to the next window; false after the last.
    bool next();
    QStringView window() const { return buffer_; }

private:
    QStringView text_;
    qsizetype overlap_;
    qsizetype window_;
    qsizetype at_ = 0;  // where the text not yet lowered starts
    bool started_ = false;
    QString buffer_;
};

// The pieces of the patterns, inline because the reader runs them on every line of a log.
namespace grammar {

inline constexpr bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// U+200E, U+200F and U+202A..U+202E: invisible marks some exporters put around names
// and timestamps; they would otherwise defeat the start pattern.
inline constexpr bool isDirectionMark(char32_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E);
}

inline constexpr bool ecmaSpace(char32_t c)
{
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// What trimming and blank lines take for white space: Unicode's White_Space, which adds
// U+0085 (NEL) to the pattern's \s, and U+FEFF.
inline constexpr bool trimSpace(char32_t c) { return c == 0x85 || ecmaSpace(c); }

inline bool isBlank(QStringView s)
{
    for (QChar c : s)
        if (!trimSpace(c.unicode()))
            return false;
    return true;
}

// Takes between min and max ASCII digits at p. The pattern's digit runs are always followed
// by something that is not a digit, so greedy taking without backtracking matches exactly
// what the regular expression would.
inline bool takeDigits(const char16_t*& p, const char16_t* e, int min, int max)
{
    int n = 0;
    while (n < max && p < e && isAsciiDigit(*p)) {
        ++p;
        ++n;
    }
    return n >= min;
}

inline bool takeDateSeparator(const char16_t*& p, const char16_t* e)
{
    if (p < e && (*p == u'.' || *p == u'/' || *p == u'-')) {
        ++p;
        return true;
    }
    return false;
}

// ^\[?\s*\d{1,4}[./-]\d{1,2}[./-]\d{1,4},?\s+\d{1,2}:\d{2}
inline bool startMatches(QStringView line)
{
    const char16_t* p = line.utf16();
    const char16_t* e = p + line.size();
    if (p < e && *p == u'[')
        ++p;
    while (p < e && ecmaSpace(*p))
        ++p;
    if (!takeDigits(p, e, 1, 4) || !takeDateSeparator(p, e) || !takeDigits(p, e, 1, 2)
        || !takeDateSeparator(p, e) || !takeDigits(p, e, 1, 4))
        return false;
    if (p < e && *p == u',')
        ++p;
    const char16_t* spaces = p;
    while (p < e && ecmaSpace(*p))
        ++p;
    if (p == spaces)
        return false;
    if (!takeDigits(p, e, 1, 2) || p >= e || *p != u':')
        return false;
    ++p;
    return takeDigits(p, e, 2, 2);
}

} // namespace grammar

} // namespace dovrin::model
