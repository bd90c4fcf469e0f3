/*
 * Text handling for chat export lines: lower-casing that sends only non-ASCII runs through Qt's
 * general mapping, windowed lower-casing that carries an overlap between windows, trimming,
 * splitting a line into timestamp, day label, sender and message, and cutting a time to hours and
 * minutes. parseEntry returns views into its input or its own cleaned copy; _parseWhatsAppLine
 * copies them into owned strings.
 */
#include "model/chat_grammar.h"

#include <algorithm>

namespace dovrin::model {

using namespace grammar;

namespace {

bool containsDirectionMark(QStringView s)
{
    for (QChar c : s)
        if (isDirectionMark(c.unicode()))
            return true;
    return false;
}

QString withoutDirectionMarks(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isDirectionMark(c.unicode()))
            out.append(c);
    return out;
}

} // namespace

bool isEcmaSpace(char32_t c) { return ecmaSpace(c); }

QString lowerCased(const QString& s)
{
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    auto upperAscii = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    qsizetype i = 0;
    // A text of ASCII without capitals, such as "hello 42", is returned as it stands; otherwise
    // the scanned prefix is copied over unchanged.
    while (i < n && p[i] < 0x80 && !upperAscii(p[i]))
        ++i;
    if (i == n)
        return s;
    QString out(n, Qt::Uninitialized);
    auto* w = reinterpret_cast<char16_t*>(out.data());
    std::copy(p, p + i, w);
    qsizetype at = i;
    while (i < n) {
        if (const char16_t c = p[i]; c < 0x80) {
            w[at++] = upperAscii(c) ? char16_t(c + (u'a' - u'A')) : c;
            ++i;
            continue;
        }
        // A run without ASCII goes through the general mapping whole: no ASCII unit is part
        // of a surrogate pair, and the mapping may give a run another length. A lone
        // surrogate the mapping writes depending on what stands around it: such a text,
        // which a chat hardly ever holds, goes through the mapping whole.
        qsizetype j = i;
        // j stops at the next ASCII unit or the end, stepping over each valid surrogate pair as
        // one.
        for (; j < n && p[j] >= 0x80; ++j) {
            if (QChar::isHighSurrogate(p[j]) && j + 1 < n && QChar::isLowSurrogate(p[j + 1]))
                ++j;
            else if (QChar::isSurrogate(p[j]))
                return s.toLower();
        }
        const QString run = QStringView(p + i, j - i).toString().toLower();
        // out began at the input's length and changes by the difference; the write pointer is
        // fetched again since resize may reallocate.
        if (run.size() != j - i) {
            out.resize(out.size() + run.size() - (j - i));
            w = reinterpret_cast<char16_t*>(out.data());
        }
        const auto* lowered = reinterpret_cast<const char16_t*>(run.utf16());
        std::copy(lowered, lowered + run.size(), w + at);
        at += run.size();
        i = j;
    }
    return out;
}

LowerCasedWindows::LowerCasedWindows(QStringView text, qsizetype overlap, qsizetype window)
    : text_(text), overlap_(std::max<qsizetype>(overlap, 0)), window_(std::max<qsizetype>(window, 16))
{
}

bool LowerCasedWindows::next()
{
    // The first call always yields a window, so an empty text gives one empty buffer before next()
    // returns false.
    if (at_ >= text_.size() && started_)
        return false;
    started_ = true;
    qsizetype end = std::min(text_.size(), at_ + window_);
    if (end < text_.size()) {
        // Parts lower-case as the whole does when they are cut before an ASCII unit, which
        // stands in no surrogate pair and no run the general mapping turns as one; a text
        // without one nearby is cut between two code points.
        const char16_t* p = text_.utf16();
        qsizetype cut = end;
        // Steps back at most 256 units, never below at_ + 1, looking for an ASCII unit; with
        // window 16 over plain ASCII the first cut stays at 16.
        while (cut > at_ + 1 && cut > end - 256 && p[cut] >= 0x80)
            --cut;
        // No ASCII unit found: the cut is the window's end, one unit earlier when that would part
        // a surrogate pair.
        if (p[cut] >= 0x80) {
            cut = end;
            if (QChar::isLowSurrogate(p[cut]) && QChar::isHighSurrogate(p[cut - 1]))
                --cut;
        }
        end = cut;
    }
    // buffer_ becomes the last overlap_ units of the previous buffer followed by this window
    // lowered; a shorter buffer is kept whole.
    const qsizetype kept = std::min(overlap_, buffer_.size());
    QString lowered = lowerCased(text_.sliced(at_, end - at_).toString());
    if (kept > 0) {
        QString joined = buffer_.right(kept);
        joined.append(lowered);
        buffer_ = std::move(joined);
    } else {
        buffer_ = std::move(lowered);
    }
    at_ = end;
    return true;
}

