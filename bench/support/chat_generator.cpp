/*
 * Builds a synthetic chat export from a ChatShape, driven entirely by one std::mt19937 seeded from
 * the shape, so the same shape gives the same chat on the same standard library. Generator keeps a
 * simulated clock (day_, inDay_, minute_, second_) and the GeneratedChat it fills. run() draws
 * each message's kind from a roll over 1000 and formats it. Every entry passes through add(),
 * which keeps entries, logText, textChars and lines in step. mediaReference records the file names
 * that writeChatFolder later creates beside the log.
 */
#include "support/chat_generator.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <random>

namespace dovrin::bench {
namespace {

constexpr std::array<const char*, 5> senders{"Ann Lee", "Bo", "Cyrus Peterson", "Dana", "Émile Roux"};

// Vocabulary of the mixed chat; the accented words and emoji make the UTF-16 length of a text
// differ from its UTF-8 byte count.
constexpr std::array<const char*, 64> words{
    "the",    "a",       "and",     "to",      "of",     "see",     "you",    "tomorrow", "at",
    "home",   "dinner",  "okay",    "thanks",  "great",  "photo",   "train",  "late",     "meeting",
    "coffee", "why",     "not",     "maybe",   "later",  "call",    "me",     "when",     "free",
    "café",   "über",    "naïve",   "😀",      "👍",     "❤️",      "haha",   "lol",      "sure",
    "weekend","plans",   "beach",   "rain",    "sorry",  "what",    "time",   "is",       "it",
    "now",    "send",    "address", "please",  "good",   "morning", "night",  "love",     "this",
    "that",   "really",  "yes",     "no",      "ready",  "leaving", "soon",   "ok",       "fine",
    "🎉"};

// The vocabulary of the text-heavy and long chats: everyday prose with a few emoji and
// accented words; "water" among them for the typing benchmark.
constexpr std::array<const char*, 96> proseWords{
    "the",      "a",        "and",      "to",       "of",       "in",       "we",       "you",
    "I",        "it",       "that",     "was",      "for",      "on",       "with",     "they",
    "be",       "at",       "have",     "this",     "from",     "but",      "not",      "what",
    "all",      "were",     "when",     "there",    "can",      "said",     "which",    "do",
    "their",    "if",       "will",     "each",     "about",    "how",      "up",       "out",
    "them",     "then",     "she",      "many",     "some",     "so",       "these",    "would",
    "other",    "into",     "has",      "more",     "her",      "two",      "like",     "him",
    "see",      "time",     "could",    "no",       "make",     "than",     "first",    "been",
    "water",    "long",     "little",   "very",     "after",    "words",    "called",   "just",
    "where",    "most",     "know",     "through",  "back",     "much",     "before",   "good",
    "weekend",  "tomorrow", "dinner",   "station",  "garden",   "café",     "über",     "naïve",
    "😀",       "👍",       "❤️",       "🎉",       "😂",       "🙏",       "🌊",       "☀️"};

class Generator {
public:
    // The shape is held by value, so the generator does not depend on the caller's object staying
    // alive.
    explicit Generator(const ChatShape& shape) : shape_(shape), rng_(shape.seed) {}

