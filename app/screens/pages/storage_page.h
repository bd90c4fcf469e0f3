#pragma once
// StorageInfoPage: how much disk space the chat library takes, in total and per chat,
// newest first, with a deletion per row after a confirmation. Built by the route
// "storage" and opened from the home page.

#include "library/chat_map.h"
#include "screens/pages/page_frame.h"

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace dovrin {

class StorageInfoPage : public pages::PageFrame {
    Q_OBJECT
public:
    explicit StorageInfoPage(QWidget* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const library::ChatEntries& chatEntries() const { return _chatEntries; }
    const QHash<QString, std::int64_t>& chatSizes() const { return _chatSizes; }
    std::int64_t totalBytes() const { return _totalBytes; }

    QCoro::Task<> _loadChatsAndCalculateStorage();
    // The size of a folder; a walk that fails early writes its diagnostic line.
    QCoro::Task<std::int64_t> _getDirSize(QString folder);
    // Opens the delete confirmation for the entry at that position.
    void _deleteChat(int index);
    QCoro::Task<> _confirmDeleteChat(int index);

    static constexpr const char* sizeErrorPrefix = "Error calculating directory size: ";

private:
    void rebuild();
    QWidget* buildRow(int position, const library::ChatEntry& entry);

    bool _isLoading = true;
    std::optional<QString> _chatsDir;
    std::optional<QString> _chatIndexFile;
    library::ChatEntries _chatEntries;
    QHash<QString, std::int64_t> _chatSizes;
    std::int64_t _totalBytes = 0;

    QLabel* total_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
};

} // namespace dovrin
