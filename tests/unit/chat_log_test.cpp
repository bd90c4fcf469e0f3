// The chat log's line grammar: the start pattern, the entry parser, the local user and
// the short time, all with ECMAScript's idea of white space and digits.

#include "model/chat_reader.h"

#include "support/escaped_text.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <ostream>
#include <string>

using namespace dovrin::model;
using dovrin::testing::escapedText;

namespace {

// Not fromUtf16: that would take a leading U+FEFF for a byte-order mark and drop it.
QString S(const char16_t* s) { return s ? QStringView(s).toString() : QString(); }

// ---- Worked examples --------------------------------------------------------------------

struct ExampleCase {
    const char16_t* entry;
    // Expected result of _messageStartMatches; a false row ends the test before the parser is
    // tried.
    bool starts;
    // Expected presence of a parse result; when it is false, every field below stays nullptr and
    // is never read.
    bool parses;
    const char16_t* timestamp = nullptr;
    const char16_t* dayLabel = nullptr;
    const char16_t* sender = nullptr;  // nullptr: a system line
    const char16_t* text = nullptr;
    // Expected _formatMacOSTime of the parsed timestamp, not of the whole entry.
    const char16_t* shortTime = nullptr;
};

// Lets gtest print a failing row as its escaped entry, so invisible characters show up in the
// output.
std::ostream& operator<<(std::ostream& os, const ExampleCase& c) { return os << escapedText(S(c.entry)); }

class WorkedExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(WorkedExample, SplitsAsTheGrammarSays)
{
    const ExampleCase& c = GetParam();
    const QString entry = S(c.entry);
    EXPECT_EQ(_messageStartMatches(entry), c.starts);
    if (!c.starts)
        return;  // never becomes an entry of its own
    const auto parsed = _parseWhatsAppLine(entry);
    // ASSERT rather than EXPECT: a wrong presence ends the test here, so the dereferences below
    // never touch an empty optional.
    ASSERT_EQ(parsed.has_value(), c.parses);
    if (!c.parses)
        return;
    EXPECT_EQ(parsed->timestamp, S(c.timestamp));
    // The day label is the timestamp's date part, as the rows show: "12/31/20, 10:15 PM" gives
    // "12/31/20".
    EXPECT_EQ(parsed->dayLabel, S(c.dayLabel));
    if (c.sender) {
        ASSERT_TRUE(parsed->sender.has_value());
        EXPECT_EQ(*parsed->sender, S(c.sender));
    } else {
        // gtest builds the streamed message only when the expectation fails, that is when a sender
        // exists, so the dereference runs only then.
        EXPECT_FALSE(parsed->sender.has_value()) << escapedText(*parsed->sender);
    }
    EXPECT_EQ(parsed->messageText, S(c.text));
    // Checked through the parsed timestamp, so each row also pins how the two functions chain:
    // "1/2/21, 9:05:07 AM" becomes "9:05 AM".
    EXPECT_EQ(_formatMacOSTime(parsed->timestamp), S(c.shortTime));
}

// The rows cover both timestamp forms, bracket and dash. Later colons stay in the text ("Re: the
// plan"). A system line has no name before the first colon, or an empty message, or an empty
// sender. One line's start matches but it lacks both the bracket and " - ", so it fails to parse.
// Three lines are refused at the start: no white space after the comma, only two date groups, and
// a one-digit minute.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedExample,
    ::testing::Values(
        ExampleCase{u"12/31/20, 10:15 PM - Ann Lee: see you", true, true, u"12/31/20, 10:15 PM", u"12/31/20",
                    u"Ann Lee", u"see you", u"10:15 PM"},
        ExampleCase{u"[31.12.20, 22:15:03] Ann Lee: see you", true, true, u"31.12.20, 22:15:03", u"31.12.20",
                    u"Ann Lee", u"see you", u"22:15"},
        ExampleCase{u"[1/2/21, 9:05:07 AM] Bo: Re: the plan", true, true, u"1/2/21, 9:05:07 AM", u"1/2/21", u"Bo",
                    u"Re: the plan", u"9:05 AM"},
        ExampleCase{u"2020-12-31 22:15 - Bo: hi", true, true, u"2020-12-31 22:15", u"2020-12-31", u"Bo", u"hi",
                    u"22:15"},
        ExampleCase{u"31/12/2020, 22:15 - Bo created group Trip", true, true, u"31/12/2020, 22:15", u"31/12/2020",
                    nullptr, u"Bo created group Trip", u"22:15"},
        ExampleCase{u"31/12/2020, 22:15 - Bo:", true, true, u"31/12/2020, 22:15", u"31/12/2020", nullptr, u"Bo:",
                    u"22:15"},
        ExampleCase{u"31/12/2020, 22:15 - : hello", true, true, u"31/12/2020, 22:15", u"31/12/2020", nullptr,
                    u": hello", u"22:15"},
        ExampleCase{u"12/31/20, 10:15 PM Ann: hi", true, false},
        ExampleCase{u"12/31/2020,10:15 - Ann: hi", false, false},
        ExampleCase{u"12/31 10:15 - Ann: hi", false, false},
        ExampleCase{u"1/2/21, 9:5 - Ann: hi", false, false},
        ExampleCase{u"Hello there", false, false}));