    GeneratedChat run()
    {
        chat_.entries.reserve(shape_.messages);
        // The opening notice goes through system(), which advances the clock before stamping, so
        // it is always the first entry.
        system(QStringLiteral("Messages and calls are end-to-end encrypted. No one outside of this chat, "
                              "not even WhatsApp, can read or listen to them."));
        // Senders are drawn by pick(people), so only the first 2 to 4 names of senders can appear.
        const int people = 2 + int(pick(3));
        // Each loop pass adds exactly one entry and the notice is already there, so the chat ends
        // with shape.messages entries, or 1 if messages is below 1.
        if (shape_.style != ChatStyle::Mixed) {
            while (chat_.entries.size() < shape_.messages)
                proseMessage(QString::fromUtf8(senders[pick(people)]));
            return std::move(chat_);
        }
        while (chat_.entries.size() < shape_.messages) {
            // This advances the clock for every kind, so a subject-change entry, whose system()
            // advances it again, moves the clock twice.
            advanceClock();
            const QString sender = QString::fromUtf8(senders[pick(people)]);
            const int roll = int(pick(1000));
            // Bands per mille: with the default mediaPercent 8, rolls 0–79 are media references,
            // 80–99 omitted media, 100–109 deleted, 110–119 "null", 120–149 links, 150–151 map
            // links, 152–156 subject changes, 157–206 two-line texts, and the remaining 793 plain
            // sentences.
            const int media = shape_.mediaPercent * 10;
            if (roll < media)
                message(sender, mediaReference());
            else if (roll < media + 20)
                message(sender, QStringLiteral("<Media omitted>"));
            else if (roll < media + 30)
                message(sender, QStringLiteral("This message was deleted"));
            else if (roll < media + 40)
                message(sender, QStringLiteral("null"));
            else if (roll < media + 70)
                message(sender, words_(1 + int(pick(6))) + QStringLiteral(" https://example.com/p/")
                                    + QString::number(pick(100000)) + u' ' + words_(int(pick(4))));
            else if (roll < media + 72)
                message(sender, QStringLiteral("https://maps.google.com/?q=52.%1,13.%2")
                                    .arg(pick(10000)).arg(pick(10000)));
            else if (roll < media + 77)
                system(sender + QStringLiteral(" changed the subject from \"Trip\" to \"Trip ")
                       + QString::number(pick(100)) + u'"');
            else if (roll < media + 127)
                message(sender, words_(3 + int(pick(12))) + u'\n' + words_(2 + int(pick(10))));
            else
                message(sender, sentence());
        }
        return std::move(chat_);
    }

private:
    // Uniform in [0, n-1]; n must be at least 1, since n = 0 would wrap the upper bound to the
    // largest uint32.
    std::uint32_t pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }

    // With n = 0 this returns an empty string, which the link messages can produce after their
    // URL.
    QString words_(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += QString::fromUtf8(words[pick(std::uint32_t(words.size()))]);
        }
        return s;
    }

