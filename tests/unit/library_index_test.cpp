// The index text format and the rules that tie an entry to its chat folder.
#include "library/chat_map.h"
#include "unit/library_test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace dovrin::library;

namespace {

// Builds one index entry as JSON through ChatMapEntry::toJson. Date and time are fixed, so each
// test varies only the folder and the name, and the name defaults to "Chat".
ChatEntry entry(const char* folder, const char* name = "Chat")
{
    return ChatMapEntry{QString::fromUtf8(name), QString::fromUtf8(folder), QStringLiteral("2025-03-07"),
                        QStringLiteral("09:05:33")}
        .toJson();
}

} // namespace

TEST(ChatMapFormat, EmptyLibraryIsTheBareObject)
{
    // An empty list still encodes as the object with its chatMap key and no whitespace, so a new
    // library file has one exact byte form.
    EXPECT_EQ(encodeChatMap({}), QByteArray(R"({"chatMap":[]})"));
}

TEST(ChatMapFormat, EntryIsCompactWithItsFourMembersInOrder)
{
    const QByteArray text = encodeChatMap({entry("1741334733000", "Ben & Anna")});
    // The expected text fixes the compact form with no spaces and the member order name, folder,
    // date, time. The ampersand is written as it is, because JSON does not escape it.
    EXPECT_EQ(text, QByteArray(R"({"chatMap":[{"name":"Ben & Anna","folder":"1741334733000",)"
                               R"("date":"2025-03-07","time":"09:05:33"}]})"));
}