// ---- Start pattern: ECMAScript \s and \d -------------------------------------------------

struct StartCase {
    const char16_t* line;
    bool starts;
    // Printed by operator<< as the row's label in failure output.
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const StartCase& c) { return os << c.why; }

class StartPattern : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartPattern, MatchesLikeTheEcmaScriptPattern)
{
    EXPECT_EQ(_messageStartMatches(S(GetParam().line)), GetParam().starts) << escapedText(S(GetParam().line));
}

// Together the rows require the following. An optional bracket at position 0, then optional white
// space. Three digit groups of one to four, one to two and one to four digits, joined by slash,
// dot or hyphen in any mix. An optional comma with no white space before it, then at least one
// white space character. One or two hour digits, a colon and exactly two minute digits, with
// anything after.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPattern,
    ::testing::Values(
        StartCase{u"12/31/20,\u00A010:15 PM - A: x", true, "no-break space is white space"},
        StartCase{u"12/31/20, 10:15\u202FPM - A: x", true, "narrow no-break space after the time"},
        StartCase{u"12/31/20,\u202F10:15", true, "narrow no-break space as the separator"},
        StartCase{u"\uFEFF12/31/20, 10:15", true, "byte-order mark is white space before the date"},
        StartCase{u"[\u3000 12/31/20, 10:15", true, "ideographic space after the bracket"},
        StartCase{u"  \t12/31/20, 10:15", true, "leading blanks and tab"},
        StartCase{u"12/31/20,\u2028 10:15", true, "line separator is white space"},
        StartCase{u"12/31/20\u1680\u205F10:15", true, "no comma, Ogham and math spaces"},
        StartCase{u"12/31/20,\r10:15", true, "carriage return is white space"},
        StartCase{u"12/31/20,\u008510:15", false, "NEL is not ECMAScript white space"},
        StartCase{u"12/31/20,\u180E10:15", false, "Mongolian vowel separator is not white space"},
        StartCase{u"12/31/20,\u200B10:15", false, "zero-width space is not white space"},
        StartCase{u"\u200E12/31/20, 10:15", false, "a direction mark is not white space"},
        StartCase{u"\u0661\u0662/31/20, 10:15", false, "Arabic-Indic digits are not \\d (day)"},
        StartCase{u"12/31/20, \u0661\u0660:15", false, "Arabic-Indic digits are not \\d (hour)"},
        StartCase{u"12/31/20, 10:\u0661\u0665", false, "Arabic-Indic digits are not \\d (minutes)"},
        StartCase{u"12/31/20, 10:1\u0665", false, "one ASCII minute digit and one Arabic-Indic"},
        StartCase{u"\uFF11\uFF12/31/20, 10:15", false, "full-width digits are not \\d"},
        StartCase{u"\u06F1/2/21, 9:05", false, "extended Arabic-Indic digit"},
        StartCase{u"1234/12/1234, 1:00", true, "widest groups"},
        StartCase{u"12345/1/2, 1:00", false, "five digits in the first group"},
        StartCase{u"1/123/1, 1:00", false, "three digits in the middle group"},
        StartCase{u"1/1/12345, 1:00", false, "five digits in the last group"},
        StartCase{u"1/1/1, 123:00", false, "three hour digits"},
        StartCase{u"12.31-20, 10:15", true, "mixed separators"},
        StartCase{u"12:31:20, 10:15", false, "colon is no date separator"},
        StartCase{u"12/31/20 , 10:15", false, "white space before the comma"},
        StartCase{u"12/31/20,, 10:15", false, "two commas"},
        StartCase{u"12/31/20, 10:155", true, "anything may follow the minutes"},
        StartCase{u"12/31/20, 10:15", true, "nothing after the minutes"},
        StartCase{u"12/31/20, 10:1", false, "line ends inside the minutes"},
        StartCase{u"12/31/20, 10", false, "line ends before the colon"},
        StartCase{u"12/31/20,", false, "line ends after the comma"},
        StartCase{u"[[12/31/20, 10:15", false, "only one bracket"},
        StartCase{u" [12/31/20, 10:15", false, "the bracket must come first"},
        StartCase{u"", false, "empty line"},
        StartCase{u"[", false, "only a bracket"}));