    QString prose(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += QString::fromUtf8(proseWords[pick(std::uint32_t(proseWords.size()))]);
        }
        // Every caller passes n of at least 1, so s is non-empty when its first unit is
        // uppercased.
        s[0] = s[0].toUpper();
        return s;
    }

    // One message of the text-heavy or the long chat, with the mixed chat's kinds at
    // the shape's share of media.
    void proseMessage(const QString& sender)
    {
        advanceClock();
        const int roll = int(pick(1000));
        const int media = shape_.mediaPercent * 10;
        // With textHeavyShape's mediaPercent 1: rolls 0–9 media, 10–14 omitted, 15–19 deleted,
        // 20–23 "null", 24–39 links, 40–42 subject changes; the long style sends all the rest to
        // longText, otherwise 43–142 become two-line texts and the rest single lines of 8 to 21
        // words.
        if (roll < media)
            message(sender, mediaReference());
        else if (roll < media + 5)
            message(sender, QStringLiteral("<Media omitted>"));
        else if (roll < media + 10)
            message(sender, QStringLiteral("This message was deleted"));
        else if (roll < media + 14)
            message(sender, QStringLiteral("null"));
        else if (roll < media + 30)
            message(sender, prose(2 + int(pick(8))) + QStringLiteral(" https://example.com/p/")
                                + QString::number(pick(100000)) + u' ' + prose(1 + int(pick(4))));
        else if (roll < media + 33)
            system(sender + QStringLiteral(" changed the subject from \"Trip\" to \"Trip ")
                   + QString::number(pick(100)) + u'"');
        else if (shape_.style == ChatStyle::LongMessages)
            message(sender, longText());
        else if (roll < media + 133)
            message(sender, prose(3 + int(pick(10))) + u'\n' + prose(2 + int(pick(8))));
        else
            message(sender, prose(8 + int(pick(14))));
    }

    // 3 to 25 lines of prose, some ending in an emoji.
    QString longText()
    {
        // pick(23) gives 0 to 22, hence 3 to 25 lines.
        const int lines = 3 + int(pick(23));
        QString s;
        for (int i = 0; i < lines; ++i) {
            if (i)
                s += u'\n';
            s += prose(5 + int(pick(10)));
            // One line in three ends with proseWords[88..95], the table's last eight entries, all
            // emoji.
            if (pick(3) == 0)
                s += u' ' + QString::fromUtf8(proseWords[88 + pick(8)]);
        }
        return s;
    }

    // Mostly short messages, now and then a long one.
    QString sentence()
    {
        // One message in ten is 15 to 44 words, the rest 1 to 9.
        const int n = pick(10) == 0 ? 15 + int(pick(30)) : 1 + int(pick(9));
        QString s = words_(n);
        s[0] = s[0].toUpper();
        return s;
    }

    void advanceClock()
    {
        // The day length is redrawn on each call: with 60 messages per day the threshold falls
        // between 30 and 89, so days vary in length.
        if (++inDay_ >= shape_.messagesPerDay / 2 + int(pick(std::uint32_t(shape_.messagesPerDay)))) {
            inDay_ = 0;
            ++day_;
            // A new day begins between 7:00 and 8:59; the first day starts at 8:00 from minute_'s
            // initial value.
            minute_ = 7 * 60 + int(pick(120));
        }
        // Minutes advance by 0 to 2 and stop at 23:59, so a long day keeps stamping 23:59 rather
        // than rolling into the next day.
        minute_ = std::min(minute_ + int(pick(3)), 23 * 60 + 59);
        second_ = int(pick(60));
    }

    QString dateText() const
    {
        // A calendar of 12 months of 28 days keeps the arithmetic simple.
        const int year = 20 + day_ / 336;
        // Example: day_ 400 gives year 21, month 1 + 14 % 12 = 3 and day 1 + 8 = 9, so "[09.03.21,
        // …]" or "3/9/21, …".
        const int month = 1 + (day_ / 28) % 12;
        const int day = 1 + day_ % 28;
        const int hour = minute_ / 60;
        const int minute = minute_ % 60;
        if (shape_.bracketForm)
            return QStringLiteral("[%1.%2.%3, %4:%5:%6]")
                .arg(day, 2, 10, QLatin1Char('0'))
                .arg(month, 2, 10, QLatin1Char('0'))
                .arg(year)
                .arg(hour, 2, 10, QLatin1Char('0'))
                .arg(minute, 2, 10, QLatin1Char('0'))
                .arg(second_, 2, 10, QLatin1Char('0'));
        // Hour 0 shows as 12 AM and hour 13 as 1 PM.
        const int h12 = hour % 12 == 0 ? 12 : hour % 12;
        return QStringLiteral("%1/%2/%3, %4:%5 %6 -")
            .arg(month)
            .arg(day)
            .arg(year)
            .arg(h12)
            .arg(minute, 2, 10, QLatin1Char('0'))
            .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }

    QString stamp() const
    {
        // The same calendar as dateText with a four-digit year and padded month and day: day_ 400
        // gives "20210309".
        const int year = 2020 + day_ / 336;
        return QStringLiteral("%1%2%3")
            .arg(year)
            .arg(1 + (day_ / 28) % 12, 2, 10, QLatin1Char('0'))
            .arg(1 + day_ % 28, 2, 10, QLatin1Char('0'));
    }

    QString mediaReference()
    {
        const int n = ++mediaCount_;
        // The Android sequence wraps after 9999 through n % 10000; iOS names use the full n padded
        // to eight digits.
        const QString seq = QStringLiteral("%1").arg(n % 10000, 4, 10, QLatin1Char('0'));
        QString name;
        QString text;
        auto androidStyle = [&](const char* prefix, const char* ext) {
            name = QStringLiteral("%1-%2-WA%3.%4").arg(QLatin1String(prefix), stamp(), seq, QLatin1String(ext));
            text = name + QStringLiteral(" (file attached)");
        };
        auto iosStyle = [&](const char* kind, const char* ext) {
            name = QStringLiteral("%1-%2-%3.%4")
                       .arg(n, 8, 10, QLatin1Char('0'))
                       .arg(QLatin1String(kind), stamp(), QLatin1String(ext));
            text = QStringLiteral("<attached: ") + name + u'>';
        };
        // Out of 20 draws: 6 Android images, 3 iOS photos, 2 Android videos, 1 iOS video, 3
        // Android voice notes, 1 iOS audio, 1 PDF, 1 archive, 1 document, and 1 reference whose
        // file is never written.
        switch (pick(20)) {
        case 0: case 1: case 2: case 3: case 4: case 5: androidStyle("IMG", "jpg"); break;
        case 6: case 7: case 8: iosStyle("PHOTO", "jpg"); break;
        case 9: case 10: androidStyle("VID", "mp4"); break;
        case 11: iosStyle("VIDEO", "mov"); break;
        case 12: case 13: case 14: androidStyle("PTT", "opus"); break;
        case 15: iosStyle("AUDIO", "m4a"); break;
        case 16: androidStyle("DOC", "pdf"); break;
        case 17: iosStyle("ARCHIVE", "zip"); break;
        case 18: iosStyle("NOTES", "docx"); break;
        default:
            // A reference to a file the export left out.
            name.clear();
            text = QStringLiteral("IMG-%1-WA%2.jpg (file attached)").arg(stamp(), seq);
            break;
        }
        // Only written files are listed, so mediaFiles keeps first-use order and excludes the
        // dangling references.
        if (!name.isEmpty())
            chat_.mediaFiles.push_back(name);
        // A quarter of the references get a caption after a newline, making the entry span two or
        // more log lines.
        if (pick(4) == 0)
            text += u'\n' + sentence();
        return text;
    }

    void message(const QString& sender, const QString& text)
    {
        // textChars counts only the text after "sender: ", not the date or name; the caller has
        // already advanced the clock.
        add(dateText() + u' ' + sender + QStringLiteral(": ") + text, text.size());
    }

    void system(const QString& text)
    {
        advanceClock();
        // For notices the whole notice text counts toward textChars, as there is no sender prefix.
        add(dateText() + u' ' + text, text.size());
    }

    void add(const QString& entry, qsizetype textChars)
    {
        chat_.entries.push_back(entry);
        chat_.logText += entry;
        chat_.logText += u'\n';
        chat_.textChars += textChars;
        // Each entry is followed by one "\n" in logText, so its embedded newlines plus one equal
        // the log lines it occupies.
        chat_.lines += int(entry.count(u'\n')) + 1;
    }

    ChatShape shape_;
    std::mt19937 rng_;
    GeneratedChat chat_;
    int day_ = 0;
    int inDay_ = 0;
    int minute_ = 8 * 60;
    int second_ = 0;
    int mediaCount_ = 0;
};

} // namespace

