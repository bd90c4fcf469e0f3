/*
 * Checks how a chat's exported lines and a folder of media files become a message list: the items
 * with their kinds and sides, the date headers and their index, the search index, and the hit
 * functions that scan it. The helpers turn a list into comparable rows of strings. buildAll builds
 * every list twice, chunk by chunk on this thread and again from ranges prepared on a worker, and
 * requires both to agree. Randomised tests hold the hand-written notice, rewrite, link and
 * substring matchers to a plain search or a regular expression on the same input.
 */
#include "model/message_list_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace dovrin::model;

namespace {

// Gives each kind the short label that describe() starts a row with, so expected rows read as
// words rather than numbers.
const char* kindName(MessageKind k)
{
    switch (k) {
    case MessageKind::DateHeader: return "header";
    case MessageKind::SystemNotice: return "notice";
    case MessageKind::Call: return "call";
    case MessageKind::Text: return "text";
    case MessageKind::Link: return "link";
    case MessageKind::Image: return "image";
    case MessageKind::Video: return "video";
    case MessageKind::Audio: return "audio";
    case MessageKind::Pdf: return "pdf";
    case MessageKind::Archive: return "archive";
    // Count follows the real kinds and is no kind of its own; it falls through to "?". Listing it
    // instead of writing a default keeps the switch covering every enumerator.
    case MessageKind::Count: break;
    }
    return "?";
}

// One line per item: kind, side (R/L) for bubbles, and what it shows.
std::string describe(const MessageList& list, qsizetype i)
{
    // A row is built from the item's kind and then only the fields that kind shows, for example
    // "image L IMG-1.jpg" or "call R own".
    const auto& item = list.at(i);
    QString out = QString::fromLatin1(kindName(item.kind));
    // Computed for every kind but only appended for bubbles; headers and notices get no side.
    const QString side = item.rightSide ? QStringLiteral(" R") : QStringLiteral(" L");
    switch (item.kind) {
    case MessageKind::DateHeader:
    case MessageKind::SystemNotice:
        // Headers and notices are centred and have no side, so only their text is written.
        out += u' ' + list.displayText(item);
        break;
    case MessageKind::Call:
        // A call writes its side and also its owner, because the two can differ once the sides are
        // switched.
        out += side + (item.own ? QStringLiteral(" own") : QStringLiteral(" other"));
        break;
    case MessageKind::Text:
    case MessageKind::Link:
        out += side + u' ' + list.displayText(item);
        break;
    // Every remaining kind is a media file, shown by the name it has in the file list.
    default:
        out += side + u' ' + list.fileName(item);
    }
    return out.toStdString();
}

// Rows in item order, one per item, so a whole list compares with a single EXPECT_EQ.
std::vector<std::string> describeAll(const MessageList& list)
{
    std::vector<std::string> out;
    for (qsizetype i = 0; i < list.size(); ++i)
        out.push_back(describe(list, i));
    return out;
}

// A chat folder on disk holding the given media files (with a byte each).
class ChatFolder {
public:
    // Each name is written as a one-byte file and listed in the order given. The list is what the
    // builder receives as the extracted files.
    explicit ChatFolder(std::initializer_list<const char*> files = {})
    {
        for (const char* f : files)
            add(QString::fromUtf8(f));
    }
    void add(const QString& name)
    {
        // The file goes inside the temporary directory, which Qt removes with its contents when
        // the folder object is destroyed.
        QFile file(dir_.filePath(name));
        // A failed open is reported with the file's name, but the name is still listed below.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("x");
        files_.push_back(name);
    }
    // Listed by the loader, but not on disk any more.
    void addVanished(const QString& name) { files_.push_back(name); }
    QString path() const { return dir_.path(); }
    const QStringList& files() const { return files_; }

private:
    // The directory is created when the object is constructed, before the constructor body adds
    // any files to it.
    QTemporaryDir dir_;
    QStringList files_;
};

// Converts UTF-8 literals, including non-ASCII ones, into the QStringList that the builder takes
// as its entries.
QStringList lines(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* l : list)
        out.push_back(QString::fromUtf8(l));
    return out;
}

// Every record of a list and what it points at, with what a few searches find. Where in
// the stores a text stands is left out: texts prepared ahead keep the places they were
// written to.
std::vector<std::string> records(const MessageList& list)
{
    // Copies a view into a std::string so that a record compares by content and not by where the
    // view points.
    auto str = [](QStringView v) { return v.toString().toStdString(); };
    // Only a span's length is recorded. Its offset in the stores is left out, as the comment above
    // explains.
    auto span = [](TextSpan s) { return "+" + std::to_string(s.length); };
    std::vector<std::string> out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const MessageItem& item = list.at(i);
        // One record per item: kind and rewrite as numbers, the side and own flags, then the text,
        // timestamp, short time and sender, each with its span's length, and the file index.
        out.push_back(std::to_string(int(item.kind)) + " " + std::to_string(int(item.rewrite)) + " "
                      + std::to_string(item.rightSide) + std::to_string(item.own) + " text@" + span(item.text) + " "
                      + str(list.text(item)) + " | time@" + span(item.timestamp) + " " + str(list.timestamp(item))
                      + " " + str(list.shortTime(item)) + " | " + std::to_string(item.sender) + " "
                      + str(list.sender(item)) + " | " + std::to_string(item.file));
    }
    // Each date header's label and item position follow the items.
    for (const DateEntry& d : list.dateIndex())
        out.push_back("date " + d.date.toStdString() + " " + std::to_string(d.index));
    // Each search entry follows, with its item position, its length and its lower-cased text.
    for (const SearchEntry& e : list.searchIndex())
        out.push_back("search " + std::to_string(e.index) + " @" + span(e.text) + " "
                      + list.searchText(e).toStdString());
    // The fixed queries cover a single letter, a trailing blank, a scheme, a doubled letter and a
    // character of more than one UTF-16 unit, so both builds must agree on hits as well as on
    // storage.
    for (const char* query : {"a", "e ", "http", "ll", "😀"}) {
        std::string hits = std::string("hits ") + query;
        for (const int hit : list.findHits(QString::fromUtf8(query)))
            hits += " " + std::to_string(hit);
        out.push_back(hits);
    }
    // Senders are recorded in the order the list gives them.
    for (const QString& sender : list.senders())
        out.push_back("sender " + sender.toStdString());
    return out;
}