TEST(StartPattern, LooksOnlyAtTheStartOfTheLine)
{
    // A date later in the line does not count: the match must begin at the first character.
    EXPECT_FALSE(_messageStartMatches(S(u"said 12/31/20, 10:15 - A: x")));
    // A multi-line text is single-line for the pattern: the match must be at position 0.
    EXPECT_FALSE(_messageStartMatches(S(u"hello\n12/31/20, 10:15 - A: x")));
    // The view's end is the line's end, even when the buffer goes on.
    const QString longer = S(u"12/31/20, 10:15 - A: x");
    // The first 13 characters, "12/31/20, 10:", stop before the minutes and fail; 15 take in "15"
    // and match, though the buffer holds more.
    EXPECT_FALSE(_messageStartMatches(QStringView(longer).first(13)));
    EXPECT_TRUE(_messageStartMatches(QStringView(longer).first(15)));
}

// ---- White space and trimming ---------------------------------------------------------------

TEST(EcmaSpace, IsExactlyTheWhiteSpaceAndLineTerminatorSet)
{
    // The 25 code points of ECMAScript WhiteSpace and LineTerminator: tab through carriage return,
    // space, no-break space, Ogham space mark, U+2000 to U+200A, the line and paragraph
    // separators, narrow no-break space, medium mathematical space, ideographic space and the
    // byte-order mark.
    const QList<char32_t> spaces = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002,
                                    0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    int found = 0;
    // Walks every code point, surrogates included, and checks both ways, so a missing member and
    // an extra one are each reported.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool expected = spaces.contains(c);
        if (isEcmaSpace(c) != expected) {
            ADD_FAILURE() << "U+" << std::hex << unsigned(c) << " should " << (expected ? "" : "not ")
                          << "be white space";
            // Gives up after the eleventh mismatch so a badly wrong set does not flood the output.
            if (++found > 10)
                break;
        }
    }
}

TEST(Trimmed, RemovesUnicodeWhiteSpaceAndByteOrderMarksOnly)
{
    // Every leading and trailing character here is removed, while the space between x and y stays.
    EXPECT_EQ(trimmed(S(u"\uFEFF\u00A0 \t x y \u202F\r\n\u3000")).toString(), S(u"x y"));
    // U+0085 is Unicode white space though \s leaves it out; U+200B is none.
    EXPECT_EQ(trimmed(S(u"\u0085x\u200B\u0085")).toString(), S(u"x\u200B"));
    // A text of nothing but white space and marks trims to empty, and so does a null string.
    EXPECT_TRUE(trimmed(S(u" \u2029\uFEFF ")).isEmpty());
    EXPECT_TRUE(trimmed(QString()).isEmpty());
}

// Lower-casing ASCII by hand agrees with the general mapping on any text: letters whose
// lower case has another length, capitals beside ASCII, pairs and lone surrogates.
TEST(LowerCased, AgreesWithTheGeneralMapping)
{
    const QStringList pieces{S(u"A"), S(u"z"), S(u"Q"), S(u" "), S(u"."), S(u"\u0130"), S(u"\u03A3"), S(u"\u1E9E"),
                             S(u"\u01C4"), S(u"\u00C4"), S(u"\u0301"), S(u"\U0001F600"), S(u"\U00010400"),
                             QString(QChar(0xD800)), S(u"\uFF21"), S(u"\n")};
    // A fixed seed makes every run draw the same texts, so a failure repeats.
    QRandomGenerator rng(5);
    for (int round = 0; round < 5000; ++round) {
        QString text;
        // Zero to eleven pieces, so the empty text is tried as well.
        for (int i = 0, n = int(rng.bounded(12)); i < n; ++i)
            text += pieces[int(rng.bounded(int(pieces.size())))];
        // ASSERT stops at the first differing text instead of reporting thousands.
        ASSERT_EQ(lowerCased(text), text.toLower()) << text.toStdString();
    }
    EXPECT_EQ(lowerCased(QString()), QString());
}

