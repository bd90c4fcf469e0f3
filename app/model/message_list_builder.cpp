#include "model/message_list_builder.h"

#include "framework/awaited.h"
#include "model/chat_reader.h"
#include "model/media_kinds.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace dovrin::message_list {
namespace {

bool noticeInLower(QStringView lower)
{
    return lower.contains(u"messages and calls are end-to-end encrypted")
           || (lower.contains(u"security code with") && lower.contains(u"changed"))
           || lower.contains(u"disappearing messages") || lower.contains(u"created group")
           || lower.contains(u"changed the subject from");
}

bool linkTailAt(QStringView text, qsizetype at)
{
    return text.mid(at).startsWith(u"://") && at + 3 < text.size()
           && !chat_log::isEcmaSpace(text[at + 3].unicode());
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
    if (lowerText.contains(u"media omitted"))
        return TextRewrite::MediaOmitted;
    if (lowerText.contains(u"this message was deleted") || lowerText.contains(u"you deleted this message"))
        return TextRewrite::Deleted;
    return TextRewrite::None;
}

MessageListBuilder::MessageListBuilder(BuildInput input, bool indexFiles)
    : folderPath_(std::move(input.folderPath))
    , entries_(std::move(input.entries))
    , files_(indexFiles ? ExtractedFiles(input.extractedFiles) : ExtractedFiles())
    , isSwitched_(input.isSwitched)
    , presence_(std::size_t(input.extractedFiles.size()), Presence::Unknown)
{
    const QString localUser = entries_.isEmpty() ? QString() : chat_log::_extractLocalUser(entries_);
    list_ = std::make_shared<MessageList>(folderPath_, std::move(input.extractedFiles), localUser);
}

MessageListBuilder::ItemRange MessageListBuilder::buildChunk(int chunk)
{
    const int first = int(list_->size());
    const int begin = chunk * chunkSize;
    if (chunk < 0 || begin >= entryCount()) {
        prepared_.clear();
        return {first, 0};
    }
    const int end = std::min(begin + chunkSize, entryCount());
    int running = first;
    for (int i = begin; i < end; ++i) {
        auto prepared = std::find_if(prepared_.begin(), prepared_.end(),
                                     [i](const auto& entry) { return entry.first == i; });
        if (prepared != prepared_.end())
            appendEntry(std::move(prepared->second), running);
        else
            processEntry(entries_.view(i), running);
    }
    prepared_.clear();
    return {first, running - first};
}

int MessageListBuilder::_processMessageChunk(std::span<const QString> entries, int firstItemIndex)
{
    int running = firstItemIndex;
    for (const QString& entry : entries)
        processEntry(entry, running);
    return running - firstItemIndex;
}

namespace {

// The bubble a sender line's text asks for, first match winning, when no media bubble
// stands in for it.
void classifyText(MessageListBuilder::EntryAnalysis& entry, const QString& text, const ExtractedFiles& files,
                  MessageListBuilder* builder)
{
    entry.attachment = files._findAttachedFile(text);
    if (builder && entry.attachment) {
        entry.media = builder->_buildMediaBubbleForFile(*entry.attachment);
        if (entry.media)
            return;
    }
    entry.rewrite = _rewriteFor(entry.lower);
    const QString shownLower =
        entry.rewrite == TextRewrite::None ? entry.lower : rewrittenText(entry.rewrite).toLower();
    if (noticeInLower(shownLower))
        entry.kind = MessageKind::SystemNotice;
    else if (chat_log::trimmed(shownLower) == u"null")
        entry.kind = MessageKind::Call;
    else if (entry.rewrite == TextRewrite::None && _containsWebLink(text))
        entry.kind = MessageKind::Link;
    else
        entry.kind = MessageKind::Text;
}

} // namespace

void MessageListBuilder::processEntry(QStringView entry, int& running)
{
    appendEntry(analyseEntry(entry, files_, this), running);
}

MessageListBuilder::EntryAnalysis MessageListBuilder::analyseEntry(QStringView entry, const ExtractedFiles& files,
                                                                   MessageListBuilder* builder)
{
    EntryAnalysis analysis;
    if (chat_log::trimmed(entry).isEmpty())
        return analysis;
    auto parsed = chat_log::_parseWhatsAppLine(entry);
    if (!parsed || chat_log::trimmed(parsed->messageText).isEmpty())
        return analysis;
    if (!parsed->sender) {
        analysis.kind = MessageKind::SystemNotice;
    } else {
        analysis.lower = parsed->messageText.toLower();
        classifyText(analysis, parsed->messageText, files, builder);
    }
    analysis.parsed = std::move(parsed);
    return analysis;
}

MessageListBuilder::EntryAnalysis MessageListBuilder::prepareEntry(QStringView entry, const ExtractedFiles& files)
{
    EntryAnalysis analysis = analyseEntry(entry, files);
    if (!analysis.parsed)
        return analysis;
    QString& text = analysis.parsed->messageText;
    if (!analysis.parsed->sender) {
        analysis.textBlock = MessageList::textBlock(chat_log::trimmed(text));
    } else {
        // Exactly when createItem stores the text.
        if (analysis.rewrite == TextRewrite::None && analysis.kind != MessageKind::Call)
            analysis.textBlock = MessageList::textBlock(text);
        analysis.searchBlock = MessageList::searchBlock(analysis.lower);
        analysis.lower = QString();
    }
    text = QString();
    return analysis;
}

std::function<MessageListBuilder::PreparedEntries()> MessageListBuilder::longEntryWork(int chunk,
                                                                                       qsizetype minLength) const
{
    const int begin = chunk * chunkSize;
    if (chunk < 0 || begin >= entryCount())
        return {};
    const int end = std::min(begin + chunkSize, entryCount());
    std::vector<int> which;
    for (int i = begin; i < end; ++i)
        if (entries_.view(i).size() >= minLength)
            which.push_back(i);
    if (which.empty())
        return {};
    return [entries = entries_, files = files_, which = std::move(which)] {
        PreparedEntries prepared;
        prepared.reserve(which.size());
        for (int i : which)
            prepared.emplace_back(i, prepareEntry(entries.view(i), files));
        return prepared;
    };
}

void MessageListBuilder::appendEntry(EntryAnalysis entry, int& running)
{
    if (!entry.parsed)
        return;
    const chat_log::ParsedLine& parsed = *entry.parsed;
    if (!parsed.sender) {
        dateStep(parsed.dayLabel, running);
        MessageItem notice;
        notice.kind = MessageKind::SystemNotice;
        notice.text = storeText(entry, chat_log::trimmed(parsed.messageText));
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
    if (entry.searchBlock)
        list_->addSearchEntry(std::move(*entry.searchBlock), running);
    else
        list_->addSearchEntry(entry.lower, running);
    list_->append(*item);
    ++running;
}

TextSpan MessageListBuilder::storeText(EntryAnalysis& entry, QStringView text)
{
    if (!entry.textBlock)
        return list_->storeText(text);
    auto block = std::move(*entry.textBlock);
    entry.textBlock.reset();
    return list_->storeText(std::move(block));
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
    if (chat_log::trimmed(text).isEmpty())
        return std::nullopt;
    EntryAnalysis entry;
    entry.lower = text.toLower();
    classifyText(entry, text, files_, this);
    entry.parsed = chat_log::ParsedLine{timestamp, QString(), sender, text};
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
            item.text = storeText(entry, entry.parsed->messageText);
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
    list_->storeTimestamp(item, timestamp, chat_log::_formatMacOSTime(timestamp));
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

    using media_kinds::MediaKind;
    const QString ext = media_kinds::fileExtension(name);
    if (media_kinds::isKind(MediaKind::Image, ext))
        return MessageKind::Image;
    if (media_kinds::isKind(MediaKind::Video, ext))
        return MessageKind::Video;
    if (media_kinds::isKind(MediaKind::Audio, ext))
        return MessageKind::Audio;
    if (media_kinds::isKind(MediaKind::Pdf, ext))
        return MessageKind::Pdf;
    if (media_kinds::isKind(MediaKind::Archive, ext))
        return MessageKind::Archive;
    return std::nullopt;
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
                                          qsizetype longEntry)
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
    // What only the build needed is freed on a worker: giving back the pages of a log of
    // millions of messages would stall the UI loop.
    struct FreeAside {
        MessageListBuilder& builder;
        ~FreeAside()
        {
            auto leftovers = builder.takeLeftovers();
            if (leftovers.entries.size() > 100000 || leftovers.files.names().size() > 10000)
                QThreadPool::globalInstance()->start([l = std::move(leftovers)]() mutable { l = {}; });
        }
    } freeAside{builder};
    QElapsedTimer slice;
    slice.start();
    for (int chunk = 0; chunk < chunks; ++chunk) {
        if (auto work = builder.longEntryWork(chunk, longEntry)) {
            // Long texts are lower-cased, scanned and copied for the stores on a worker; the
            // chunk then only appends them. The loop turns at least once meanwhile, so an
            // overtaking load is always seen before the chunk is built.
            auto preparing = QtConcurrent::run(
                [work = std::move(work)] { return std::make_shared<MessageListBuilder::PreparedEntries>(work()); });
            SignalWait turn = afterDelay(std::chrono::milliseconds(0));
            co_await turn;
            if (!stillWanted())
                co_return false;
            auto prepared = co_await preparing;
            preparing = {};
            if (!stillWanted()) {
                // Tens of megabytes of texts: freed off the UI thread too.
                QThreadPool::globalInstance()->start([p = std::move(prepared)] {});
                co_return false;
            }
            builder.setPrepared(std::move(*prepared));
            slice.restart();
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

} // namespace dovrin::message_list