// Builds the list chunk by chunk on this thread, and once more from entries prepared on a
// worker thread ahead of the chunks, as the viewer builds it; both must give the same list.
std::shared_ptr<MessageList> buildAll(const ChatFolder& folder, QStringList entries, bool switched = false)
{
    // The reference build takes every chunk in order on the calling thread and then finishes the
    // list.
    MessageListBuilder builder({folder.path(), entries, folder.files(), switched});
    for (int c = 0; c < builder.chunkCount(); ++c)
        builder.buildChunk(c);
    builder.finish();

    // The second builder gets the same entries, files and swap flag, so any difference between the
    // two lists comes from how entries are prepared.
    MessageListBuilder ahead({folder.path(), entries, folder.files(), switched});
    // The preparation is taken once and shared by every range prepared below.
    const auto preparation = ahead.preparation();
    // Works one range of entries at a time. Each range is prepared before any of the chunks that
    // draw on it are built.
    for (int begin = 0; begin < ahead.entryCount(); begin += MessageListBuilder::rangeSize) {
        // result() blocks until the worker is done. That is why the lambda may capture begin by
        // reference, and why the prepared range is in place before the chunks below use it.
        ahead.setPreparedRange(QtConcurrent::run([&] {
                                   // The range end may run past the last entry; the clamped end is
                                   // worked out only for the chunk loop below.
                                   return std::make_shared<PreparedRange>(MessageListBuilder::prepareRange(
                                       *preparation, begin, begin + MessageListBuilder::rangeSize));
                               }).result());
        // Clamped so that the last, short range does not ask for chunks past the last entry.
        const int end = std::min(begin + MessageListBuilder::rangeSize, ahead.entryCount());
        // Starts with the chunk holding the range's first entry and takes every chunk that starts
        // before the range's end. With chunks of 20 and a range of entries 40 to 79, that is
        // chunks 2, 3 and that is all.
        for (int c = begin / MessageListBuilder::chunkSize; c * MessageListBuilder::chunkSize < end; ++c)
            ahead.buildChunk(c);
    }
    ahead.finish();
    // Both lists must give identical records, search hits included.
    EXPECT_EQ(records(*ahead.list()), records(*builder.list()));
    // Preparing ahead may cost at most an eighth more memory than the reference build. For a
    // 8,000-byte list the limit is 9,000 bytes.
    EXPECT_LE(ahead.list()->memoryBytes(), builder.list()->memoryBytes() * 9 / 8);
    // The caller gets the reference list. The ahead build is used only for the comparisons above.
    return builder.list();
}

// Date index as label and item position pairs, for comparison with a literal.
std::vector<std::pair<std::string, int>> dates(const MessageList& list)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& d : list.dateIndex())
        out.emplace_back(d.date.toStdString(), d.index);
    return out;
}

// Search index as lower-cased text and item position pairs.
std::vector<std::pair<std::string, int>> searches(const MessageList& list)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& s : list.searchIndex())
        out.emplace_back(list.searchText(s).toStdString(), int(s.index));
    return out;
}

using Rows = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, int>>;

// Five lines over two days, with one system line, a text, an attachment, a call and a link, traced
// through every index.
TEST(MessageList, WorkedExample)
{
    ChatFolder folder({"IMG-1.jpg"});
    // The file folder holds IMG-1.jpg, so Bo's line naming it with "(file attached)" becomes an
    // image.
    const auto list = buildAll(
        folder, lines({"12/31/20, 10:15 PM - Messages and calls are end-to-end encrypted. Nobody else can read them.",
                       "12/31/20, 10:16 PM - Ann: Hi",
                       "12/31/20, 10:17 PM - Bo: IMG-1.jpg (file attached)",
                       "1/1/21, 9:00 AM - Bo: null",
                       "1/1/21, 9:01 AM - Ann: look at this page https://example.com/page"}));

    // The local user is the first sender: the encryption line at the top has no sender and does
    // not count.
    EXPECT_EQ(list->localUser(), QStringLiteral("Ann"));
    // A header comes before the first item of each day. The system line becomes a notice, Ann's
    // items go right, Bo's go left, and a bare "null" becomes a call.
    EXPECT_EQ(describeAll(*list),
              (Rows{"header 12/31/20",
                    "notice Messages and calls are end-to-end encrypted. Nobody else can read them.",
                    "text R Hi",
                    "image L IMG-1.jpg",
                    "header 1/1/21",
                    "call L other",
                    "link R look at this page https://example.com/page"}));
    // The date index holds the item position of each header, here 0 and 4.
    EXPECT_EQ(dates(*list), (Pairs{{"12/31/20", 0}, {"1/1/21", 4}}));
    // Only sender lines get search entries, in lower case and keeping the attachment text as
    // written; the notice has none. Each entry points at its item's position, so the header at 4
    // moves the call to 5.
    EXPECT_EQ(searches(*list), (Pairs{{"hi", 2},
                                      {"img-1.jpg (file attached)", 3},
                                      {"null", 5},
                                      {"look at this page https://example.com/page", 6}}));

    const auto& image = list->at(3);
    // The file's path joins the folder path and the listed name with a slash.
    EXPECT_EQ(list->filePath(image), folder.path() + QStringLiteral("/IMG-1.jpg"));
    EXPECT_EQ(list->sender(image), QStringLiteral("Bo"));
    // The timestamp keeps date and time as written, while the short time keeps the time alone.
    EXPECT_EQ(list->timestamp(image), QStringLiteral("12/31/20, 10:17 PM"));
    EXPECT_EQ(list->shortTime(image), QStringLiteral("10:17 PM"));
    EXPECT_FALSE(image.own);
}

