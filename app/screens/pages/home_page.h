#pragma once
// NewHome: the chats of the library as tiles, newest first. A tap opens the chat in the
// chat preview page, a long press offers to delete it; the app bar and the floating
// button lead to the about, incognito, storage and import pages. The page reloads the
// index each time a route above it is popped, and it cannot be left by a back request:
// a second one within two seconds closes the application.

#include "framework/route_observer.h"
#include "library/positional_index.h"
#include "screens/pages/page_frame.h"

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace dovrin {

namespace chat_viewer {
class CrossFadeStack;
}

class NewHome : public pages::PageFrame, public RouteAware {
    Q_OBJECT
public:
    explicit NewHome(QWidget* parent = nullptr);

    enum class Shows { loading, empty, list };
    Shows shows() const;
    const std::optional<library::IndexObject>& chatIndex() const { return _chatIndex; }

    QCoro::Task<> _checkAndCreateChatsFolder();
    QCoro::Task<> _refreshChats();
    // `index` is a position in the "chatMap" list.
    void _showDeleteOptionDialog(QWidget* context, int index);
    // Deletes the chat at that position, provided it still holds the entry the user chose.
    QCoro::Task<> _deleteChat(int index, library::ChatEntry expected);

    // A request to leave the page (the platform's back action), at the given moment.
    void handleBackRequest(const QDateTime& now);

    static constexpr const char* chatsRefreshedText = "Chats Refreshed!";
    static constexpr const char* pressBackAgainText = "Press back again to exit";

Q_SIGNALS:
    // "Chats Refreshed!" was shown.
    void chatsRefreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void didPopNext() override;

private:
    void rebuild();
    void rebuildList(const library::ChatEntries& entries);
    std::optional<QString> folderPathOf(const library::ChatEntry& entry) const;
    void openChat(int position);
    void pushNamedPage(const QString& name, bool refreshWhenClosed = false);
    void placeFab();

    std::optional<QString> _chatsDir;
    std::optional<QString> _chatIndexFile;
    std::optional<library::IndexObject> _chatIndex;
    std::optional<QDateTime> _lastBackPress;

    chat_viewer::CrossFadeStack* states_ = nullptr;
    QWidget* tiles_ = nullptr;
    QWidget* fab_ = nullptr;
};

} // namespace dovrin
