#pragma once
// A synthetic chat export for the benchmarks: a log in the service's dash or bracket form
// with several senders, many days, multi-line messages, links, calls, notices, omitted and
// deleted media, and attachment references (Android "(file attached)" and iOS
// "<attached: …>" styles) to media files that writeChatFolder puts beside the log.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace dovrin::bench {

// The kind of chat: the mixed one of many media references and short lines; one of
// longer plain texts with hardly any media (about 100 bytes a message); one of long
// messages of 3 to 25 lines with emoji (about 700 bytes a message).
enum class ChatStyle { Mixed, TextHeavy, LongMessages };

struct ChatShape {
    int messages = 100000;
    ChatStyle style = ChatStyle::Mixed;
    std::uint32_t seed = 20201231;
    bool bracketForm = false;  // "[31.12.20, 22:15:03] Ann: hi" instead of "12/31/20, 10:15 PM - Ann: hi"
    int messagesPerDay = 60;
    int mediaPercent = 8;      // messages that refer to a media file
};

// The text-heavy and the long-message chats, with their own share of media.
ChatShape textHeavyShape(int messages);
ChatShape longMessageShape(int messages);

struct GeneratedChat {
    QString logText;         // the whole chat log, lines ended by "\n"
    QStringList entries;     // one entry per message, continuation lines joined with "\n"
    QStringList mediaFiles;  // base names of the referred media files, in first-use order
    qsizetype textChars = 0; // UTF-16 units of all message texts (what a sender wrote)
    int lines = 0;           // physical lines of the log
};

GeneratedChat generateChat(const ChatShape& shape = {});

// Writes the log as "_chat.txt" and a small file per media name into the folder, which
// must exist. Returns false when a write fails.
bool writeChatFolder(const QString& folderPath, const GeneratedChat& chat);

} // namespace dovrin::bench