TEST(MessageList, ChunksOfTwentyRunTheirIndexesOn)
{
    ChatFolder folder;
    QStringList entries;
    // 45 messages in the bracketed format on one day, minutes 00 to 44, alternating between Ann
    // and Bo.
    for (int i = 0; i < 45; ++i)
        entries.push_back(QStringLiteral("[31.12.20, 22:%1:00] %2: message %3")
                              .arg(i, 2, 10, QLatin1Char('0'))
                              .arg(i % 2 ? QStringLiteral("Bo") : QStringLiteral("Ann"))
                              .arg(i));
    // Built by hand, with no files, so that each chunk's result can be checked.
    MessageListBuilder builder({folder.path(), entries, {}, false});
    // 45 entries in chunks of 20 make 3 chunks, the last holding 5.
    ASSERT_EQ(builder.chunkCount(), 3);

    // The one date header comes with the first chunk.
    const auto a = builder.buildChunk(0);
    const auto b = builder.buildChunk(1);
    const auto c = builder.buildChunk(2);
    // The first chunk gives 21 items, the header and 20 messages, so the next chunk starts at item
    // 21. The third gives 45 - 40 = 5 items from item 41.
    EXPECT_EQ(std::make_pair(a.first, a.count), std::make_pair(0, 21));
    EXPECT_EQ(std::make_pair(b.first, b.count), std::make_pair(21, 20));
    EXPECT_EQ(std::make_pair(c.first, c.count), std::make_pair(41, 5));
    // Asking for a chunk past the last gives no items.
    EXPECT_EQ(builder.buildChunk(3).count, 0);

    const auto& list = *builder.list();
    // 45 messages plus the single header.
    ASSERT_EQ(list.size(), 46);
    ASSERT_EQ(list.searchIndex().size(), 45u);
    for (int i = 0; i < 45; ++i) {
        // The header shifts every message by one, so search entry i points at item i + 1.
        EXPECT_EQ(int(list.searchIndex()[std::size_t(i)].index), i + 1);
        EXPECT_EQ(list.displayText(list.at(i + 1)), QStringLiteral("message %1").arg(i));
    }
    EXPECT_EQ(dates(list), (Pairs{{"31.12.20", 0}}));
}

TEST(MessageList, DayLabelsGetAHeaderWheneverTheyChange)
{
    ChatFolder folder;
    // Times without AM or PM are accepted, and the last line steps back to an earlier day.
    const auto list = buildAll(folder, lines({"1/1/21, 9:00 - Ann: a",
                                              "1/1/21, 9:01 - Bo: b",
                                              "1/2/21, 9:00 - Ann: c",
                                              "1/3/21, 9:00 - Ann created group Trip",
                                              "1/3/21, 9:01 - Bo: d",
                                              "1/1/21, 9:02 - Bo: late"}));
    // A header is inserted whenever the day label differs from the previous entry's, not once per
    // distinct day, so returning to 1/1/21 adds a second header for it. The group line becomes a
    // notice under its day's header.
    EXPECT_EQ(describeAll(*list), (Rows{"header 1/1/21", "text R a", "text L b",
                                        "header 1/2/21", "text R c",
                                        "header 1/3/21", "notice Ann created group Trip", "text L d",
                                        "header 1/1/21", "text L late"}));
    // The index lists 1/1/21 twice, at positions 0 and 8, in list order and not sorted.
    EXPECT_EQ(dates(*list), (Pairs{{"1/1/21", 0}, {"1/2/21", 3}, {"1/3/21", 5}, {"1/1/21", 8}}));
}

TEST(MessageList, DayLabelCarriesOverFromChunkToChunk)
{
    ChatFolder folder;
    QStringList entries;
    // 25 messages on one day, so the entries span two chunks of 20.
    for (int i = 0; i < 25; ++i)
        entries.push_back(QStringLiteral("2/2/22, 10:%1 - Ann: x").arg(i, 2, 10, QLatin1Char('0')));
    // The second chunk knows the day label of the first, so it adds no header of its own.
    const auto list = buildAll(folder, entries);
    EXPECT_EQ(dates(*list), (Pairs{{"2/2/22", 0}}));
    // 25 messages and one header.
    EXPECT_EQ(list->size(), 26);
}

// Entries that yield no item, no header and no search entry.
class SkippedEntry : public ::testing::TestWithParam<const char*> {};

// Each case follows one good line. Nothing of the skipped entry may show, not even a header for a
// new day.
TEST_P(SkippedEntry, LeavesNoTrace)
{
    ChatFolder folder;
    const auto list = buildAll(folder, lines({"1/1/21, 9:00 - Ann: first", GetParam()}));
    EXPECT_EQ(describeAll(*list), (Rows{"header 1/1/21", "text R first"}));
    EXPECT_EQ(list->searchIndex().size(), 1u);
    EXPECT_EQ(list->dateIndex().size(), 1u);
}

