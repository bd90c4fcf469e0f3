#pragma once
// Loads a chat folder into the viewer's list: reads the log off the UI thread, builds the
// items in chunks that the list view shows as they come, and holds what the load found.
// A newer load (another folder, a swap) makes the one before stop without a trace.

#include "components/chat_viewer/viewer_host.h"
#include "model/message_items.h"
#include "model/message_list_builder.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace dovrin::chat_viewer {

class ChatListView;

class ChatLoader {
public:
    using MessageList = model::MessageList;

    // Runs when a new list replaces the one shown, before the list view gets it: what was
    // found in the old one goes with it.
    std::function<void()> onListReplaced;
    // Runs once a load has ended, shown or failed.
    std::function<void()> onFinished;

    explicit ChatLoader(ViewerHost& host);
    // The view that shows the lists loaded; before the first load.
    void attach(ChatListView* list) { list_ = list; }

    // Starts loading `folder`, overtaking the load before.
    void start(const QString& folder, bool isSwitched);
    bool hasStarted() const { return started_; }
    // Stops every load still running.
    void cancelAll() { loads_.cancelAll(); }

    const std::shared_ptr<const model::MessageList>& messages() const { return _messages; }
    const QString& localUser() const { return _localUser; }
    const QStringList& extractedFiles() const { return _extractedFiles; }
    bool isLoading() const { return _isLoading; }

private:
    QCoro::Task<> _loadChatFromFolder(QString folder, bool isSwitched);
    // Shows `list` in place of the one before.
    void replaceList(std::shared_ptr<const model::MessageList> list);

    ViewerHost& host_;
    ChatListView* list_ = nullptr;
    std::shared_ptr<const model::MessageList> _messages;
    QString _localUser;
    QStringList _extractedFiles;
    bool _isLoading = true;
    model::LoadGeneration loads_;
    bool started_ = false;
};

} // namespace dovrin::chat_viewer