TEST(ChatMapFormat, StringsEscapeExactlyWhatJsonRequires)
{
    struct Case {
        const char* name;  // UTF-8
        const char* json;  // as written between the quotes
    };
    const Case cases[] = {
        {"say \"hi\"", R"(say \"hi\")"},
        {"back\\slash", R"(back\\slash)"},
        {"a\bb\tc\nd\fe\rf", R"(a\bb\tc\nd\fe\rf)"},
        {"\x01\x1f\x0b", R"(\u0001\u001f\u000b)"},
        {"a/b", "a/b"},
        {"\x7f", "\x7f"},
        {"Zo\xc3\xab \xf0\x9f\x98\x80 \xe2\x80\xa8", "Zo\xc3\xab \xf0\x9f\x98\x80 \xe2\x80\xa8"},
    };
    for (const auto& c : cases) {
        const QByteArray text = encodeChatMap({entry("1", c.name)});
        const QByteArray expected =
            QByteArray(R"({"chatMap":[{"name":")") + c.json + R"(","folder":"1","date":"2025-03-07","time":"09:05:33"}]})";
        EXPECT_EQ(text, expected) << c.json;
        // Decoding the written text must give back the original name, so escaping and unescaping
        // are checked as a round trip.
        const auto back = decodeChatMap(text);
        ASSERT_TRUE(back) << c.json;
        EXPECT_EQ(ChatMapEntry::fromJson(back->at(0)).name, QString::fromUtf8(c.name)) << c.json;
    }
}

TEST(ChatMapFormat, EntriesKeepEveryKeyInFileOrderThroughARewrite)
{
    // The entries carry keys no screen reads (pinned, and extra with a nested number and null),
    // and the second entry has only two keys, in swapped order. The rewrite must reproduce the
    // file byte for byte, so decoding keeps every key, its value and its position.
    const QByteArray file =
        R"({"chatMap":[{"pinned":true,"name":"A","folder":"1","extra":{"n":1.5,"z":[null]},"date":"d","time":"t"},)"
        R"({"folder":"2","name":"B"}]})";
    const auto entries = decodeChatMap(file);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(encodeChatMap(*entries), file);
}

TEST(ChatMapFormat, DecodeAcceptsOnlyAnObjectWithAnArrayOfObjects)
{
    struct Case {
        const char* text;
        std::optional<size_t> entries;  // none: the load fails
    };
    // The count is given where the load succeeds: a null or absent chatMap reads as empty, and
    // other top-level members are ignored. The load fails on a non-object top level, a chatMap
    // that is neither array nor null, any element that is not an object (null included), trailing
    // text, truncated text, empty input, invalid UTF-8 and a leading byte order mark.
    const Case cases[] = {
        {R"({"chatMap":[]})", 0},
        {R"({"chatMap":null})", 0},
        {R"({})", 0},
        {R"( {"other":1, "chatMap":[{"folder":"1"}]} )", 1},
        {R"({"chatMap":[{},{}]})", 2},
        {R"([])", std::nullopt},
        {R"("chatMap")", std::nullopt},
        {R"({"chatMap":{}})", std::nullopt},
        {R"({"chatMap":"x"})", std::nullopt},
        {R"({"chatMap":[{"folder":"1"},2]})", std::nullopt},
        {R"({"chatMap":[null]})", std::nullopt},
        {R"({"chatMap":[]} x)", std::nullopt},
        {R"({"chatMap":[)", std::nullopt},
        {"", std::nullopt},
        {"{\"chatMap\":[{\"name\":\"\xff\"}]}", std::nullopt},
        {"\xef\xbb\xbf{\"chatMap\":[]}", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeChatMap(QByteArray(c.text));
        // Success or failure is asserted first, so the size is dereferenced only when both the
        // case and the decoder agree there is a list.
        ASSERT_EQ(decoded.has_value(), c.entries.has_value()) << c.text;
        if (decoded) {
            EXPECT_EQ(decoded->size(), *c.entries) << c.text;
        }
    }
}

TEST(ChatMapEntry, MembersThatAreMissingOrNotTextReadAsEmpty)
{
    // The name is a number and the folder is null, so both are present but are not text. Date is
    // absent, and only time is a string.
    const auto entries = decodeChatMap(R"({"chatMap":[{"name":7,"folder":null,"time":"09:05:33"}]})");
    ASSERT_TRUE(entries);
    const auto e = ChatMapEntry::fromJson(entries->at(0));
    EXPECT_EQ(e.name, QString());
    EXPECT_EQ(e.folder, QString());
    EXPECT_EQ(e.date, QString());
    EXPECT_EQ(e.time, QStringLiteral("09:05:33"));
    // entryText gives nothing for a member that is not text, and entryFolder turns that into an
    // empty string, which chatFolderPath then rejects.
    EXPECT_FALSE(entryText(entries->at(0), "folder"));
    EXPECT_EQ(entryFolder(entries->at(0)), QString());
}

TEST(ChatMapEntry, OnlyANameThatIsTextIsShownInPlaceOfTheStandIn)
{
    struct Case {
        const char* json;
        const char* shown;
    };
    // An empty string is still a name and is shown empty. A number, null or absent name yields the
    // text passed to nameOr.
    const Case cases[] = {
        {R"({"name":"Anna","folder":"1"})", "Anna"},
        {R"({"name":"","folder":"1"})", ""},
        {R"({"name":7,"folder":"1"})", "stand-in"},
        {R"({"name":null,"folder":"1"})", "stand-in"},
        {R"({"folder":"1"})", "stand-in"},
    };
    for (const auto& c : cases) {
        const auto entries = decodeChatMap(QByteArray(R"({"chatMap":[)") + c.json + "]}");
        ASSERT_TRUE(entries) << c.json;
        EXPECT_EQ(ChatMapEntry::fromJson(entries->at(0)).nameOr(QStringLiteral("stand-in")), QString::fromUtf8(c.shown))
            << c.json;
    }
    // A default-constructed ChatMapEntry has hasName set, so entries built in code are never
    // treated as nameless when shown.
    EXPECT_TRUE(ChatMapEntry{}.hasName) << "an entry made here has its name";
}

TEST(ChatFolderPath, OnlyTheTextAfterTheLastSlashNamesTheFolder)
{
    const QString chats = QStringLiteral("/docs/chats");
    struct Case {
        const char* folder;
        const char* path;  // null: no chat folder
    };
    // Only the part after the last slash is joined to the chats folder, so relative and absolute
    // prefixes are dropped. A last part that is empty, "." or ".." gives no path, so every result
    // is a direct child of the chats folder. Three dots form an ordinary name.
    const Case cases[] = {
        {"1741334733000", "/docs/chats/1741334733000"},
        {"old/1741334733000", "/docs/chats/1741334733000"},
        {"/abs/path/1741", "/docs/chats/1741"},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {"a/", nullptr},
        {"a/../..", nullptr},
        {"x/.", nullptr},
        {"...", "/docs/chats/..."},
    };
    for (const auto& c : cases) {
        const auto path = chatFolderPath(chats, QString::fromUtf8(c.folder));
        if (c.path) {
            ASSERT_TRUE(path) << c.folder;
            EXPECT_EQ(*path, QString::fromUtf8(c.path)) << c.folder;
        } else {
            // On failure the message also prints any path that was wrongly returned.
            EXPECT_FALSE(path) << c.folder << " -> " << path.value_or(QString()).toStdString();
        }
    }
}

TEST(Selection, StaysOnTheOpenChatWhileItsEntryRemainsElseMovesToTheNewest)
{
    const ChatEntries entries{entry("1"), entry("2"), entry("3")};
    // A remembered folder that is still listed stays selected. An unknown folder, or none at all,
    // selects the last entry, and an empty list selects nothing.
    EXPECT_EQ(selectionAfterLoad(entries, QStringLiteral("2")), QStringLiteral("2"));
    EXPECT_EQ(selectionAfterLoad(entries, QStringLiteral("9")), QStringLiteral("3"));
    EXPECT_EQ(selectionAfterLoad(entries, std::nullopt), QStringLiteral("3"));
    EXPECT_EQ(selectionAfterLoad({}, QStringLiteral("2")), std::nullopt);
    // Identity is the exact text.
    EXPECT_EQ(selectionAfterLoad(entries, QStringLiteral("x/2")), QStringLiteral("3"));
}

TEST(ShownTime, CutsToHoursAndMinutes)
{
    // Seconds are cut from a full time. Shorter text, an unpadded hour and empty input come back
    // unchanged.
    EXPECT_EQ(shownTime(QStringLiteral("09:05:33")), QStringLiteral("09:05"));
    EXPECT_EQ(shownTime(QStringLiteral("09:05")), QStringLiteral("09:05"));
    EXPECT_EQ(shownTime(QStringLiteral("9:05")), QStringLiteral("9:05"));
    EXPECT_EQ(shownTime(QString()), QString());
}