// Blank lines, including those made only of a no-break space and a byte order mark, system lines
// with empty text on a new day, and lines without a separator after the time.
INSTANTIATE_TEST_SUITE_P(
    Entries, SkippedEntry,
    ::testing::Values("", "   \t ", "\u00A0\uFEFF",
                      // a system line whose text is empty, on a new day
                      "2/2/21, 9:00 - ", "[2/2/21, 9:00]   ",
                      // no " - " and no "]": the parser rejects them, continuation lines and all
                      "2/2/21, 9:00 Ann: hi", "[2/2/21, 9:00 Ann: hi\nmore", "not a message at all"));

// Whitespace-only text gives no item even with a sender, which the line parsing alone cannot
// reach.
TEST(MessageList, BlankSenderTextGivesNoBubble)
{
    ChatFolder folder;
    MessageListBuilder builder({folder.path(), {}, {}, false});
    EXPECT_EQ(builder._createMessageItem(QStringLiteral("1/1/21, 9:00"), true, QStringLiteral(" \t\n "),
                                         QStringLiteral("Ann")),
              std::nullopt);
}

// One message case. The what field names the case in the test listing and in failure messages.
struct ItemCase {
    const char* what;
    const char* text;        // Bo's message text, Ann being the local user
    const char* described;   // the item as describe() writes it
    const char* searchText;  // its search entry, or null when it has none
};

// Media files the cases refer to; gone.jpg is listed but has vanished from disk.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.text; }

// The fixture folder holds one file per media kind, plus a document, a mixed-case extension, a
// blank in a name and a double extension.
class ItemKind : public ::testing::TestWithParam<ItemCase> {
protected:
    // clip.MP4 has an upper-case extension that Bo's text writes in lower case. The file is still
    // found, and describe() shows the name as it is listed.
    ChatFolder folder{{"img-0001.jpg", "clip.MP4", "voice.opus", "Scan 1.pdf", "backup.tar.gz",
                       "pack.rar", "notes.docx", "track.mp3"}};
    // gone.jpg is listed after the folder is written and never created, so it is missing from
    // disk.
    void SetUp() override { folder.addVanished(QStringLiteral("gone.jpg")); }
};

TEST_P(ItemKind, FollowsTheFixedOrderOfChecks)
{
    const auto& c = GetParam();
    // Ann's line comes first, making Ann the local user, so Bo's message is item 2, after the
    // header and Ann's text, and goes left.
    const auto list = buildAll(folder, QStringList{QStringLiteral("1/1/21, 9:00 - Ann: hello"),
                                                   QStringLiteral("1/1/21, 9:01 - Bo: ") +
                                                       QString::fromUtf8(c.text)});
    // A case that produced no item for Bo fails here, naming the case.
    ASSERT_GE(list->size(), 3) << c.what;
    EXPECT_EQ(describe(*list, 2), c.described) << c.what;
    // Cases with a null search text expect only Ann's entry; every case listed here has one.
    if (c.searchText) {
        ASSERT_EQ(list->searchIndex().size(), 2u) << c.what;
        EXPECT_EQ(list->searchText(list->searchIndex()[1]).toStdString(), c.searchText)
            << c.what;
        // Bo's entry must point at item 2, after the header and Ann's text.
        EXPECT_EQ(list->searchIndex()[1].index, 2u);
    } else {
        EXPECT_EQ(list->searchIndex().size(), 1u) << c.what;
    }
}

