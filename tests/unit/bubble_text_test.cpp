// The text a bubble shows (soft breaks, links, highlight), line breaking over measured
// atoms, and the bubble width rule.

#include "components/chat_viewer/bubble_kinds.h"
#include "model/message_layout.h"
#include "model/rich_text.h"
#include "model/text_lines.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextLayout>

#include <atomic>
#include <limits>
#include <tuple>

using namespace dovrin::model;
using namespace dovrin::chat_viewer;

namespace {

// Where the zero-width spaces stand, counted in code points of the input before them.
std::vector<int> breakPositions(const QString& broken)
{
    // Positions are counted over the code points of the input only, because the inserted
    // zero-width spaces are skipped and not counted. For example, "aa😀" followed by a zero-width
    // space gives {3}.
    std::vector<int> at;
    int codePoints = 0;
    for (qsizetype i = 0; i < broken.size(); ++i) {
        if (broken[i] == QChar(zeroWidthSpace)) {
            at.push_back(codePoints);
            continue;
        }
        // A high surrogate and the low half after it make one code point, so the low half is
        // skipped and counted with it. A surrogate pair therefore moves the count by one, not two.
        if (broken[i].isHighSurrogate())
            ++i;
        ++codePoints;
    }
    return at;
}

// The expected breaks are code-point positions in the input, in the form breakPositions reports
// them.
struct SoftBreakCase {
    const char* name;
    QString text;
    std::vector<int> breaks;
};

class SoftBreak : public ::testing::TestWithParam<SoftBreakCase> {};

// Each case is checked two ways. The breaks must fall at the expected positions, and removing
// every zero-width space must give back the input unchanged.
TEST_P(SoftBreak, InsertsAZeroWidthSpaceAfterEveryTwentiethCodePointOfARun)
{
    const auto& c = GetParam();
    const QString out = _softBreak(c.text);
    EXPECT_EQ(breakPositions(out), c.breaks);
    QString without = out;
    without.remove(QChar(zeroWidthSpace));
    EXPECT_EQ(without, c.text) << "only break opportunities are added";
}

const QString emoji = QString::fromUtf8("😀");

// Worked counts: in blankRestarts, the count restarts after the blank at index 15, so the 20th 'b'
// ends at 15 + 1 + 20 = 36. In newlineAndTabRestart, the letters sit at 0–11, 13–24 and 26–45, so
// the break comes after the 20th 'c', at 46. In otherSpaceCounts, U+00A0 is the 11th code point,
// so the 20th code point is the 9th 'b'.
INSTANTIATE_TEST_SUITE_P(
    Runs, SoftBreak,
    ::testing::Values(
        SoftBreakCase{"fortyOneLetters", QString(41, u'a'), {20, 40}},
        SoftBreakCase{"exactlyTwenty", QString(20, u'a'), {20}},
        SoftBreakCase{"nineteen", QString(19, u'a'), {}},
        // A blank at position 15 restarts the count: 15 letters, a blank, then 26 letters.
        SoftBreakCase{"blankRestarts", QString(15, u'a') + u' ' + QString(26, u'b'), {36}},
        SoftBreakCase{"newlineAndTabRestart", QString(12, u'a') + u'\n' + QString(12, u'b') + u'\t' + QString(20, u'c'),
                      {46}},
        // No-break space and the like are not among the three that restart.
        SoftBreakCase{"otherSpaceCounts", QString(10, u'a') + QChar(0x00A0) + QString(10, u'b'), {20}},
        // A surrogate pair is one code point: 21 emoji get one break, after the 20th.
        SoftBreakCase{"surrogatePairs", emoji.repeated(21), {20}},
        SoftBreakCase{"empty", QString(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the emoji is the 20th code point and takes UTF-16 units 19 and 20. The break must come at
// unit 21, after both halves.
TEST(SoftBreak, NeverSplitsASurrogatePair)
{
    const QString out = _softBreak(QString(19, u'a') + emoji + QStringLiteral("z"));
    const qsizetype zw = out.indexOf(QChar(zeroWidthSpace));
    ASSERT_EQ(zw, 21) << "after the pair's low half";
    EXPECT_TRUE(out[zw - 1].isLowSurrogate());
}

// Ranges index the built text, which includes the inserted zero-width spaces, so pieces must be
// cut from rt.text and not from the input.
QString piece(const RichText& t, TextRange r) { return t.text.mid(r.start, r.length); }

TEST(ClickableText, TwoLinksBetweenWordsAndASearchInsideAUrlHighlightsNothingThere)
{
    const QString text = QStringLiteral("see https://example.com/docs and HTTP://Other.org/x?q=docs then docs");
    const RichText rt = _buildMacOSClickableText(text, QStringLiteral("docs"));
    ASSERT_EQ(rt.links.size(), 2u);
    EXPECT_EQ(rt.links[0].url, "https://example.com/docs");
    EXPECT_EQ(rt.links[1].url, "HTTP://Other.org/x?q=docs");
    QString shown = piece(rt, rt.links[0].range);
    // The URL is longer than 20 code points, so its range contains soft breaks. Only after they
    // are removed does the piece equal the stored url.
    shown.remove(QChar(zeroWidthSpace));
    EXPECT_EQ(shown, rt.links[0].url) << "the link shows its URL, soft-broken";
    ASSERT_EQ(rt.highlights.size(), 1u) << "only the plain 'docs' at the end";
    EXPECT_EQ(piece(rt, rt.highlights[0]), "docs");
    // Ranges are half-open, so a highlight may end exactly where a link starts, or start where it
    // ends, without overlapping.
    for (const auto& h : rt.highlights)
        for (const auto& l : rt.links)
            EXPECT_TRUE(h.end() <= l.range.start || h.start >= l.range.end());
}

TEST(ClickableText, LinkNeedsSomethingAfterTheSchemeAndEndsAtWhiteSpace)
{
    const RichText rt = _buildMacOSClickableText(QStringLiteral("http:// no, but https://a.b\u00A0c and http:/x"), {});
    ASSERT_EQ(rt.links.size(), 1u);
    EXPECT_EQ(rt.links[0].url, "https://a.b") << "U+00A0 is white space to the pattern";
}

struct LinkCase {
    const char* name;
    QString text;
    QStringList links;  // as matched, left to right
};

class WebLinks : public ::testing::TestWithParam<LinkCase> {};

// findWebLinks returns ranges into the text it was given, with no soft breaks, so the pieces are
// cut from c.text itself.
TEST_P(WebLinks, AreTheMatchesOfTheLinkPatternLeftToRight)
{
    const LinkCase& c = GetParam();
    QStringList found;
    for (const TextRange& r : findWebLinks(c.text))
        found << c.text.mid(r.start, r.length);
    EXPECT_EQ(found, c.links);
}

INSTANTIATE_TEST_SUITE_P(
    SchemeEdges, WebLinks,
    ::testing::Values(LinkCase{"GluedToAWord", QStringLiteral("xhttps://a b"), {QStringLiteral("https://a")}},
                      LinkCase{"AfterAFalseStart", QStringLiteral("httphttps://q"), {QStringLiteral("https://q")}},
                      LinkCase{"AnyCase", QStringLiteral("HTTPS://A hTTp://B"),
                               {QStringLiteral("HTTPS://A"), QStringLiteral("hTTp://B")}},
                      LinkCase{"SchemeWithoutBody", QStringLiteral("https:// http:/x s://y https://"), {}},
                      LinkCase{"SchemeInsideALink", QStringLiteral("ahttp://b://c,https://d e"),
                               {QStringLiteral("http://b://c,https://d")}},
                      LinkCase{"BareSeparators", QStringLiteral(":// ://x http://y"), {QStringLiteral("http://y")}}),
    [](const auto& info) { return std::string(info.param.name); });

struct HighlightCase {
    const char* name;
    QString text;
    QString query;
    QStringList pieces;  // the highlighted pieces as the text writes them
};

class Highlight : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(Highlight, MarksEveryOccurrenceIgnoringCaseWithoutOverlap)
{
    const auto& c = GetParam();
    const RichText rt = _buildMacOSClickableText(c.text, c.query);
    QStringList got;
    for (const auto& h : rt.highlights) {
        QString p = piece(rt, h);
        // The break inserted after an occurrence's last code point must lie outside the highlight
        // range. Otherwise the painted highlight would cover an invisible character.
        EXPECT_FALSE(p.endsWith(QChar(zeroWidthSpace))) << "a break after an occurrence stays outside it";
        p.remove(QChar(zeroWidthSpace));
        got << p;
    }
    EXPECT_EQ(got, c.pieces);
}

// Worked cases: after 18 'x', "abcd" puts 'b' at the 20th code point, so a break falls between 'b'
// and 'c' and the highlight spans 5 units. After 16 'x', 'd' is the 20th code point and the break
// follows it. Matching ignores case ("ABCD" finds "abcd"). With "aaaaa" and "aa", matches start at
// 0 and 2, and the last 'a' is left over.
INSTANTIATE_TEST_SUITE_P(
    Queries, Highlight,
    ::testing::Values(HighlightCase{"threeTimesAB", QStringLiteral("ABABAB"), QStringLiteral("ab"), {"AB", "AB", "AB"}},
                      HighlightCase{"noOverlap", QStringLiteral("aaaaa"), QStringLiteral("aa"), {"aa", "aa"}},
                      HighlightCase{"emptyQuery", QStringLiteral("anything"), QString(), {}},
                      // The match spans the break inserted after the 20th letter.
                      HighlightCase{"acrossABreak", QString(18, u'x') + QStringLiteral("abcd"), QStringLiteral("abcd"),
                                    {"abcd"}},
                      // Ends right where a break is inserted.
                      HighlightCase{"beforeABreak", QString(16, u'x') + QStringLiteral("abcd") + QStringLiteral("yy"),
                                    QStringLiteral("ABCD"), {"abcd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each line end keeps its unit count. "\r\n" becomes a zero-width space plus U+2028, a lone "\n"
// becomes U+2028, and the tab becomes a blank. Because of this, the highlight of "two" keeps the
// offset it has in the input.
TEST(ClickableText, LineEndsBecomeForcedBreaksWithoutChangingOffsets)
{
    const RichText rt = _buildMacOSClickableText(QStringLiteral("one\r\ntwo\nthree\tfour"), QStringLiteral("two"));
    EXPECT_EQ(rt.text, QStringLiteral("one\u200B\u2028two\u2028three four"));
    ASSERT_EQ(rt.highlights.size(), 1u);
    EXPECT_EQ(piece(rt, rt.highlights[0]), "two");
}

// --- line breaking -----------------------------------------------------------------------

TextAtom atom(int length, double ink, double space = 0, std::uint8_t flags = 0)
{
    // Widths are given in pixels and stored as 16-bit fixed point scaled by atomUnit. Length is in
    // UTF-16 units.
    TextAtom a;
    a.length = std::uint16_t(length);
    a.ink = std::uint16_t(ink * atomUnit);
    a.space = std::uint16_t(space * atomUnit);
    a.flags = flags;
    return a;
}

// lineLengths are the expected unit counts of the lines, in order. Each is the sum of the lengths
// of the atoms placed on that line.
struct BreakCase {
    const char* name;
    std::vector<TextAtom> atoms;
    double width;
    std::vector<int> lineLengths;
};

class BreakLines : public ::testing::TestWithParam<BreakCase> {};

// The lines must tile the text from 0 with no gap. Calling breakLines without an output vector
// must return the same count.
TEST_P(BreakLines, GreedyOverTheMeasuredRuns)
{
    const auto& c = GetParam();
    std::vector<TextLine> lines;
    const int n = breakLines(c.atoms, c.width, &lines);
    ASSERT_EQ(n, int(lines.size()));
    std::vector<int> lengths;
    int expectStart = 0;
    for (const auto& l : lines) {
        lengths.push_back(l.length);
        EXPECT_EQ(l.start, expectStart);
        expectStart += l.length;
    }
    EXPECT_EQ(lengths, c.lineLengths);
    EXPECT_EQ(breakLines(c.atoms, c.width), n) << "counting alone agrees";
}

// Worked cases. In wraps, 30 + 4 + 40 = 74 fits in 80, but adding 4 + 30 more would reach 108, so
// the third run starts a new line. In overlongWord, 20 fits but the glued word measures 4×30 = 120
// > 70. It is cut greedily: 30 + 30 = 60 fits, while a third piece would make 90. The second pair
// plus its blank and the last run would make 60 + 4 + 10 = 74, so each gets its own line. A forced
// break at the end leaves an empty last line, and no atoms still give one empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, BreakLines,
    ::testing::Values(
        BreakCase{"allFits", {atom(4, 30, 4), atom(5, 40)}, 100, {9}},
        BreakCase{"wraps", {atom(4, 30, 4), atom(5, 40, 4), atom(3, 30)}, 80, {9, 3}},
        // The blank after the last run of a line hangs: 30 + 4 + 46 = 80 fits exactly.
        BreakCase{"trailingBlankHangs", {atom(4, 30, 4), atom(5, 46, 4), atom(3, 10)}, 80, {9, 3}},
        BreakCase{"forcedBreak", {atom(4, 10, 0, TextAtom::MandatoryBreak), atom(3, 10)}, 500, {4, 3}},
        BreakCase{"forcedBreakLast", {atom(4, 10, 0, TextAtom::MandatoryBreak)}, 500, {4, 0}},
        // A word wider than a line is cut between its glued pieces, greedily.
        BreakCase{"overlongWord",
                  {atom(2, 20, 4), atom(1, 30), atom(1, 30, 0, TextAtom::Glued), atom(1, 30, 0, TextAtom::Glued),
                   atom(1, 30, 4, TextAtom::Glued), atom(2, 10)},
                  70, {2, 2, 2, 2}},
        // A single run wider than the line stays whole on a line of its own.
        BreakCase{"unbreakable", {atom(2, 10, 4), atom(3, 200), atom(2, 10)}, 50, {2, 3, 2}},
        BreakCase{"empty", {}, 100, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reference is Qt's own layout of each line's text with wrapping off. The trailing separators
// are stripped first, because breakLines lets them hang past the width.
TEST(TextMeasurer, MeasuredLinesMatchThePaintedOnes)
{
    // Lines are painted one layout each, with the characters the breaking gave them; the
    // widths measured in runs agree with the painted ones, and no line is wider than the
    // limit unless it is a single grapheme.
    const QFont font = LayoutFonts::standard().text;
    TextMeasurer m(font);
    const RichText rt = _buildMacOSClickableText(
        QStringLiteral("A longer message with several words, a https://example.com/a/very/long/path/that/wraps link,\n"
                       "a second paragraph and Donaudampfschifffahrtsgesellschaftskapitän at the end."),
        {});
    std::vector<TextAtom> atoms;
    m.measure(rt.text, atoms);
    // At 1000 the whole text fits on one line apart from the forced break. The narrower widths
    // force wrapping inside the link and inside the long compound word.
    for (double width : {140.0, 200.0, 260.0, 1000.0}) {
        std::vector<TextLine> lines;
        breakLines(atoms, width, &lines);
        int next = 0;
        for (const auto& l : lines) {
            EXPECT_EQ(l.start, next);
            next = l.start + l.length;
            QString text = rt.text.mid(l.start, l.length);
            // The blanks that end a line hang outside its width.
            while (!text.isEmpty() && (text.back() == QChar::LineSeparator || text.back() == u' '
                                       || text.back() == QChar(zeroWidthSpace)))
                text.chop(1);
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            // A tolerance of 1.5 px allows for rounding between the fixed-point atom widths and
            // Qt's shaping of the line as a whole.
            EXPECT_NEAR(line.naturalTextWidth(), l.width, 1.5) << "width " << width << " line " << text.toStdString();
            // Lines of a single unit may be wider than the limit, because nothing inside them can
            // be broken.
            if (l.length > 1) {
                EXPECT_LE(l.width, width + 0.01) << text.toStdString();
            }
        }
        EXPECT_EQ(next, rt.text.size()) << "every character was placed";
    }
    // With the width effectively unlimited, only the "\n", turned into U+2028, splits the text.
    // That gives exactly two lines.
    EXPECT_EQ(breakLines(atoms, 1e9), 2) << "the forced break, nothing else";
}

// highlightRanges works on the raw text, yet must return ranges into the built text. It must
// therefore account for every soft break inserted before a match, and skip matches inside links.
TEST(RichText, HighlightsFoundInOnePassAreThoseOfTheBuiltText)
{
    // Long texts get their highlights without building the whole text; they must be the
    // very ranges the built text marks, soft breaks, links and surrogate pairs included.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // one code point, two units
    const struct {
        const char* name;
        QString text;
        QString query;
    } cases[] = {
        {"plain", QStringLiteral("ab AB ab"), QStringLiteral("ab")},
        {"across inserted breaks", QStringLiteral("x").repeated(19) + QStringLiteral("abcd") + QStringLiteral("y").repeated(40),
         QStringLiteral("ab")},
        {"a break right after the match", QStringLiteral("x").repeated(18) + QStringLiteral("ab") + QStringLiteral("zz"),
         QStringLiteral("ab")},
        {"overlapping candidates", QStringLiteral("a").repeated(61), QStringLiteral("aa")},
        {"around links", QStringLiteral("see http://a.example/ab and ab then https://b.example/x ab"), QStringLiteral("ab")},
        {"surrogate pairs", (pair + QStringLiteral("ab")).repeated(30), QStringLiteral("ab")},
        {"pair in the query", (QStringLiteral("xy") + pair).repeated(25), QStringLiteral("y") + pair},
        {"line ends and tabs", QStringLiteral("ab\tab\r\nab\nab").repeated(12), QStringLiteral("b\ta")},
        {"no match", QStringLiteral("nothing here"), QStringLiteral("zz")},
    };
    for (const auto& c : cases) {
        const RichText built = _buildMacOSClickableText(c.text, c.query);
        EXPECT_EQ(highlightRanges(c.text, c.query), built.highlights) << c.name;
        // Every case except "no match" must produce a highlight, so that equality with an empty
        // result cannot pass by accident.
        EXPECT_FALSE(built.highlights.empty() && QString(c.name) != "no match") << c.name;
    }
    // An empty query highlights nothing, matching the emptyQuery case of the built text.
    EXPECT_TRUE(highlightRanges(QStringLiteral("abc"), {}).empty());
}

TEST(RichText, ADisplayedTextMadeInPartsIsTheBuiltText)
{
    // A long message's displayed form is made a part at a time from marks: every part must
    // be that of the built text, wherever a part starts against the marks, the soft-break
    // runs, the links' edges and the line ends that forDisplay turns.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"one endless word", QStringLiteral("abcdefghij").repeated(37)},
        {"links at the start, side by side and at the end",
         QStringLiteral("http://a.example/") + QStringLiteral("x").repeated(30) + QStringLiteral(" https://b.example/")
             + QStringLiteral("y").repeated(25) + QStringLiteral(" mid ") + QStringLiteral("z").repeated(45)
             + QStringLiteral(" HTTPS://c.example/end")},
        {"surrogate pairs across the twentieth place", (QStringLiteral("abc") + pair).repeated(40)},
        {"a carriage return where a run ends",
         QStringLiteral("x").repeated(19) + QStringLiteral("\r\n") + QStringLiteral("y").repeated(19)
             + QStringLiteral("\r\r\nz\r")},
        {"tabs, lone returns and blanks", QStringLiteral("a\tb\rc\n\nd   e\t\t").repeated(30)},
    };
    for (const auto& c : cases) {
        const RichText built = _buildMacOSClickableText(c.text, {});
        // The mark spacing runs from every unit, through an odd step, to a spacing larger than any
        // text here, which is the case of a single mark.
        for (const qsizetype markEvery : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", marks every " << markEvery);
            const DisplayedText shown(c.text, markEvery);
            // The size must be known without building the text, and it must equal the built
            // length, since line ends are replaced one for one.
            ASSERT_EQ(shown.size(), built.text.size());
            EXPECT_EQ(shown.mid(0, shown.size()), built.text);
            ASSERT_EQ(shown.links().size(), built.links.size());
            for (std::size_t k = 0; k < built.links.size(); ++k) {
                EXPECT_EQ(shown.links()[k].range, built.links[k].range);
                EXPECT_EQ(shown.links()[k].url, built.links[k].url);
            }
            // Windows start every third unit and have lengths 1, 2, 23 and 64, so they begin and
            // end at every kind of boundary. Near the end, built.text.mid clips at the text's end,
            // and shown.mid must return the same clipped tail.
            for (qsizetype from = 0; from < built.text.size(); from += 3)
                for (const qsizetype length : {1, 2, 23, 64})
                    ASSERT_EQ(shown.mid(from, length), built.text.mid(from, length)) << from << "+" << length;
        }
    }
}

TEST(TextMeasurer, AWordTableBreaksExactlyLikeTheAtomsWrittenOut)
{
    // The long-text form keeps each distinct word once; at every width it must give the
    // very lines the atoms of the whole text give, so the height stays the same.
    const QFont font = LayoutFonts::standard().text;
    const QString prose = QStringLiteral("the meeting was moved to Thursday because nobody could find a room, ");
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"prose with paragraphs", (prose.repeated(40) + u'\n').repeated(6)},
        {"one endless word", QStringLiteral("abcdefghijklmnopqrstuvwxyzWWWWMMMM").repeated(300)},
        {"blank runs and forced breaks", QStringLiteral("a   b\n\n\n   c ").repeated(200) + QString(u' ').repeated(70000)},
        {"links and wide words", QStringLiteral("see https://example.com/a/very/long/path/that/wraps and "
                                                "Donaudampfschifffahrtsgesellschaftskapitän ")
                                     .repeated(50)},
        {"ends with a forced break", prose.repeated(3) + u'\n'},
        {"punctuation around blanks",
         QString::fromUtf8("He said \u201Cyes\u201D (really) \u2014 \u201Cno\u201D; 1,000.50 $ 20% 3/4 a-b c\u2014d "
                           "e/f \u00ABg\u00BB \u00BFh? x ) ( y \"z\" ")
             .repeated(60)},
        {"scripts and clusters",
         QString::fromUtf8("hello \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E07\u0E48\u0E32\u0E22 world "
                           "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 text \u0645\u0631\u062D\u0628\u0627 "
                           "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7 ok ")
             .repeated(40)},
    };
    for (const auto& t : texts) {
        // Both forms measure the displayed text, with soft breaks and U+2028, not the raw message.
        // That is why the line starts are comparable.
        const QString shown = _buildMacOSClickableText(t.text, {}).text;
        std::vector<TextAtom> atoms;
        TextMeasurer(font).measure(shown, atoms);
        WordTable table;
        // measureWords returns true once it has run to the end, with no cancel flag given.
        ASSERT_TRUE(TextMeasurer(font).measureWords(shown, table));
        // Every text here repeats its words, so a table that stores each distinct word once must
        // have fewer words than sequence entries.
        EXPECT_LT(table.words.size(), table.sequence.size()) << t.name << ": repeated words are kept once";
        // Looked at in small windows, the text gives the same words, in the same order.
        WordTable windowed;
        // The last argument makes the measurer read the text in 128-unit windows. The windowed
        // table must list the same word lengths in the same order as the one-pass table.
        ASSERT_TRUE(TextMeasurer(font).measureWords(shown, windowed, nullptr, 128));
        ASSERT_EQ(windowed.sequence.size(), table.sequence.size()) << t.name;
        for (std::size_t i = 0; i < table.sequence.size(); ++i)
            ASSERT_EQ(windowed.words[windowed.sequence[i]].length, table.words[table.sequence[i]].length)
                << t.name << " word " << i;
        // Made a window at a time from the message's own text, as a long message is: each
        // window's units are gone once the next is asked for.
        const DisplayedText displayed(t.text, 50);
        // The window is kept outside the callback so that the returned QStringView stays valid
        // after the callback returns. Each call replaces it, so the measurer must be done with the
        // previous window before it asks for the next.
        QString window;
        WordTable fromParts;
        ASSERT_TRUE(TextMeasurer(font).measureWords(
            displayed.size(),
            [&](qsizetype from, qsizetype to) {
                window = displayed.mid(from, to - from);
                return QStringView(window);
            },
            fromParts, nullptr, 128));
        // The widths run from far narrower than most words (40) to unlimited (1e9). This exercises
        // cutting inside words as well as the forced breaks alone.
        for (double width : {40.0, 136.0, 300.0, 496.0, 1e9}) {
            std::vector<TextLine> inWindows, inParts;
            breakLines(windowed, width, &inWindows);
            breakLines(fromParts, width, &inParts);
            std::vector<TextLine> expected, actual;
            // The lines from the full atom list are the reference. The word table must give the
            // same count, starts, lengths and widths, whether or not it fills an output vector.
            const int n = breakLines(atoms, width, &expected);
            EXPECT_EQ(breakLines(table, width, &actual), n) << t.name << " at " << width;
            EXPECT_EQ(breakLines(table, width), n) << t.name << " at " << width << ", counting alone";
            ASSERT_EQ(actual.size(), expected.size()) << t.name << " at " << width;
            ASSERT_EQ(inWindows.size(), expected.size()) << t.name << " at " << width << ", in windows";
            ASSERT_EQ(inParts.size(), expected.size()) << t.name << " at " << width << ", made in parts";
            for (std::size_t i = 0; i < actual.size(); ++i) {
                // For the windowed and part-built tables, the starts and widths are compared line
                // by line. Together with the equal line count, this fixes where each line begins.
                EXPECT_EQ(inParts[i].start, expected[i].start) << t.name << " at " << width << " line " << i;
                EXPECT_EQ(inParts[i].width, expected[i].width) << t.name << " at " << width << " line " << i;
                EXPECT_EQ(actual[i].start, expected[i].start) << t.name << " at " << width << " line " << i;
                EXPECT_EQ(actual[i].length, expected[i].length) << t.name << " at " << width << " line " << i;
                EXPECT_EQ(actual[i].width, expected[i].width) << t.name << " at " << width << " line " << i;
                EXPECT_EQ(inWindows[i].start, expected[i].start) << t.name << " at " << width << " line " << i;
                EXPECT_EQ(inWindows[i].width, expected[i].width) << t.name << " at " << width << " line " << i;
            }
        }
    }
}

TEST(TextMeasurer, AWordTableMeasuredInPartsIsTheOnePassOne)
{
    // A huge text is measured in parts on several threads. The parts' nominal ends fall
    // anywhere (inside words, blank runs, emoji clusters, between the halves of a
    // surrogate pair); the merged table must be the one pass's, word for word and number
    // for number, so heights and painting do not depend on how it was cut.
    const QFont font = LayoutFonts::standard().text;
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"prose with paragraphs",
         (QStringLiteral("the meeting was moved to Thursday because nobody could find a room, ").repeated(12) + u'\n')
             .repeated(4)},
        {"one endless word", QStringLiteral("abcdefghijklmnopqrstuvwxyzWWWWMMMM").repeated(60)},
        {"emoji, flags and astral letters",
         QString::fromUtf8("ok \U0001F468\u200D\U0001F469\u200D\U0001F467 a\U0001F600b \U0001F1E9\U0001F1EA"
                           "\U0001F1EB\U0001F1F7 \U0001D400\U0001D401x y\u0301 z\n")
             .repeated(40)},
        {"blank runs and forced breaks", QStringLiteral("a   b\n\n\n   c ").repeated(60)},
        {"text without a fresh place", QString::fromUtf8("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8").repeated(200)},
    };
    for (const auto& t : texts) {
        const QString shown = _buildMacOSClickableText(t.text, {}).text;
        WordTable whole;
        ASSERT_TRUE(TextMeasurer(font).measureWords(shown, whole, nullptr, 128));
        // The provider returns an owned copy of each requested span. Parts may therefore be read
        // on any thread without sharing a view.
        const auto copy = [&shown](qsizetype from, qsizetype to) { return shown.mid(from, to - from); };
        // A part size of 1 puts a part boundary between every pair of units, including inside
        // surrogate pairs. A size of shown.size() makes the whole text one part.
        for (const qsizetype partUnits : {qsizetype(1), qsizetype(3), qsizetype(17), qsizetype(250), shown.size()}) {
            SCOPED_TRACE(testing::Message() << t.name << ", parts of " << partUnits);
            WordTable parted;
            // The parts are 'partUnits' units long, and each is read in 128-unit windows. No
            // cancel flag is given, so the call must succeed.
            ASSERT_TRUE(TextMeasurer::measureWordsInParts(font, shown.size(), copy, parted, nullptr, partUnits, 128));
            ASSERT_EQ(parted.sequence.size(), whole.sequence.size());
            // The sequence entries must be the same word indices. The merge must therefore number
            // distinct words in the same first-seen order as the single pass.
            for (std::size_t i = 0; i < whole.sequence.size(); ++i)
                ASSERT_EQ(parted.sequence[i], whole.sequence[i]) << "word " << i;
            ASSERT_EQ(parted.words.size(), whole.words.size());
            for (std::size_t w = 0; w < whole.words.size(); ++w) {
                const WordTable::Word& a = parted.words[w];
                const WordTable::Word& b = whole.words[w];
                ASSERT_EQ(a.length, b.length) << "word " << w;
                ASSERT_EQ(a.ink, b.ink) << "word " << w;
                ASSERT_EQ(a.lastSpace, b.lastSpace) << "word " << w;
                ASSERT_EQ(a.mandatory, b.mandatory) << "word " << w;
                ASSERT_EQ(a.atomCount, b.atomCount) << "word " << w;
                // Atoms are reached through each table's own firstAtom. Only their contents must
                // agree, not where they sit in the atoms array.
                for (std::uint32_t k = 0; k < a.atomCount; ++k) {
                    const TextAtom& x = parted.atoms[a.firstAtom + k];
                    const TextAtom& y = whole.atoms[b.firstAtom + k];
                    ASSERT_EQ(std::tie(x.length, x.ink, x.space, x.flags), std::tie(y.length, y.ink, y.space, y.flags))
                        << "word " << w << " atom " << k;
                }
            }
        }
        // The flag is already set before the call, so measuring must stop and return false.
        std::atomic<bool> cancel{true};
        WordTable cancelled;
        EXPECT_FALSE(TextMeasurer::measureWordsInParts(font, shown.size(), copy, cancelled, &cancel, 17, 128))
            << t.name;
    }
}

TEST(TextMeasurer, AMeasurerThatHasSeenManyWordsMeasuresLikeANewOne)
{
    // A measurer keeps the widths of the runs it shaped; thousands of distinct runs (the
    // table grows many times and its slots collide), runs that differ in one unit, in
    // length only or by case, must each still get their own width.
    const QFont font = LayoutFonts::standard().text;
    QStringList texts;
    // For i = 5, a line reads "w5 W5 w5w ffffff ab5". The runs differ by case, by one trailing
    // unit, or by length only, and 'ab' takes just seven suffixes, so many runs recur. With 6000
    // such lines, the measurer's stored widths grow well past their first size.
    for (int i = 0; i < 6000; ++i)
        texts << QStringLiteral("w%1 W%1 w%1w %2 ab%3").arg(i).arg(QString(QChar(u'a' + i % 26)).repeated(1 + i % 40)).arg(i % 7);
    texts << QStringLiteral("iiii mmmm iiim mmmi Ii iI ii ") + QString::fromUtf8("\xC3\xA9 e\xCC\x81 \xF0\x9F\x98\x80");
    // One measurer shapes every text in turn, so its stored widths hold runs from all of them by
    // the time the checks start.
    const TextMeasurer seasoned(font);
    std::vector<TextAtom> scratch;
    for (const QString& text : texts)
        seasoned.measure(text, scratch);
    // The walk goes back from the last text in steps of 37. It samples texts throughout the
    // sequence and always includes the final one.
    for (qsizetype i = texts.size() - 1; i >= 0; i -= 37) {
        std::vector<TextAtom> warm, cold;
        seasoned.measure(texts[i], warm);
        TextMeasurer(font).measure(texts[i], cold);
        ASSERT_EQ(warm.size(), cold.size()) << texts[i].toStdString();
        for (std::size_t k = 0; k < warm.size(); ++k) {
            // Each atom's ink, space and length must equal, exactly, those from a fresh measurer
            // that has shaped nothing before.
            ASSERT_EQ(warm[k].ink, cold[k].ink) << texts[i].toStdString() << " atom " << k;
            ASSERT_EQ(warm[k].space, cold[k].space) << texts[i].toStdString() << " atom " << k;
            ASSERT_EQ(warm[k].length, cold[k].length) << texts[i].toStdString() << " atom " << k;
        }
    }
}

// The flag is set before measuring starts.
TEST(TextMeasurer, MeasuringWordsStopsWhenCancelled)
{
    const QString text = QStringLiteral("word ").repeated(100000);
    std::atomic<bool> cancel{true};
    WordTable table;
    // With the flag already set, measureWords returns false.
    EXPECT_FALSE(TextMeasurer(LayoutFonts::standard().text).measureWords(text, table, &cancel));
    // The sequence must stop short of the 100000 words in the text, so measuring stops before
    // reaching the end.
    EXPECT_LT(table.sequence.size(), 100000u);
}

// --- the bubble frame's width -------------------------------------------------------------

struct WidthCase {
    const char* name;
    double available;
    MessageKind kind;
    double expected;
};

class BubbleWidth : public ::testing::TestWithParam<WidthCase> {};

// The expected numbers follow the rule in the name. For 552, 552 × 0.72 = 397.44. For 200, 144 is
// raised to the floor of 160. For 1000, 720 is held to each kind's cap: 520 for text, 280 for an
// image.
TEST_P(BubbleWidth, GrowsToSeventyTwoPercentWithinFloorAndCap)
{
    const auto& c = GetParam();
    // The cap comes from each kind's metrics, and the available width is the only other input.
    EXPECT_DOUBLE_EQ(bubbleMaxWidth(c.available, bubbleKind(c.kind).metrics.maxCapWidth), c.expected);
}

// An infinite available width leaves only the cap in effect.
constexpr double unbounded = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Rule, BubbleWidth,
    ::testing::Values(WidthCase{"text552", 552, MessageKind::Text, 397.44},
                      WidthCase{"text200", 200, MessageKind::Text, 160},
                      WidthCase{"call200", 200, MessageKind::Call, 160},
                      WidthCase{"image200", 200, MessageKind::Image, 160},
                      WidthCase{"archive200", 200, MessageKind::Archive, 160},
                      WidthCase{"text1000", 1000, MessageKind::Text, 520},
                      WidthCase{"image1000", 1000, MessageKind::Image, 280},
                      WidthCase{"audio1000", 1000, MessageKind::Audio, 310},
                      WidthCase{"pdf1000", 1000, MessageKind::Pdf, 320},
                      WidthCase{"archive1000", 1000, MessageKind::Archive, 340},
                      WidthCase{"call1000", 1000, MessageKind::Call, 260},
                      WidthCase{"unbounded", unbounded, MessageKind::Link, 520}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

