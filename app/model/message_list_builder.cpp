#include "model/message_list_builder.h"

#include "framework/awaited.h"
#include "model/chat_reader.h"
#include "model/media_kinds.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>

namespace dovrin::model {
namespace {

// A fixed lower-case ASCII phrase looked for in many short texts (Horspool's search: a
// chat of a million messages asks for each phrase in every message).
class Phrase {
public:
    explicit Phrase(std::u16string_view phrase) : phrase_(phrase)
    {
        const auto m = phrase_.size();
        skip_.fill(std::uint8_t(m));
        for (std::size_t i = 0; i + 1 < m; ++i)
            skip_[phrase_[i]] = std::uint8_t(m - 1 - i);
    }
    bool in(QStringView text) const
    {
        const auto m = qsizetype(phrase_.size());
        const char16_t* s = text.utf16();
        const char16_t last = phrase_[std::size_t(m - 1)];
        for (qsizetype i = m - 1; i < text.size();) {
            const char16_t c = s[i];
            if (c == last && std::u16string_view(s + i - m + 1, std::size_t(m - 1)) == phrase_.substr(0, std::size_t(m - 1)))
                return true;
            i += c < skip_.size() ? skip_[c] : m;
        }
        return false;
    }

private:
    std::u16string_view phrase_;
    std::array<std::uint8_t, 128> skip_{};
};

// The fixed phrases of notices and placeholders, each looked for in lower-cased text.
enum PhraseId { Omitted, Deleted, DeletedByYou, Encrypted, SecurityCode, Changed, Disappearing, CreatedGroup,
                Subject, PhraseCount };
const std::array<Phrase, PhraseCount>& phrases()
{
    static const std::array<Phrase, PhraseCount> all{
        Phrase(u"media omitted"), Phrase(u"this message was deleted"), Phrase(u"you deleted this message"),
        Phrase(u"messages and calls are end-to-end encrypted"), Phrase(u"security code with"), Phrase(u"changed"),
        Phrase(u"disappearing messages"), Phrase(u"created group"), Phrase(u"changed the subject from")};
    return all;
}

// What the phrases a text holds (has(id)) make of it; has() is asked lazily, in order.
template <typename Has>
bool noticeBy(Has has)
{
    return has(Encrypted) || (has(SecurityCode) && has(Changed)) || has(Disappearing) || has(CreatedGroup)
           || has(Subject);
}
template <typename Has>
TextRewrite rewriteBy(Has has)
{
    if (has(Omitted))
        return TextRewrite::MediaOmitted;
    if (has(Deleted) || has(DeletedByYou))
        return TextRewrite::Deleted;
    return TextRewrite::None;
}

bool noticeInLower(QStringView lower)
{
    return noticeBy([lower](int id) { return phrases()[std::size_t(id)].in(lower); });
}

// The phrases over a text too long to lower-case whole, lower-cased a window at a time:
// each phrase is found wherever it stands, as in the whole.
struct LongPhrases {
    TextRewrite rewrite = TextRewrite::None;
    bool notice = false;
};
LongPhrases scanLongText(QStringView text)
{
    std::array<bool, PhraseCount> seen{};
    // Longer than the longest phrase.
    LowerCasedWindows windows(text, 64);
    while (windows.next())
        for (std::size_t k = 0; k < seen.size(); ++k)
            seen[k] = seen[k] || phrases()[k].in(windows.window());
    const auto has = [&seen](int id) { return seen[std::size_t(id)]; };
    return {rewriteBy(has), noticeBy(has)};
}

bool linkTailAt(QStringView text, qsizetype at)
{
    return text.mid(at).startsWith(u"://") && at + 3 < text.size()
           && !isEcmaSpace(text[at + 3].unicode());
}

} // namespace

bool _isMacOSSystemNotice(QStringView text)
{
    // The phrases hold no outer blanks, so searching the lower-cased text as a whole is
    // the same as searching it trimmed.
    return noticeInLower(text.toString().toLower());
}

bool _containsWebLink(QStringView text)
{
    // Every link holds "://", and no other character matches ":" in any case.
    if (!text.contains(u':'))
        return false;
    for (auto at = text.indexOf(u"http", 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(u"http", at + 1, Qt::CaseInsensitive)) {
        const auto afterHttp = at + 4;
        if (afterHttp < text.size() && (text[afterHttp] == u's' || text[afterHttp] == u'S')
            && linkTailAt(text, afterHttp + 1))
            return true;
        if (linkTailAt(text, afterHttp))
            return true;
    }
    return false;
}

TextRewrite _rewriteFor(QStringView lowerText)
{
    return rewriteBy([lowerText](int id) { return phrases()[std::size_t(id)].in(lowerText); });
}

MessageListBuilder::MessageListBuilder(BuildInput input, bool indexFiles)
    : folderPath_(std::move(input.folderPath))
    , entries_(std::move(input.entries))
    , files_(indexFiles ? ExtractedFiles(input.extractedFiles) : ExtractedFiles())
    , isSwitched_(input.isSwitched)
    , presence_(std::size_t(input.extractedFiles.size()), Presence::Unknown)
{
    const QString localUser = entries_.isEmpty() ? QString() : _extractLocalUser(entries_);
    list_ = std::make_shared<MessageList>(folderPath_, std::move(input.extractedFiles), localUser);
}

MessageListBuilder::ItemRange MessageListBuilder::buildChunk(int chunk)
{
    const int first = int(list_->size());
    const int begin = chunk * chunkSize;
    if (chunk < 0 || begin >= entryCount())
        return {first, 0};
    const int end = std::min(begin + chunkSize, entryCount());
    return {first, _processMessageChunk(begin, end, first)};
}

int MessageListBuilder::_processMessageChunk(int begin, int end, int firstItemIndex)
{
    int running = firstItemIndex;
    for (int i = begin; i < end; ++i) {
        // An entry prepared on a worker only appends.
        if (range_ && i >= range_->begin && i < range_->end) {
            PreparedEntry& prepared = range_->entries[std::size_t(i - range_->begin)];
            if (prepared.prepared) {
                appendPrepared(prepared, running);
                continue;
            }
        }
        processEntry(entries_.view(i), running);
    }
    return running - firstItemIndex;
}

namespace {

// The bubble kind of a file by its extension, or nothing for a file of no bubble kind.
std::optional<MessageKind> bubbleKindOfFile(const QString& name)
{
    const QString ext = fileExtension(name);
    if (isKind(MediaKind::Image, ext))
        return MessageKind::Image;
    if (isKind(MediaKind::Video, ext))
        return MessageKind::Video;
    if (isKind(MediaKind::Audio, ext))
        return MessageKind::Audio;
    if (isKind(MediaKind::Pdf, ext))
        return MessageKind::Pdf;
    if (isKind(MediaKind::Archive, ext))
        return MessageKind::Archive;
    return std::nullopt;
}

// The bubble a sender line's text asks for, first match winning, when no media bubble
// stands in for it. `mediaOf` gives the media bubble of a file when it knows it.
template <typename MediaOf>
void classifyText(MessageListBuilder::EntryAnalysis& entry, const ExtractedFiles& files, MediaOf mediaOf)
{
    const QStringView text = entry.text;
    entry.folded = text.size() >= sharedTextFrom;
    if (!entry.folded)
        entry.lower = lowerCased(text.toString());
    entry.attachment = files._findAttachedFile(text);
    if (entry.attachment) {
        entry.media = mediaOf(*entry.attachment);
        if (entry.media)
            return;
    }
    bool notice = false;
    bool call = false;
    if (entry.folded) {
        const LongPhrases found = scanLongText(text);
        entry.rewrite = found.rewrite;
        notice = found.notice;
        // Lower-casing neither makes nor takes white space, so the trimmed text tells.
        const QStringView core = trimmed(text);
        call = core.size() <= 8 && lowerCased(core.toString()) == u"null";
    }
    if (!entry.folded || entry.rewrite != TextRewrite::None) {
        if (!entry.folded)
            entry.rewrite = _rewriteFor(entry.lower);
        const QString shownLower =
            entry.rewrite == TextRewrite::None ? entry.lower : rewrittenText(entry.rewrite).toLower();
        notice = noticeInLower(shownLower);
        call = trimmed(shownLower) == u"null";
    }
    if (notice)
        entry.kind = MessageKind::SystemNotice;
    else if (call)
        entry.kind = MessageKind::Call;
    else if (entry.rewrite == TextRewrite::None && _containsWebLink(text))
        entry.kind = MessageKind::Link;
    else
        entry.kind = MessageKind::Text;
}

template <typename MediaOf>
MessageListBuilder::EntryAnalysis analyse(QStringView entry, const ExtractedFiles& files, MediaOf mediaOf)
{
    MessageListBuilder::EntryAnalysis analysis;
    if (trimmed(entry).isEmpty())
        return analysis;
    auto view = parseEntry(entry);
    if (!view || trimmed(view->messageText).isEmpty())
        return analysis;
    // Moving a string keeps its text where it is, so the views into it hold.
    analysis.cleaned = std::move(view->cleaned);
    analysis.inEntry = analysis.cleaned.isNull();
    analysis.text = view->messageText;
    ParsedLine parsed;
    parsed.timestamp = view->timestamp.toString();
    parsed.dayLabel = view->dayLabel.toString();
    if (view->sender)
        parsed.sender = view->sender->toString();
    analysis.parsed = std::move(parsed);
    if (!view->sender)
        analysis.kind = MessageKind::SystemNotice;
    else
        classifyText(analysis, files, mediaOf);
    return analysis;
}

// Writes a range's texts one behind the other.
class RangeWriter {
public:
    RangeWriter(PreparedRange& range, const ChatLines& entries) : range_(range), entries_(entries) {}

    TextSpan text(QStringView s)
    {
        return {range_.text.append(s.data(), std::size_t(s.size())), std::uint32_t(s.size())};
    }
    // A text the item keeps: a long one handed over whole, where the entries hold it when
    // it is a part of one.
    void keptText(PreparedEntry& entry, QStringView s, bool inEntry)
    {
        const bool shared = inEntry && s.size() >= sharedTextFrom;
        if (shared || std::size_t(s.size()) > PagedArena<QChar>::largestPage) {
            entry.bigText = std::int32_t(range_.bigTexts.size());
            range_.bigTexts.push_back(shared ? MessageList::TextBlock(std::span<const QChar>(s.data(), std::size_t(s.size())),
                                                                      entries_.share(s).owner)
                                             : MessageList::textBlock(s));
            entry.text = {0, std::uint32_t(s.size())};
        } else {
            entry.text = text(s);
        }
    }
    void search(PreparedEntry& entry, QStringView lower)
    {
        const QByteArray bytes = lower.toUtf8();
        if (std::size_t(bytes.size()) > PagedArena<char>::largestPage) {
            entry.bigSearch = std::int32_t(range_.bigSearches.size());
            range_.bigSearches.push_back(MessageList::SearchBlock(
                std::span<const char>(bytes.constData(), std::size_t(bytes.size()))));
            entry.search = {0, std::uint32_t(bytes.size())};
            return;
        }
        entry.search = {range_.search.append(bytes.constData(), std::size_t(bytes.size())),
                        std::uint32_t(bytes.size())};
    }
    std::uint32_t sender(const QString& name)
    {
        // A range holds a handful of senders.
        const auto at = range_.senders.indexOf(name);
        if (at >= 0)
            return std::uint32_t(at);
        range_.senders.push_back(name);
        return std::uint32_t(range_.senders.size() - 1);
    }

private:
    PreparedRange& range_;
    const ChatLines& entries_;
};

} // namespace

void MessageListBuilder::processEntry(QStringView entry, int& running)
{
    appendEntry(analyseEntry(entry, files_, this), running);
}

MessageListBuilder::EntryAnalysis MessageListBuilder::analyseEntry(QStringView entry, const ExtractedFiles& files,
                                                                   MessageListBuilder* builder)
{
    return analyse(entry, files, [builder](int file) -> std::optional<MessageKind> {
        return builder ? builder->_buildMediaBubbleForFile(file) : std::nullopt;
    });
}

std::shared_ptr<const MessageListBuilder::Preparation> MessageListBuilder::preparation() const
{
    auto from = std::make_shared<Preparation>();
    from->folderPath = folderPath_;
    from->entries = entries_;
    from->files = files_;
    from->presence.reserve(presence_.size());
    for (const Presence p : presence_)
        from->presence.push_back(std::uint8_t(p));
    from->localUser = list_->localUser();
    from->isSwitched = isSwitched_;
    return from;
}

PreparedRange MessageListBuilder::prepareRange(const Preparation& from, int begin, int end, qsizetype minLength,
                                               const std::atomic<bool>* cancel)
{
    PreparedRange range;
    range.begin = begin;
    range.end = end = std::min(end, int(from.entries.size()));
    if (begin >= end)
        return range;
    range.entries.assign(std::size_t(end - begin), PreparedEntry{});
    // Every text a range keeps is a part of its entries; a short time is a few units more.
    // One long enough to stay where the entries hold it is not written here, so no room
    // is reserved for it.
    std::size_t units = 0;
    for (int i = begin; i < end; ++i) {
        const auto length = std::size_t(from.entries.view(i).size());
        units += (length >= std::size_t(sharedTextFrom) ? 0 : length) + 16;
    }
    range.text.reserve(std::min(units, std::size_t(PagedArena<QChar>::largestPage) * 2));
    // The search texts, UTF-8, take about a byte a unit.
    range.search.reserve(std::min(units, std::size_t(PagedArena<char>::largestPage) * 2));
    RangeWriter write(range, from.entries);
    const auto mediaOf = [&from](int file) -> std::optional<MessageKind> {
        const auto& names = from.files.names();
        if (file < 0 || file >= names.size())
            return std::nullopt;
        const std::uint8_t presence = std::size_t(file) < from.presence.size() ? from.presence[std::size_t(file)] : 0;
        const bool present = presence == std::uint8_t(Presence::Unknown)
                                 ? QFileInfo(from.folderPath + u'/' + names[file]).isFile()
                                 : presence == std::uint8_t(Presence::Present);
        return present ? bubbleKindOfFile(names[file]) : std::nullopt;
    };
    std::optional<QString> lastDay;  // the day label of the range's last item so far
    for (int i = begin; i < end; ++i) {
        if (cancel && (i - begin) % 64 == 0 && cancel->load(std::memory_order_relaxed))
            break;
        const QStringView source = from.entries.view(i);
        if (source.size() < minLength) {
            // Built in its chunk, where it may set the last header's day.
            lastDay.reset();
            continue;
        }
        PreparedEntry& entry = range.entries[std::size_t(i - begin)];
        entry.prepared = true;
        EntryAnalysis analysis = analyse(source, from.files, mediaOf);
        if (!analysis.parsed)
            continue;
        const ParsedLine& parsed = *analysis.parsed;
        entry.item = true;
        if (!parsed.sender) {
            entry.system = true;
            entry.kind = MessageKind::SystemNotice;
            entry.keepsText = true;
            write.keptText(entry, trimmed(analysis.text), analysis.inEntry);
        } else {
            entry.own = *parsed.sender == from.localUser;
            entry.sender = write.sender(*parsed.sender);
            if (analysis.attachment && analysis.media) {
                entry.kind = *analysis.media;
                entry.file = std::uint32_t(*analysis.attachment);
                entry.stamped = true;
            } else if (analysis.kind == MessageKind::SystemNotice) {
                entry.kind = MessageKind::SystemNotice;
                entry.rewrite = analysis.rewrite;
                entry.keepsText = analysis.rewrite == TextRewrite::None;
            } else if (analysis.kind == MessageKind::Call) {
                entry.kind = MessageKind::Call;
                entry.stamped = true;
            } else {
                entry.kind = analysis.kind;
                entry.rewrite = analysis.rewrite;
                entry.keepsText = analysis.rewrite == TextRewrite::None;
                entry.stamped = true;
            }
            if (entry.stamped) {
                entry.rightSide = entry.own != from.isSwitched;
                const QString shortTime = _formatMacOSTime(parsed.timestamp);
                entry.timestamp = write.text(parsed.timestamp);
                entry.timestamp.length += write.text(shortTime).length;
                entry.shortTimeLength = std::uint32_t(shortTime.size());
            }
            if (entry.keepsText)
                write.keptText(entry, analysis.text, analysis.inEntry);
            entry.foldedSearch = analysis.folded && entry.keepsText;
            if (entry.foldedSearch)
                entry.search = {std::uint32_t(range.search.size()), 0};
            else
                write.search(entry, analysis.folded ? lowerCased(analysis.text.toString()) : analysis.lower);
        }
        // Within the range each item's day is compared with the one before; the first
        // item's with the last header, when its chunk is built.
        if (!lastDay || *lastDay != parsed.dayLabel) {
            entry.newDay = true;
            entry.day = write.text(parsed.dayLabel);
            lastDay = parsed.dayLabel;
        }
    }
    range.text.fit();
    range.search.fit();
    return range;
}

void MessageListBuilder::setPreparedRange(std::shared_ptr<PreparedRange> range)
{
    range_ = std::move(range);
    rangeSenders_.assign(range_ ? std::size_t(range_->senders.size()) : 0, noIndex);
    rangeText_.reset();
    rangeSearch_.reset();
    if (!range_)
        return;
    // When the worker prepared every entry of the range, the stores take its texts over as
    // it wrote them: copying them here was most of the UI thread's part of a build of long
    // messages, and the first touch of the copy's fresh pages the larger half of that.
    // Otherwise each is copied as its entry comes, among the texts of the entries built in
    // their chunks, so that no store holds a page per range for those.
    const auto* entries = range_->entries.data();
    if (!std::all_of(entries, entries + range_->entries.size(), [](const PreparedEntry& e) { return e.prepared; }))
        return;
    const auto units = std::uint32_t(range_->text.size());
    rangeText_ = list_->adoptTexts(MessageList::TextBlock(range_->text.take(), units));
    // Scans match places to entries in store order: a search text handed over whole is
    // appended where its entry comes, so then the others are copied likewise.
    if (range_->bigSearches.empty()) {
        const auto bytes = std::uint32_t(range_->search.size());
        rangeSearch_ = list_->adoptSearchTexts(MessageList::SearchBlock(range_->search.take(), bytes));
    }
}

void MessageListBuilder::appendPrepared(PreparedEntry& entry, int& running)
{
    if (!entry.item)
        return;
    PreparedRange& range = *range_;
    // Where a text of the range's buffer stands in the list's store.
    auto stored = [&](TextSpan span) {
        if (rangeText_)
            return TextSpan{*rangeText_ + span.offset, span.length};
        return list_->storeText(QStringView(range.text.data() + span.offset, qsizetype(span.length)));
    };
    auto keptText = [&]() -> TextSpan {
        if (entry.bigText >= 0)
            return list_->storeText(std::move(range.bigTexts[std::size_t(entry.bigText)]));
        return stored(entry.text);
    };
    // A day label is stored only for a new header.
    auto dayStep = [&] {
        if (rangeText_)
            dateStep(stored(entry.day), running);
        else
            dateStep(QStringView(range.text.data() + entry.day.offset, qsizetype(entry.day.length)), running);
    };
    MessageItem item;
    item.kind = entry.kind;
    if (entry.system) {
        if (entry.newDay)
            dayStep();
        item.text = keptText();
        list_->append(item);
        ++running;
        return;
    }
    // Copied, the texts go to the stores in the order building the entry in its chunk takes.
    std::uint32_t& sender = rangeSenders_[entry.sender];
    if (sender == noIndex)
        sender = senderId(range.senders[qsizetype(entry.sender)]);
    item.sender = sender;
    item.own = entry.own;
    item.rightSide = entry.rightSide;
    item.file = entry.file;
    item.rewrite = entry.rewrite;
    if (entry.stamped)
        MessageList::setTimestamp(item, stored(entry.timestamp), entry.shortTimeLength);
    if (entry.keepsText)
        item.text = keptText();
    if (entry.newDay)
        dayStep();
    if (rangeSearch_) {
        const std::uint32_t at = *rangeSearch_ + entry.search.offset;
        if (entry.foldedSearch)
            list_->addFoldedSearchEntry(item.text, at, running);
        else
            list_->addStoredSearchEntry(TextSpan{at, entry.search.length}, running);
    } else if (entry.foldedSearch) {
        list_->addFoldedSearchEntry(item.text, running);
    } else if (entry.bigSearch >= 0) {
        list_->addSearchEntry(std::move(range.bigSearches[std::size_t(entry.bigSearch)]), running);
    } else {
        list_->addSearchEntry(std::span<const char>(range.search.data() + entry.search.offset, entry.search.length),
                              running);
    }
    list_->append(item);
    ++running;
}

void MessageListBuilder::appendEntry(EntryAnalysis entry, int& running)
{
    if (!entry.parsed)
        return;
    const ParsedLine& parsed = *entry.parsed;
    if (!parsed.sender) {
        dateStep(parsed.dayLabel, running);
        MessageItem notice;
        notice.kind = MessageKind::SystemNotice;
        notice.text = keepText(trimmed(entry.text), entry);
        list_->append(notice);
        ++running;
        return;
    }

    const bool own = *parsed.sender == list_->localUser();
    auto item = createItem(parsed.timestamp, own, entry, *parsed.sender);
    if (!item)
        return;
    dateStep(parsed.dayLabel, running);
    // Searched by the words as written, also when the bubble shows a placeholder.
    const bool keepsText = item->text.length != 0 && item->rewrite == TextRewrite::None;
    if (entry.folded && keepsText)
        list_->addFoldedSearchEntry(item->text, running);
    else
        list_->addSearchEntry(entry.folded ? lowerCased(entry.text.toString()) : entry.lower, running);
    list_->append(*item);
    ++running;
}

TextSpan MessageListBuilder::keepText(QStringView text, const EntryAnalysis& entry)
{
    if (entry.inEntry && text.size() >= sharedTextFrom)
        return list_->storeText(MessageList::TextBlock(std::span<const QChar>(text.data(), std::size_t(text.size())),
                                                       entries_.share(text).owner));
    return list_->storeText(text);
}

void MessageListBuilder::dateStep(QStringView dayLabel, int& runningIndex)
{
    if (lastDateLabel_ && *lastDateLabel_ == dayLabel)
        return;
    dateStep(dayLabel.toString(), runningIndex);
}

void MessageListBuilder::dateStep(TextSpan storedDayLabel, int& runningIndex)
{
    const QStringView dayLabel = list_->storedText(storedDayLabel);
    if (lastDateLabel_ && *lastDateLabel_ == dayLabel)
        return;
    lastDateLabel_ = dayLabel.toString();
    MessageItem header;
    header.kind = MessageKind::DateHeader;
    header.text = storedDayLabel;
    list_->append(header);
    list_->addDateEntry(*lastDateLabel_, runningIndex);
    ++runningIndex;
}

void MessageListBuilder::dateStep(const QString& dayLabel, int& runningIndex)
{
    // Only the last header counts: a day that comes back after another gets a new one.
    if (lastDateLabel_ && *lastDateLabel_ == dayLabel)
        return;
    lastDateLabel_ = dayLabel;
    MessageItem header;
    header.kind = MessageKind::DateHeader;
    header.text = list_->storeText(dayLabel);
    list_->append(header);
    list_->addDateEntry(dayLabel, runningIndex);
    ++runningIndex;
}

std::optional<MessageItem> MessageListBuilder::_createMessageItem(const QString& timestamp, bool own,
                                                                  const QString& text,
                                                                  const QString& sender)
{
    if (trimmed(text).isEmpty())
        return std::nullopt;
    EntryAnalysis entry;
    entry.text = text;
    classifyText(entry, files_, [this](int file) { return _buildMediaBubbleForFile(file); });
    entry.parsed = ParsedLine{timestamp, QString(), sender, QString()};
    return createItem(timestamp, own, entry, sender);
}

std::optional<MessageItem> MessageListBuilder::createItem(const QString& timestamp, bool own, EntryAnalysis& entry,
                                                          const QString& sender)
{
    const bool right = own != isSwitched_;

    if (entry.attachment) {
        if (auto kind = entry.media ? entry.media : _buildMediaBubbleForFile(*entry.attachment)) {
            MessageItem item = bubble(*kind, timestamp, own, right, sender);
            item.file = std::uint32_t(*entry.attachment);
            return item;
        }
    }

    auto withText = [&](MessageItem item) {
        item.rewrite = entry.rewrite;
        if (entry.rewrite == TextRewrite::None)
            item.text = keepText(entry.text, entry);
        return item;
    };
    switch (entry.kind) {
    case MessageKind::SystemNotice: {
        MessageItem notice;
        notice.kind = MessageKind::SystemNotice;
        notice.sender = senderId(sender);
        notice.own = own;
        return withText(notice);
    }
    case MessageKind::Call:
        return bubble(MessageKind::Call, timestamp, own, right, sender);
    default:
        return withText(bubble(entry.kind, timestamp, own, right, sender));
    }
}

MessageItem MessageListBuilder::bubble(MessageKind kind, const QString& timestamp, bool own, bool right,
                                       const QString& sender)
{
    MessageItem item;
    item.kind = kind;
    item.own = own;
    item.rightSide = right;
    item.sender = senderId(sender);
    list_->storeTimestamp(item, timestamp, _formatMacOSTime(timestamp));
    return item;
}

std::uint32_t MessageListBuilder::senderId(const QString& name)
{
    if (auto it = senderIds_.constFind(name); it != senderIds_.cend())
        return *it;
    const auto id = list_->addSender(name);
    senderIds_.insert(name, id);
    return id;
}

std::optional<MessageKind> MessageListBuilder::_buildMediaBubbleForFile(int fileIndex)
{
    const auto& names = files_.names();
    if (fileIndex < 0 || fileIndex >= names.size())
        return std::nullopt;
    const QString& name = names[fileIndex];
    auto& presence = presence_[std::size_t(fileIndex)];
    if (presence == Presence::Unknown)
        presence = QFileInfo(folderPath_ + u'/' + name).isFile() ? Presence::Present : Presence::Missing;
    if (presence == Presence::Missing)
        return std::nullopt;

    return bubbleKindOfFile(name);
}

std::vector<bool> MessageListBuilder::probeFiles(const QString& folderPath, const QStringList& files)
{
    std::vector<bool> present;
    present.reserve(std::size_t(files.size()));
    for (const auto& name : files)
        present.push_back(QFileInfo(folderPath + u'/' + name).isFile());
    return present;
}

MessageListBuilder::FolderFiles MessageListBuilder::prepareFiles(const QString& folderPath, const QStringList& names)
{
    return FolderFiles{ExtractedFiles(names), probeFiles(folderPath, names)};
}

void MessageListBuilder::setFiles(FolderFiles prepared)
{
    files_ = std::move(prepared.files);
    presence_.assign(std::size_t(files_.names().size()), Presence::Unknown);
    setFilePresence(prepared.present);
}

void MessageListBuilder::setFilePresence(const std::vector<bool>& present)
{
    const auto n = std::min(present.size(), presence_.size());
    for (std::size_t i = 0; i < n; ++i)
        presence_[i] = present[i] ? Presence::Present : Presence::Missing;
}

namespace {

// A zero-delay continuation, unless the caller gave its own way to yield.
QCoro::Task<> nextTurn(const SliceYield& yield)
{
    if (yield) {
        co_await yield();
    } else {
        SignalWait turn = afterDelay(std::chrono::milliseconds(0));
        co_await turn;
    }
}

} // namespace

QCoro::Task<bool> _buildChatItemsInChunks(BuildInput input, BuildSink sink, LoadTicket ticket,
                                          SliceYield yield, std::chrono::nanoseconds budget,
                                          qsizetype aheadFrom)
{
    auto stillWanted = [&] {
        return ticket.isCurrent() && (!sink.context || !sink.context->isNull());
    };
    if (!stillWanted())
        co_return false;

    const QString folderPath = input.folderPath;
    const QStringList files = input.extractedFiles;
    MessageListBuilder builder(std::move(input), false);
    if (sink.onStart)
        sink.onStart(builder.list());

    if (!files.isEmpty()) {
        // The name tables and one stat per media file, off the UI thread; the chunks then
        // only look them up.
        auto preparing = QtConcurrent::run(&MessageListBuilder::prepareFiles, folderPath, files);
        auto prepared = co_await preparing;
        if (!stillWanted())
            co_return false;
        builder.setFiles(std::move(prepared));
    }

    const int chunks = builder.chunkCount();
    // The entries are prepared on workers a few ranges ahead of the chunks, which then
    // only append what is prepared, in order.
    using Prepared = std::shared_ptr<PreparedRange>;
    std::shared_ptr<const MessageListBuilder::Preparation> preparation;
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::deque<QFuture<Prepared>> ahead;
    int nextRange = 0;
    const int ranges = aheadFrom == prepareNone
                           ? 0
                           : (builder.entryCount() + MessageListBuilder::rangeSize - 1) / MessageListBuilder::rangeSize;
    const int depth = std::clamp(QThread::idealThreadCount() / 2, 2, 4);
    auto prepareAhead = [&] {
        if (!preparation && ranges > 0)
            preparation = builder.preparation();
        while (nextRange < ranges && int(ahead.size()) < depth) {
            const int begin = nextRange++ * MessageListBuilder::rangeSize;
            ahead.push_back(QtConcurrent::run([preparation, cancel, begin, aheadFrom] {
                return std::make_shared<PreparedRange>(MessageListBuilder::prepareRange(
                    *preparation, begin, begin + MessageListBuilder::rangeSize, aheadFrom, cancel.get()));
            }));
        }
    };
    // What only the build needed is freed on a worker: giving back the pages of a log of
    // millions of messages would stall the UI loop. The ranges still on the workers stop.
    struct FreeAside {
        MessageListBuilder& builder;
        std::shared_ptr<const MessageListBuilder::Preparation>& preparation;
        const std::shared_ptr<std::atomic<bool>>& cancel;
        ~FreeAside()
        {
            cancel->store(true);
            builder.setPreparedRange(nullptr);
            auto leftovers = builder.takeLeftovers();
            if (leftovers.entries.size() > 100000 || leftovers.files.names().size() > 10000)
                QThreadPool::globalInstance()->start(
                    [l = std::move(leftovers), p = std::move(preparation)]() mutable { l = {}; p.reset(); });
        }
    } freeAside{builder, preparation, cancel};
    // Entries no one else holds go back range by range as their chunks are built, so the
    // log's text and the list built from it are never held whole side by side.
    const bool dropping = ranges > 0 && builder.ownsEntries();
    prepareAhead();
    int rangeInHand = -1;
    QElapsedTimer slice;
    slice.start();
    for (int chunk = 0; chunk < chunks; ++chunk) {
        if (const int range = chunk * MessageListBuilder::chunkSize / MessageListBuilder::rangeSize;
            range < ranges && range != rangeInHand) {
            if (dropping && rangeInHand >= 0)
                builder.dropEntries(rangeInHand * MessageListBuilder::rangeSize,
                                    (rangeInHand + 1) * MessageListBuilder::rangeSize);
            QFuture<Prepared> next = ahead.front();
            ahead.pop_front();
            prepareAhead();
            if (!next.isFinished()) {
                // Waiting hands the loop back, as a spent slice does.
                Prepared prepared = co_await next;
                next = {};
                if (!stillWanted()) {
                    QThreadPool::globalInstance()->start([p = std::move(prepared)] {});
                    co_return false;
                }
                builder.setPreparedRange(std::move(prepared));
                slice.restart();
            } else {
                builder.setPreparedRange(next.result());
            }
            rangeInHand = range;
        }
        const auto range = builder.buildChunk(chunk);
        if (chunk == chunks - 1)
            builder.finish();
        // What the sink does with the chunk (measuring its texts) counts against the slice.
        if (sink.onChunk)
            sink.onChunk(builder.list(), range.first, range.count);
        if (chunk < chunks - 1 && std::chrono::nanoseconds(slice.nsecsElapsed()) < budget)
            continue;
        // Also after the last chunk: a build never ends in the same turn of the event loop
        // that started its load, so whoever started it hears back before it is shown.
        co_await nextTurn(yield);
        if (!stillWanted())
            co_return false;
        slice.restart();
    }
    if (chunks == 0) {
        co_await nextTurn(yield);
        if (!stillWanted())
            co_return false;
    }
    co_return true;
}

} // namespace dovrin::model