TEST(LowerCased, WindowsOfALongTextJoinToTheWholeLowerCased)
{
    // A long message is lower-cased a window at a time: cut anywhere the mapping allows,
    // the windows without their overlaps must give the whole text's lower-cased form, and
    // each must begin with the end of the one before. (Texts read from a log hold no lone
    // surrogate, which the general mapping turns depending on what stands around it.)
    const QStringList pieces{S(u"A"), S(u"z"), S(u" "), S(u"\u0130"), S(u"\u03A3"), S(u"\u1E9E"), S(u"\u00C4"),
                             S(u"\u0301"), S(u"\U0001F600"), S(u"\U00010400"), S(u"\uFF21")};
    // Seed 8 fixes the texts, each up to 299 pieces long, so long texts span many windows.
    QRandomGenerator rng(8);
    for (int round = 0; round < 400; ++round) {
        QString text;
        for (int i = 0, n = int(rng.bounded(300)); i < n; ++i)
            text += pieces[int(rng.bounded(int(pieces.size())))];
        // Overlap of zero to five characters; zero means windows follow each other with nothing
        // repeated.
        const qsizetype overlap = rng.bounded(6);
        LowerCasedWindows windows(text, overlap, 16);
        QString joined, previous;
        bool first = true;
        while (windows.next()) {
            const QString window = windows.window().toString();
            // The first window carries nothing over; later ones repeat at most the overlap, fewer
            // when the previous window was shorter. With overlap 3 after a 2-character window,
            // only 2 are compared and skipped.
            const qsizetype carried = first ? 0 : std::min(overlap, previous.size());
            ASSERT_EQ(window.left(carried), previous.right(carried)) << escapedText(text);
            // Only the part past the carried characters is new text.
            joined += window.mid(carried);
            previous = window;
            first = false;
        }
        // The joined windows must equal toLower of the whole, so no cut may split a mapping or
        // lose or repeat characters.
        ASSERT_EQ(joined, text.toLower()) << escapedText(text) << " overlap " << overlap;
    }
}

// ---- Parser details ------------------------------------------------------------------------