QStringView trimmed(QStringView s)
{
    const char16_t* b = s.utf16();
    const char16_t* e = b + s.size();
    while (b < e && trimSpace(*b))
        ++b;
    while (e > b && trimSpace(e[-1]))
        --e;
    return QStringView(b, e - b);
}

bool _messageStartMatches(QStringView line) { return startMatches(line); }

std::optional<ParsedView> parseEntry(QStringView entry)
{
    ParsedView parsed;
    // Direction marks are dropped into parsed.cleaned and entry is pointed at it, so every view
    // below refers to that copy.
    if (containsDirectionMark(entry)) {
        parsed.cleaned = withoutDirectionMarks(entry);
        entry = parsed.cleaned;
    }

    QStringView rest;
    // "[d/m/y, 10:15:00] A: hi" takes the timestamp between the brackets, "d/m/y, 10:15 - A: hi"
    // the text before " - "; a missing "]" or " - ", or an empty timestamp, makes no entry.
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']', 1);
        if (close < 0)
            return std::nullopt;
        parsed.timestamp = trimmed(entry.sliced(1, close - 1));
        rest = trimmed(entry.sliced(close + 1));
    } else {
        const qsizetype dash = entry.indexOf(u" - ");
        if (dash < 0)
            return std::nullopt;
        parsed.timestamp = trimmed(entry.first(dash));
        rest = trimmed(entry.sliced(dash + 3));
    }
    const QStringView timestamp = parsed.timestamp;
    if (timestamp.isEmpty())
        return std::nullopt;

    // The day label is the timestamp up to its first comma, else its first blank, else all of it:
    // "d/m/y, 10:15" gives "d/m/y".
    parsed.dayLabel = timestamp;
    if (const qsizetype comma = timestamp.indexOf(u','); comma >= 0)
        parsed.dayLabel = trimmed(timestamp.first(comma));
    else if (const qsizetype blank = timestamp.indexOf(u' '); blank >= 0)
        parsed.dayLabel = trimmed(timestamp.first(blank));

    // A sender needs one character or more before ": "; a sender part holding the end-to-end
    // encryption notice, in any case, makes the whole rest the message with no sender.
    const qsizetype colon = rest.indexOf(u": ");
    if (colon > 0) {
        const QStringView sender = trimmed(rest.first(colon));
        if (!sender.isEmpty()
            && !sender.toString().toLower().contains(
                QLatin1String("messages and calls are end-to-end encrypted"))) {
            parsed.sender = sender;
            parsed.messageText = rest.sliced(colon + 2);
            return parsed;
        }
    }
    // The rest is trimmed already; a sender's message, by contrast, keeps any blanks that follow
    // ": ".
    parsed.messageText = rest;
    return parsed;
}

std::optional<ParsedLine> _parseWhatsAppLine(QStringView entry)
{
    const std::optional<ParsedView> view = parseEntry(entry);
    if (!view)
        return std::nullopt;
    ParsedLine parsed;
    parsed.timestamp = view->timestamp.toString();
    parsed.dayLabel = view->dayLabel.toString();
    if (view->sender)
        parsed.sender = view->sender->toString();
    parsed.messageText = view->messageText.toString();
    return parsed;
}

QString _formatMacOSTime(const QString& timestamp)
{
    QStringView t = trimmed(timestamp);
    // Keeps what follows the last comma, else the first blank: "d/m/y, 10:15:30 PM" leaves
    // "10:15:30 PM".
    if (const qsizetype comma = t.lastIndexOf(u','); comma >= 0)
        t = trimmed(t.sliced(comma + 1));
    else if (const qsizetype blank = t.indexOf(u' '); blank >= 0)
        t = trimmed(t.sliced(blank + 1));

    // ^(\d{1,2}:\d{2}):\d{2}(\s*[APap][Mm])?$
    const char16_t* b = t.utf16();
    const char16_t* e = b + t.size();
    const char16_t* p = b;
    // Text that does not fit the pattern comes back as that trimmed part, so "10:15" without
    // seconds stays "10:15".
    if (!takeDigits(p, e, 1, 2) || p >= e || *p != u':')
        return t.toString();
    ++p;
    if (!takeDigits(p, e, 2, 2))
        return t.toString();
    const char16_t* hourMinuteEnd = p;
    if (p >= e || *p != u':')
        return t.toString();
    ++p;
    if (!takeDigits(p, e, 2, 2))
        return t.toString();
    // The suffix starts right after the seconds, so blanks before AM/PM are kept: "9:05:07 pm"
    // becomes "9:05 pm".
    const char16_t* suffix = p;
    if (p < e) {
        while (p < e && ecmaSpace(*p))
            ++p;
        if (e - p != 2 || !(p[0] == u'A' || p[0] == u'P' || p[0] == u'a' || p[0] == u'p')
            || !(p[1] == u'M' || p[1] == u'm'))
            return t.toString();
    }
    QString shortTime = QStringView(b, hourMinuteEnd - b).toString();
    shortTime.append(QStringView(suffix, e - suffix));
    return shortTime;
}

} // namespace dovrin::model