// Observed rules: a listed file on disk is found by its name in any case, and only media kinds
// become bubbles. Attachments are checked before rewrites, and rewrites before the notice test.
// Rewrites change what is shown, but the search keeps the lower-cased original. A call needs
// "null" alone, in any case and with blanks around it. A link needs http or https, "://" and at
// least one non-blank character.
INSTANTIATE_TEST_SUITE_P(
    Messages, ItemKind,
    ::testing::Values(
        ItemCase{"marker in other case", "<attached: IMG-0001.JPG>", "image L img-0001.jpg",
                 "<attached: img-0001.jpg>"},
        ItemCase{"bare video name", "clip.mp4 (file attached)", "video L clip.MP4", "clip.mp4 (file attached)"},
        ItemCase{"audio", "voice.opus (file attached)", "audio L voice.opus", "voice.opus (file attached)"},
        ItemCase{"pdf with a blank in its name", "<attached: Scan 1.pdf>", "pdf L Scan 1.pdf",
                 "<attached: scan 1.pdf>"},
        ItemCase{"double extension archive", "backup.tar.gz", "archive L backup.tar.gz", "backup.tar.gz"},
        ItemCase{"rar", "pack.rar here", "archive L pack.rar", "pack.rar here"},
        ItemCase{"audio by marker", "<attached:track.mp3>", "audio L track.mp3", "<attached:track.mp3>"},
        ItemCase{"document gets no bubble", "<attached: notes.docx>", "text L <attached: notes.docx>",
                 "<attached: notes.docx>"},
        ItemCase{"vanished file shows the text", "gone.jpg (file attached)", "text L gone.jpg (file attached)",
                 "gone.jpg (file attached)"},
        ItemCase{"unknown file shows the text", "IMG-9.jpg (file attached)",
                 "text L IMG-9.jpg (file attached)", "img-9.jpg (file attached)"},
        ItemCase{"media omitted", "<Media omitted>", "text L 📷 Media omitted", "<media omitted>"},
        ItemCase{"media omitted in any case", "IMAGE MEDIA OMITTED", "text L 📷 Media omitted",
                 "image media omitted"},
        ItemCase{"deleted", "This message was deleted", "text L 🚫 This message was deleted",
                 "this message was deleted"},
        ItemCase{"deleted by oneself", "You deleted this message.", "text L 🚫 This message was deleted",
                 "you deleted this message."},
        ItemCase{"a rewrite comes before the notice test", "<Media omitted> created group",
                 "text L 📷 Media omitted", "<media omitted> created group"},
        ItemCase{"an attachment comes before the rewrite", "img-0001.jpg media omitted",
                 "image L img-0001.jpg", "img-0001.jpg media omitted"},
        ItemCase{"notice from a sender line keeps its search entry", "Your security code with Ann changed.",
                 "notice Your security code with Ann changed.", "your security code with ann changed."},
        ItemCase{"disappearing messages", "turned on Disappearing Messages",
                 "notice turned on Disappearing Messages", "turned on disappearing messages"},
        ItemCase{"subject change", "changed the subject from \"a\" to \"b\"",
                 "notice changed the subject from \"a\" to \"b\"",
                 "changed the subject from \"a\" to \"b\""},
        ItemCase{"security code without changed", "security code with you", "text L security code with you",
                 "security code with you"},
        ItemCase{"null is a call", "null", "call L other", "null"},
        ItemCase{"null in any case with blanks", "  NuLL \t", "call L other", "  null"},
        ItemCase{"text that begins with null", "null and void", "text L null and void", "null and void"},
        ItemCase{"link", "see https://example.com/a?b=1 now", "link L see https://example.com/a?b=1 now",
                 "see https://example.com/a?b=1 now"},
        ItemCase{"link in capitals", "HTTP://EXAMPLE.ORG", "link L HTTP://EXAMPLE.ORG", "http://example.org"},
        ItemCase{"map link", "https://maps.google.com/?q=52.5,13.4", "link L https://maps.google.com/?q=52.5,13.4",
                 "https://maps.google.com/?q=52.5,13.4"},
        ItemCase{"scheme without an address", "http:// nothing", "text L http:// nothing", "http:// nothing"},
        ItemCase{"other scheme", "ftp://example.com", "text L ftp://example.com", "ftp://example.com"},
        ItemCase{"multi-line text keeps its lines", "first\nsecond", "text L first\nsecond", "first\nsecond"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // the case's what field becomes an underscore.
        std::string n;
        for (const char* p = info.param.what; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST(MessageList, SidesFollowTheSwapButCallsKeepTheirOwner)
{
    ChatFolder folder;
    // Ann writes first and is the local user. Both users' "null" lines become calls, and Cy is a
    // third sender.
    const auto entries = lines({"1/1/21, 9:00 - Ann: mine", "1/1/21, 9:01 - Bo: yours",
                                "1/1/21, 9:02 - Ann: null", "1/1/21, 9:03 - Cy: null"});
    // Unswitched, the local user's bubbles go right and the call by Ann counts as own.
    EXPECT_EQ(describeAll(*buildAll(folder, entries, false)),
              (Rows{"header 1/1/21", "text R mine", "text L yours", "call R own", "call L other"}));
    // Switched, every side flips, but own stays with the local user's call.
    EXPECT_EQ(describeAll(*buildAll(folder, entries, true)),
              (Rows{"header 1/1/21", "text L mine", "text R yours", "call L own", "call R other"}));
}

TEST(MessageList, LocalUserIsTheFirstSenderAfterSystemLines)
{
    ChatFolder folder;
    // The group line has a sender-like name but no colon, so Cy, as the first real sender, becomes
    // the local user.
    const auto list = buildAll(folder, lines({"1/1/21, 9:00 - Bo created group Trip",
                                              "1/1/21, 9:01 - Cy: hi", "1/1/21, 9:02 - Bo: hey",
                                              "1/1/21, 9:03 - cy: case matters"}));
    // Sender names are compared exactly: "cy" is not "Cy", so its message goes left.
    EXPECT_EQ(list->localUser(), QStringLiteral("Cy"));
    EXPECT_EQ(describeAll(*list), (Rows{"header 1/1/21", "notice Bo created group Trip", "text R hi",
                                        "text L hey", "text L case matters"}));
    // Senders appear in the order of their first message. Bo comes after Cy, because the earlier
    // group line does not count as one of Bo's messages.
    EXPECT_EQ(list->senders(), (QStringList{QStringLiteral("Cy"), QStringLiteral("Bo"), QStringLiteral("cy")}));
}

TEST(MessageList, EmptyChatHasNothing)
{
    ChatFolder folder({"a.jpg"});
    // No entries at all, but a file in the folder.
    const auto list = buildAll(folder, {});
    // No items, no local user and no indexes, yet the file list is kept as given.
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(list->localUser(), QString());
    EXPECT_EQ(list->extractedFiles(), QStringList{QStringLiteral("a.jpg")});
    EXPECT_TRUE(list->dateIndex().empty());
    EXPECT_TRUE(list->searchIndex().empty());
}

TEST(MessageList, TimestampsAndShortTimesOfBubbles)
{
    ChatFolder folder;
    // Bracketed lines with seconds, in 12-hour and in 24-hour form, on two days, so items 1 and 3
    // are the messages.
    const auto list = buildAll(folder, lines({"[1/2/21, 9:05:07 AM] Bo: Re: the plan",
                                              "[31.12.20, 22:15:03] Ann: later"}));
    ASSERT_EQ(list->size(), 4);
    // The timestamp drops the brackets but keeps the seconds.
    EXPECT_EQ(list->timestamp(list->at(1)), QStringLiteral("1/2/21, 9:05:07 AM"));
    // The short time drops the seconds and keeps AM or PM; in 24-hour form it gives 22:15.
    EXPECT_EQ(list->shortTime(list->at(1)), QStringLiteral("9:05 AM"));
    // Only the first ": " after the name ends the sender, so a colon inside the text stays in it.
    EXPECT_EQ(list->displayText(list->at(1)), QStringLiteral("Re: the plan"));
    EXPECT_EQ(list->shortTime(list->at(3)), QStringLiteral("22:15"));
    EXPECT_EQ(list->sender(list->at(3)), QStringLiteral("Ann"));
}

// A text and whether it is a system notice.
struct NoticeCase {
    const char* text;
    bool notice;
};

// Cases by what they are about, not as bytes, in the test listings.
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.text; }

// Runs the notice test on bare texts, away from the builder.
class SystemNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(SystemNotice, IsRecognised)
{
    // The text is passed as written, not lower-cased.
    EXPECT_EQ(_isMacOSSystemNotice(QString::fromUtf8(GetParam().text)), GetParam().notice) << GetParam().text;
}

// The phrases may stand anywhere and be in any case. A security code counts only together with
// "changed". A group description change does not count, and an empty text is no notice.
INSTANTIATE_TEST_SUITE_P(
    Texts, SystemNotice,
    ::testing::Values(NoticeCase{"Messages and calls are end-to-end encrypted. Tap to learn more.", true},
                      NoticeCase{"  MESSAGES AND CALLS ARE END-TO-END ENCRYPTED  ", true},
                      NoticeCase{"Your security code with Bo changed. Tap to learn more.", true},
                      NoticeCase{"Security code with Bo was CHANGED", true},
                      NoticeCase{"Your security code changed", false},
                      NoticeCase{"security code with Bo", false},
                      NoticeCase{"Bo turned on disappearing messages.", true},
                      NoticeCase{"Ann created group \"Trip\"", true},
                      NoticeCase{"Ann changed the subject from \"a\" to \"b\"", true},
                      NoticeCase{"Ann changed the group description", false},
                      NoticeCase{"", false}));

// The notice and rewrite tests search with hand-written code; they must find what a plain
// search of the lower-cased text finds, wherever the phrases stand.
TEST(SystemNotice, AgreesWithAPlainSearchOfTheLowerCasedText)
{
    // Positions 0 to 5 decide notices, 6 the media placeholder and 7 and 8 deletion. The reference
    // below picks them by those positions.
    const QStringList phrases{QStringLiteral("messages and calls are end-to-end encrypted"),
                              QStringLiteral("security code with"), QStringLiteral("changed"),
                              QStringLiteral("disappearing messages"), QStringLiteral("created group"),
                              QStringLiteral("changed the subject from"), QStringLiteral("media omitted"),
                              QStringLiteral("this message was deleted"), QStringLiteral("you deleted this message")};
    // The reference lower-cases the text once and tests each phrase with a plain contains.
    auto plain = [&](const QString& text) {
        const QString lower = text.toLower();
        auto has = [&](int i) { return lower.contains(phrases[i]); };
        // "security code with" counts only together with "changed". Every other notice phrase
        // counts alone.
        const bool notice = has(0) || (has(1) && has(2)) || has(3) || has(4) || has(5);
        // When a text holds both the placeholder and a deletion phrase, the placeholder wins.
        const TextRewrite rewrite = has(6)            ? TextRewrite::MediaOmitted
                                    : has(7) || has(8) ? TextRewrite::Deleted
                                                       : TextRewrite::None;
        return std::make_pair(notice, rewrite);
    };
    const QString alphabet = QStringLiteral("acdeghmnosu -éÉİ😀");
    // A fixed seed gives the same 20,000 texts on every run.
    QRandomGenerator rng(11);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Zero to five phrases, so empty texts are tested too.
        const int pieces = int(rng.bounded(6));
        for (int i = 0; i < pieces; ++i) {
            QString phrase = phrases[int(rng.bounded(int(phrases.size())))];
            // Whole, upper-cased, or cut short by a character or two at either end.
            switch (rng.bounded(4)) {
            case 0: break;
            case 1: phrase = phrase.toUpper(); break;
            // Cut phrases are near misses that must not count.
            case 2: phrase.chop(1 + int(rng.bounded(2))); break;
            default: phrase.remove(0, 1 + int(rng.bounded(2))); break;
            }
            text += phrase;
            // Zero to two filler characters follow each phrase, so phrases also stand directly
            // next to each other.
            for (int k = int(rng.bounded(3)); k > 0; --k)
                text += alphabet[int(rng.bounded(int(alphabet.size())))];
        }
        ASSERT_EQ(_isMacOSSystemNotice(text), plain(text).first) << text.toStdString();
        // The rewrite test takes text that is already lower-cased.
        ASSERT_EQ(_rewriteFor(text.toLower()), plain(text).second) << text.toStdString();
    }
}

// The link test is hand-written; it must agree with https?://[^\s]+ in any case. PCRE with
// Unicode properties sees \s as ECMAScript does on this alphabet.
TEST(WebLink, AgreesWithThePattern)
{
    // Case-insensitive, and with Unicode properties so that \s also matches the no-break space and
    // the em space in the alphabet below.
    const QRegularExpression link(QStringLiteral("https?://[^\\s]+"),
                                  QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::UseUnicodePropertiesOption);
    // Scheme letters in both cases, the colon and slash, a space, x, a dot, and three kinds of
    // blank.
    const QString alphabet = QStringLiteral("hHtTpPsS:/ x.\u00A0\n\u2003");
    // Whole schemes and separators are added a third of the time, so complete links turn up often
    // enough.
    const QStringList pieces{QStringLiteral("http"), QStringLiteral("HTTPS"), QStringLiteral("://"),
                             QStringLiteral("hTtP://")};
    QRandomGenerator rng(7);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(rng.bounded(16));
        for (int i = 0; i < length; ++i)
            text += rng.bounded(3) == 0 ? pieces[int(rng.bounded(int(pieces.size())))]
                                        : QString(alphabet[int(rng.bounded(int(alphabet.size())))]);
        // Only whether a link is present is compared, not where it starts.
        ASSERT_EQ(_containsWebLink(text), link.match(text).hasMatch()) << text.toStdString();
    }
}

TEST(MessageList, HitsFollowTheQueryAsTyped)
{
    ChatFolder folder;
    // A text, a reply, the media placeholder, a group line from the system and a text with the
    // word in the middle, as items 1 to 5.
    const auto list = buildAll(folder, lines({"1/1/21, 9:00 - Ann: Hi there", "1/1/21, 9:01 - Bo: hi",
                                              "1/1/21, 9:02 - Bo: <Media omitted>",
                                              "1/1/21, 9:03 - Ann created group HI",
                                              "1/1/21, 9:04 - Bo: say hi again"}));
    // The query is matched in any case. Hits are item positions; item 4, the system notice, is
    // never among them.
    EXPECT_EQ(list->findHits(QStringLiteral("HI")), (QList<int>{1, 2, 5}));
    // Not trimmed: the blank after the word must be there.
    EXPECT_EQ(list->findHits(QStringLiteral("hi ")), (QList<int>{1, 5}));
    // The placeholder is found by what was written, not by what is shown.
    EXPECT_EQ(list->findHits(QStringLiteral("media omitted")), QList<int>{3});
    // The emoji is only part of what is shown, so it is not found.
    EXPECT_EQ(list->findHits(QStringLiteral("📷")), QList<int>{});
    // Notices from system lines and date headers are not searchable.
    EXPECT_EQ(list->findHits(QStringLiteral("group")), QList<int>{});
    // An empty query finds nothing, not every text.
    EXPECT_EQ(list->findHits(QString()), QList<int>{});
}

// The scans agree with a plain substring test on every text, wherever the query stands in
// it: at its start or end, across the 16-byte steps the scan takes, in texts shorter than
// the query, with letters of several bytes; and narrowing an earlier query's hits in
// slices gives the same hits as scanning every text.
TEST(MessageList, ScansAgreeWithAPlainSubstringTest)
{
    // Single letters, pairs, a blank, an accented letter and a character of two UTF-16 units.
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "), QStringLiteral("é"),
                             QStringLiteral("😀"), QStringLiteral("ab"), QStringLiteral("ba")};
    QRandomGenerator rng(11);
    // Zero to maxPieces pieces, so the result may be empty.
    auto randomText = [&](int maxPieces) {
        QString text;
        for (int i = 0, n = int(rng.bounded(maxPieces + 1)); i < n; ++i)
            text += pieces[int(rng.bounded(int(pieces.size())))];
        return text;
    };
    QStringList entries;
    for (int i = 0; i < 3000; ++i)
        entries << QStringLiteral("1/1/21, 9:00 - Ann: x") + randomText(40) + u'x';
    ChatFolder folder;
    const auto list = buildAll(folder, entries);
    const auto& index = list->searchIndex();
    ASSERT_EQ(index.size(), 3000u);

    for (int round = 0; round < 150; ++round) {
        const QString shorter = randomText(3).toLower();
        // The query contains shorter, so every text that holds the query also holds shorter. That
        // is why narrowing the hits of shorter may give the hits of the query.
        const QString query = (round % 3 == 0 ? QStringLiteral("x") : QString()) + shorter + randomText(3) +
                              (round % 5 == 0 ? QStringLiteral("x") : QString());
        // Empty queries are skipped, since they find nothing.
        if (shorter.isEmpty() || query.isEmpty())
            continue;
        // The reference is a plain contains on each entry's stored lower-cased text, collecting
        // its item position.
        auto expected = [&](const QString& q) {
            QList<int> hits;
            for (const auto& entry : index)
                if (list->searchText(entry).contains(q))
                    hits.push_back(int(entry.index));
            return hits;
        };
        const QList<int> earlier = expected(shorter);
        const QList<int> wanted = expected(query);
        // findHitsIn takes a range of search-entry positions and returns item positions.
        ASSERT_EQ(list->findHitsIn(shorter, 0, index.size()), earlier) << shorter.toStdString();
        ASSERT_EQ(list->findHitsIn(query, 0, index.size()), wanted) << query.toStdString();
        // Scanned in three parts of the entries, as the viewer does side by side.
        const auto entries = index.size();
        // Cut points may fall at either end, so empty parts are tested too.
        std::size_t part1 = rng.bounded(quint32(entries + 1)), part2 = rng.bounded(quint32(entries + 1));
        if (part1 > part2)
            std::swap(part1, part2);
        // Adjacent parts must give the hits in order, with none lost or doubled at a cut.
        ASSERT_EQ(list->findHitsIn(query, 0, part1) + list->findHitsIn(query, part1, part2)
                      + list->findHitsIn(query, part2, entries),
                  wanted)
            << query.toStdString() << " in parts at " << part1 << ", " << part2;
        // The earlier hits cut in three slices at random, each narrowed on its own.
        const auto n = std::size_t(earlier.size());
        // The hits of shorter are cut into three slices at random, some possibly empty.
        std::size_t cut1 = n ? rng.bounded(quint32(n + 1)) : 0, cut2 = n ? rng.bounded(quint32(n + 1)) : 0;
        if (cut1 > cut2)
            std::swap(cut1, cut2);
        const std::span<const int> all(earlier.constData(), n);
        QList<int> narrowed;
        // findHitsAmong takes item positions and keeps those whose text holds the query; the three
        // slices together must give the full result.
        for (auto slice : {all.subspan(0, cut1), all.subspan(cut1, cut2 - cut1), all.subspan(cut2)})
            narrowed += list->findHitsAmong(query, slice);
        ASSERT_EQ(narrowed, wanted) << query.toStdString() << " among " << shorter.toStdString();
    }
}