namespace {

struct ParseCase {
    const char* name;
    const char16_t* entry;
    const char16_t* sender;
    const char16_t* text;
    const char16_t* timestamp = nullptr;  // nullptr: not looked at
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class SplitLine : public ::testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(SplitLine, TakesTheSenderAndText)
{
    const ParseCase& c = GetParam();
    const auto parsed = _parseWhatsAppLine(S(c.entry));
    // Every row here has a sender; a system line or a failed parse stops the test at this point.
    ASSERT_TRUE(parsed && parsed->sender);
    EXPECT_EQ(*parsed->sender, S(c.sender));
    EXPECT_EQ(parsed->messageText, S(c.text));
    // Only rows that name a timestamp check it.
    if (c.timestamp) {
        EXPECT_EQ(parsed->timestamp, S(c.timestamp));
    }
}

// In the first row three spaces follow the colon and two stay: only one space is taken after the
// colon, inner line breaks stay, and the trailing CR, LF and no-break space go. Direction marks
// U+200E, U+200F and U+202A to U+202E vanish from timestamp, sender and text alike. NEL around the
// sender and at the end is trimmed though it is no ECMAScript space. The sender ends at the first
// colon, so later colons stay in the text.
INSTANTIATE_TEST_SUITE_P(
    Details, SplitLine,
    ::testing::Values(
        ParseCase{"KeepsInnerLineBreaksAndTrimsOnlyTheEnd", u"[1/2/21, 9:05] Bo:   first\r\n\r\nsecond\r\n\u00A0", u"Bo",
                  u"  first\r\n\r\nsecond"},
        ParseCase{"RemovesDirectionMarksBeforeSplitting",
                  u"\u200E[1/2/21, 9:05\u202A] \u200FBo\u202C: \u202Ehi\u202D\u202B", u"Bo", u"hi", u"1/2/21, 9:05"},
        ParseCase{"AMessageNeverEndsInANextLineCharacter", u"[1/2/21, 9:05] \u0085Bo\u0085: hi\n\u0085\u0085", u"Bo",
                  u"hi"},
        ParseCase{"TrimsTheSenderWithUnicodeWhiteSpace", u"1/2/21, 9:05 - \u00A0Ann Lee\u202F: hi: there", u"Ann Lee",
                  u"hi: there"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SystemCase {
    const char16_t* entry;
    const char16_t* text;
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const SystemCase& c) { return os << c.why; }

class SystemLine : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemLine, HasNoSender)
{
    const auto parsed = _parseWhatsAppLine(S(GetParam().entry));
    // A system line still parses; only its sender is absent.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->sender.has_value());
    EXPECT_EQ(parsed->messageText, S(GetParam().text));
}

// The end-to-end notice holds a colon yet has no sender, in either letter case. A name followed by
// nothing but white space gives the trimmed line "Bo:" as text. A sender of white space only
// leaves ": x". Nothing after the dash or bracket gives empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemLine,
    ::testing::Values(
        SystemCase{u"1/2/21, 9:05 - Messages and calls are end-to-end encrypted. Tap: learn more",
                   u"Messages and calls are end-to-end encrypted. Tap: learn more", "the notice"},
        SystemCase{u"[1/2/21, 9:05] MESSAGES AND CALLS ARE END-TO-END ENCRYPTED: x",
                   u"MESSAGES AND CALLS ARE END-TO-END ENCRYPTED: x", "the notice in upper case"},
        SystemCase{u"1/2/21, 9:05 - Bo: \u00A0", u"Bo:", "an empty message after a name"},
        SystemCase{u"1/2/21, 9:05 - \u00A0: x", u": x", "a sender of white space only"},
        SystemCase{u"1/2/21, 9:05 - ", u"", "nothing after the dash"},
        SystemCase{u"[1/2/21, 9:05]", u"", "nothing after the bracket"}));

TEST(ParseLine, RejectsEntriesWithoutTimestamp)
{
    // A bracket that never closes.
    EXPECT_FALSE(_parseWhatsAppLine(S(u"[1/2/21, 9:05 Bo: hi")));
    // Neither a bracket nor " - " follows the time.
    EXPECT_FALSE(_parseWhatsAppLine(S(u"1/2/21, 9:05 Bo: hi")));
    // A bracket holding only white space gives no timestamp.
    EXPECT_FALSE(_parseWhatsAppLine(S(u"[ \u00A0] Bo: hi")));
    // A dash with nothing before it.
    EXPECT_FALSE(_parseWhatsAppLine(S(u" - Bo: hi")));
    EXPECT_FALSE(_parseWhatsAppLine(QString()));
}

TEST(ParseLine, DayLabel)
{
    // No comma: the part before the first blank; neither comma nor blank: the whole timestamp.
    EXPECT_EQ(_parseWhatsAppLine(S(u"[2020-12-31T22:15] Bo: hi"))->dayLabel, S(u"2020-12-31T22:15"));
    // With a comma the label is the part before it, blank and time included.
    EXPECT_EQ(_parseWhatsAppLine(S(u"[2020-12-31 22:15, x] Bo: hi"))->dayLabel, S(u"2020-12-31 22:15"));
    // The part before the comma is trimmed, no-break space included.
    EXPECT_EQ(_parseWhatsAppLine(S(u"[31.12.20 \u00A0, 22:15] Bo: hi"))->dayLabel, S(u"31.12.20"));
}

TEST(ParseLine, BracketFormEndsAtTheFirstClosingBracket)
{
    // Once the first closing bracket ends the timestamp, the later brackets and " - " in the text
    // change nothing.
    const auto parsed = _parseWhatsAppLine(S(u"[1/2/21, 9:05] Bo: [sic] done - ok"));
    ASSERT_TRUE(parsed && parsed->sender);
    EXPECT_EQ(parsed->timestamp, S(u"1/2/21, 9:05"));
    EXPECT_EQ(parsed->messageText, S(u"[sic] done - ok"));
}

// ---- Local user ---------------------------------------------------------------------------

struct LocalUserCase {
    QStringList entries;
    QString expected;
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const LocalUserCase& c) { return os << c.why; }

class LocalUser : public ::testing::TestWithParam<LocalUserCase> {};

TEST_P(LocalUser, IsTheFirstSender)
{
    // An empty string is expected when no entry has a sender.
    EXPECT_EQ(_extractLocalUser(GetParam().entries), GetParam().expected);
}

// Several entries are skipped before the first sender: the encryption notice, a group-creation
// line, and an entry with neither bracket nor dash, which does not parse. The first sender wins
// even when another name comes again later. Non-ASCII names come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalUser,
    ::testing::Values(
        LocalUserCase{{}, QString(), "no entries"},
        LocalUserCase{{QStringLiteral("1/2/21, 9:05 - Ann created group Trip"),
                       QStringLiteral("1/2/21, 9:05 - Messages and calls are end-to-end encrypted: tap")},
                      QString(), "only system lines"},
        LocalUserCase{{QStringLiteral("1/2/21, 9:05 - Messages and calls are end-to-end encrypted: tap"),
                       QStringLiteral("12/31/20, 10:15 PM Ann: hi"),
                       QStringLiteral("[1/2/21, 9:06] Bo: hey"), QStringLiteral("[1/2/21, 9:07] Ann: hi")},
                      QStringLiteral("Bo"), "system and unparsable entries first"},
        LocalUserCase{{QStringLiteral("[1/2/21, 9:06] Zoë Ä: hey"), QStringLiteral("[1/2/21, 9:07] Ann: hi")},
                      QStringLiteral("Zoë Ä"), "the very first entry"}));

// ---- Short time ------------------------------------------------------------------------------

struct TimeCase {
    const char16_t* timestamp;
    const char16_t* shortTime;
    const char* why;
};

std::ostream& operator<<(std::ostream& os, const TimeCase& c) { return os << c.why; }

class ShortTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ShortTime, DropsSecondsAndKeepsTheSuffix)
{
    EXPECT_EQ(_formatMacOSTime(S(GetParam().timestamp)), S(GetParam().shortTime));
}

// The time is the trimmed part after the last comma, otherwise after the first blank, otherwise
// the whole text. Seconds are dropped only when that part is wholly one or two hour digits, two
// minute digits and two second digits, plus an optional am or pm in any case with or without white
// space before it. Any other text comes back as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortTime,
    ::testing::Values(
        TimeCase{u"1/2/21, 9:05:07\u202FPM", u"9:05\u202FPM", "narrow no-break space before PM stays"},
        TimeCase{u"1/2/21, 9:05:07pm", u"9:05pm", "suffix without white space, lower case"},
        TimeCase{u"1/2/21, 09:05:07 \u00A0aM", u"09:05 \u00A0aM", "mixed case, several spaces"},
        TimeCase{u"2020-12-31 22:15:03", u"22:15", "no comma: after the first blank"},
        TimeCase{u"22:15:03", u"22:15", "neither comma nor blank"},
        TimeCase{u"a, b,  22:15:03 ", u"22:15", "after the last comma"},
        TimeCase{u"  1/2/21,  9:05  ", u"9:05", "trimmed, no seconds"},
        TimeCase{u"1/2/21, 9.05 a.m.", u"9.05 a.m.", "dots are left as they are"},
        TimeCase{u"1/2/21, 9:05:07 a.m.", u"9:05:07 a.m.", "a suffix the pattern does not know"},
        TimeCase{u"1/2/21, 9:05:07 AMX", u"9:05:07 AMX", "the pattern must match to the end"},
        TimeCase{u"1/2/21, 9:05:7", u"9:05:7", "one-digit seconds"},
        TimeCase{u"1/2/21, 109:05:07", u"109:05:07", "three hour digits"},
        TimeCase{u"1/2/21, \u0669:\u0660\u0665:\u0660\u0667", u"\u0669:\u0660\u0665:\u0660\u0667",
                 "Arabic-Indic digits are not \\d"},
        TimeCase{u"1/2/21, 9:05:07\u0085PM", u"9:05:07\u0085PM", "NEL is not white space"},
        TimeCase{u"", u"", "empty"}));

} // namespace