// A fresh Generator per call restarts the engine from the shape's seed.
GeneratedChat generateChat(const ChatShape& shape) { return Generator(shape).run(); }

ChatShape textHeavyShape(int messages)
{
    ChatShape shape;
    shape.messages = messages;
    shape.style = ChatStyle::TextHeavy;
    // The other fields keep ChatShape's defaults: the seed, the dash form and 60 messages per day.
    shape.mediaPercent = 1;
    return shape;
}

ChatShape longMessageShape(int messages)
{
    ChatShape shape;
    shape.messages = messages;
    shape.style = ChatStyle::LongMessages;
    shape.mediaPercent = 1;
    // Half as many messages per day as the default, so the long chat spans twice as many days per
    // message.
    shape.messagesPerDay = 30;
    return shape;
}

bool writeChatFolder(const QString& folderPath, const GeneratedChat& chat)
{
    const QDir dir(folderPath);
    QFile log(dir.filePath(QStringLiteral("_chat.txt")));
    // The log is written as the UTF-8 of logText in a single write.
    if (!log.open(QIODevice::WriteOnly) || log.write(chat.logText.toUtf8()) < 0)
        return false;
    // The first failed open or write returns false at once and leaves the files already written in
    // place.
    for (const auto& name : chat.mediaFiles) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write("\xFF\xD8\xFF", 3) != 3)
            return false;
    }
    return true;
}

} // namespace dovrin::bench