// Texts lie one behind the other where they are kept: a query that only the end of one
// and the start of the next would spell is no hit, and a text holding it twice is one.
TEST(MessageList, AHitLiesWithinOneText)
{
    ChatFolder folder;
    // Items 1 to 4: tea, tea, pot and a text holding teapot twice.
    const auto list = buildAll(folder, lines({"1/1/21, 9:00 - Ann: tea", "1/1/21, 9:01 - Bo: tea",
                                              "1/1/21, 9:02 - Ann: pot", "1/1/21, 9:03 - Bo: teapot teapot"}));
    const struct {
        const char* query;
        QList<int> hits;
    } cases[] = {
        {"apo", {4}}, {"at", {}}, {"atea", {}}, {"a", {1, 2, 4}}, {"teapot", {4}}, {"tpot", {}}, {"t t", {4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list->findHits(QString::fromUtf8(c.query)), c.hits) << c.query;
        // From the second entry on, and over the last alone.
        QList<int> later;
        // Entries from position 1 on belong to items 2 to 4, so hits in item 1 drop out.
        for (int hit : c.hits)
            if (hit > 1)
                later.push_back(hit);
        EXPECT_EQ(list->findHitsIn(QString::fromUtf8(c.query), 1, 4), later) << c.query;
        // Entry 3 alone is item 4.
        EXPECT_EQ(list->findHitsIn(QString::fromUtf8(c.query), 3, 4), c.hits.contains(4) ? QList<int>{4} : QList<int>{})
            << c.query;
    }
}

// A text of sharedTextFrom units or more stays where the entries hold it and keeps no
// lower-cased copy: it is lower-cased a window at a time as it is scanned. Its hits must
// still be those of a plain substring test of its lower-cased form, where a match stands
// across two windows, where lower-casing changes a text's length, and in parts and slices
// as the viewer scans.
TEST(MessageList, ALongTextIsKeptWhereItIsAndFoundAsTyped)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString big;
    while (big.size() < 3 * 65536)
        big += QStringLiteral("Meeting moved to Thursday \u0130stanbul ") + pair + QStringLiteral(" STRASSE \u1E9E, ");
    // Spelled across the first window's end, wherever the scan cuts it near there.
    big.insert(65536 - 4, QStringLiteral(" NeedleX "));
    big += QStringLiteral("the end");
    // The placeholder at the end of a long text still sets the media-omitted rewrite.
    const QString withPlaceholder = big + QStringLiteral(" <Media omitted>");
    // Short and long texts alternate. The last entry has no sender, so it is a notice and has no
    // search entry.
    const QStringList entries{
        QStringLiteral("1/1/21, 9:00 - Ann: needlex in a short one"),
        QStringLiteral("1/1/21, 9:01 - Bo: ") + big,
        QStringLiteral("1/1/21, 9:02 - Ann: thursday"),
        QStringLiteral("1/1/21, 9:03 - Bo: ") + withPlaceholder,
        QStringLiteral("1/1/21, 9:04 - ") + big,  // a notice
    };
    ChatFolder folder;
    const auto list = buildAll(folder, entries);
    // A header and the five entries.
    ASSERT_EQ(list->size(), 6);
    const MessageItem& kept = list->at(2);
    ASSERT_EQ(kept.kind, MessageKind::Text);
    ASSERT_TRUE(list->text(kept) == big);
    const QString& entry = entries[1];
    const QChar* at = list->text(kept).data();
    // The stored text points into the entry's own characters.
    EXPECT_TRUE(at >= entry.constData() && at < entry.constData() + entry.size())
        << "the text is the entry's own, not a copy";
    EXPECT_EQ(list->at(4).rewrite, TextRewrite::MediaOmitted);
    EXPECT_EQ(list->at(5).kind, MessageKind::SystemNotice);

    const auto& index = list->searchIndex();
    for (const QString& query : {QStringLiteral("needlex"), QStringLiteral("NEEDLEX"), QStringLiteral("thursday "),
                                 QStringLiteral("i\u0307stanbul"), QStringLiteral("strasse \u00DF"),
                                 QStringLiteral("media omitted"), pair + QStringLiteral(" s"), QStringLiteral("absent")}) {
        SCOPED_TRACE(query.toStdString());
        // findHits is given the query as typed, while findHitsIn and findHitsAmong are given it
        // lower-cased.
        const QString lower = query.toLower();
        QList<int> wanted;
        for (const auto& e : index)
            if (list->searchText(e).contains(lower))
                wanted.push_back(int(e.index));
        EXPECT_EQ(list->findHits(query), wanted);
        // The cut at entry 2 falls between the first long text and the short one after it.
        EXPECT_EQ(list->findHitsIn(lower, 0, 2) + list->findHitsIn(lower, 2, index.size()), wanted);
        QList<int> all;
        for (const auto& e : index)
            all.push_back(int(e.index));
        // Every item position that has a search entry, as one slice.
        EXPECT_EQ(list->findHitsAmong(lower, std::span<const int>(all.constData(), std::size_t(all.size()))), wanted);
    }
    // Found in the short text and in both long messages; the long notice is not searched.
    EXPECT_EQ(list->findHits(QStringLiteral("needlex")), (QList<int>{1, 2, 4}));
    // The search text of the long entry compares equal to the lower-cased text, though no
    // lower-cased copy is stored.
    EXPECT_TRUE(list->searchText(index[1]) == big.toLower());
}

TEST(MessageList, ItemsStaySmall)
{
    // The list must hold 100,000 messages within a few hundred bytes each.
    EXPECT_LE(sizeof(MessageItem), 32u);
    // Limits on the fixed parts of each item and each search entry.
    EXPECT_LE(sizeof(SearchEntry), 12u);
}

} // namespace
