#include "components/chat_viewer/chat_loader.h"

#include "components/chat_viewer/chat_list_view.h"
#include "framework/awaited.h"
#include "model/chat_reader.h"

#include <QCoroFuture>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <utility>

namespace dovrin::chat_viewer {

using model::BuildInput;
using model::BuildSink;

ChatLoader::ChatLoader(ViewerHost& host) : host_(host) {}

void ChatLoader::start(const QString& folder, bool isSwitched)
{
    started_ = true;
    auto task = _loadChatFromFolder(folder, isSwitched);
    Q_UNUSED(task);
}

void ChatLoader::replaceList(std::shared_ptr<const model::MessageList> list)
{
    if (onListReplaced)
        onListReplaced();
    list_->setList(std::move(list));
    host_.refresh();
}

QCoro::Task<> ChatLoader::_loadChatFromFolder(QString folder, bool isSwitched)
{
    QPointer<QWidget> self(host_.hostWidget());
    const model::LoadTicket ticket = loads_.begin();
    auto current = [&] { return self && ticket.isCurrent(); };
    _isLoading = true;
    host_.refresh();
    try {
        QFuture<model::LoadResult> reading = model::loadInBackground(folder);
        model::LoadResult result = co_await reading;
        // The builder is left holding the only copy of the entries, so it can give back
        // what it has built from and hand the rest to a worker to free. The future's store
        // keeps a copy of its own for as long as the worker's task still stands, which
        // may be past this point: it is taken out, not only let go.
        if (reading.isValid() && reading.resultCount() > 0)
            reading.takeResult();
        reading = QFuture<model::LoadResult>();
        if (!current())
            co_return;
        if (result.success) {
            BuildInput input;
            input.folderPath = folder;
            input.entries = std::move(result.chatLines);
            input.extractedFiles = result.extractedFiles;
            input.isSwitched = isSwitched;
            BuildSink sink;
            sink.context = QPointer<const QObject>(host_.hostWidget());
            sink.onStart = [this](const std::shared_ptr<const model::MessageList>& list) {
                _messages = list;
                _extractedFiles = list->extractedFiles();
                _localUser = list->localUser();
                replaceList(list);
            };
            sink.onChunk = [this](const std::shared_ptr<const model::MessageList>& list, int, int) {
                _messages = list;
                // The chunk's texts are measured now, while the list still holds them as built.
                list_->itemsAppended();
                host_.refresh();
            };
            QCoro::Task<bool> building =
                model::_buildChatItemsInChunks(std::move(input), std::move(sink), ticket);
            const bool built = co_await building;
            if (!built || !current())
                co_return;
            // The list is shown as a whole: its last texts may still be measured aside.
            if (!list_->isMeasured()) {
                SignalWait measured;
                measured.on(list_, &ChatListView::measured);
                co_await measured;
                if (!current())
                    co_return;
            }
        } else {
            host_.showError(result.error.isEmpty() ? QStringLiteral("Unknown error") : result.error);
            if (!current())
                co_return;
            // A failed load shows nothing of an earlier chat: its indexes and its search go
            // with its list.
            _messages = std::make_shared<const model::MessageList>();
            _extractedFiles.clear();
            _localUser.clear();
            replaceList(_messages);
        }
    } catch (const std::exception& e) {
        if (!current())
            co_return;
        host_.showError(QStringLiteral("Error loading chat: ") + QString::fromUtf8(e.what()));
    }
    if (!current())
        co_return;
    _isLoading = false;
    host_.refresh();
    if (onFinished)
        onFinished();
}

} // namespace dovrin::chat_viewer
