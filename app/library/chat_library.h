#pragma once
// The chat library as the home window holds it: where it lives, its entries, the chat
// that is open and the disk space each chat takes. Plain state with one change signal;
// every file operation runs on a worker thread.
//
// Created through create() and shared: a running load, deletion, import or size count
// keeps the library alive, so a step that outlives the window still finishes what it
// started on disk. Screens check that they still exist before they show anything.

#include "library/chat_map.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

namespace dovrin::library {

inline constexpr const char16_t* kChatsRefreshedNotice = u"Chats refreshed";
// A deletion that could not be done; the chat is still there, whole.
inline constexpr const char16_t* kDeleteFailedMessage = u"The chat could not be deleted. Nothing was changed.";
// An import that could not make its chat folder.
inline constexpr const char16_t* kLibraryNotWritableMessage =
    u"The chat could not be imported, because the chat library cannot be written to.";

// Replaces a file's whole content through a temporary file beside it and a rename, only
// once the temporary holds every byte; any failure leaves the old file. `error`, when
// given, receives the errno of the step that failed (0 when none tells). Blocking.
bool writeWhole(const QString& path, const QByteArray& bytes, int* error = nullptr);
// The chats are their owner's alone: makes the folder at path owner-only (0700), creating
// it if need be (its missing parents with the usual modes, so no other folder changes).
bool makeOwnerOnlyFolderBlocking(const QString& path);
// Whether a failed write's errno means the disk (or the space this process may use) is full.
bool isOutOfRoom(int error);
// A file's whole content; none when it cannot be opened or read. Blocking.
std::optional<QByteArray> readWhole(const QString& path);

// Replaces the index with `bytes` as writeWhole does. With keepAside, whatever stands at
// the index path is first kept beside it under damagedCopyPath; without that copy nothing
// is written. Blocking.
struct IndexWrite {
    bool ok = false;
    bool keptAside = false;
};
IndexWrite writeIndexBlocking(const QString& indexFile, const QByteArray& bytes, bool keepAside);

// Removes the chat folder at `path` (a path from chatFolderPath) with everything in it;
// a link there loses only the link. True when nothing is left there. Blocking.
bool removeChatFolderBlocking(const QString& path);

class ChatLibrary final : public QObject, public std::enable_shared_from_this<ChatLibrary> {
    Q_OBJECT
public:
    static std::shared_ptr<ChatLibrary> create();

    const std::optional<QString>& chatsDir() const { return _chatsDir; }
    const std::optional<QString>& chatIndexFile() const { return _chatIndexFile; }
    // In file order, oldest first; lists show them newest first.
    const ChatEntries& chatEntries() const { return _chatEntries; }
    bool isLoadingChats() const { return _isLoadingChats; }
    const std::optional<QString>& selectedChatFolder() const { return _selectedChatFolder; }
    bool isChatViewSwapped() const { return _isChatViewSwapped; }
    // Bytes per raw "folder" value, as the last finished size count published them.
    const QHash<QString, std::int64_t>& chatSizes() const { return _chatSizes; }
    std::int64_t totalBytes() const { return _totalBytes; }
    bool isCalculatingStorage() const { return _isCalculatingStorage; }

    // Loads the index (creating the folder and an empty index on first start), tidies
    // what interrupted steps left, keeps or moves the selection, then starts a size
    // count without waiting for it. An index that cannot be read is kept aside and
    // rebuilt from the chats on disk, as is a missing one while chats lie there (see
    // takeIndexNotice, which also tells when a full disk kept that from being done). Other failures
    // leave the entries and the selection as they were; the answer says whether the
    // load succeeded (the caller shows "Chats refreshed" either way when asked to).
    QCoro::Task<bool> _initChatsAndStorage();

    // The entry of the open chat, or none.
    std::optional<ChatEntry> _selectedChat() const;
    // <chatsDir>/<text after the last "/" of the selection>, or none.
    std::optional<QString> _selectedChatFullPath() const;

    // Opens a chat (sidebar, storage "Open", the end of an import): the normal view.
    void openChat(const QString& folderValue);
    void setChatViewSwapped(bool swapped);

    // Removes the chat folder, every entry with that exact "folder" value (only `chosen`
    // itself when its "folder" is no text), rewrites the index and waits for a fresh
    // size count. The folder is moved out of sight before the index is rewritten and
    // removed after, so a kill leaves the chat whole or gone. False, with nothing
    // changed, when the folder cannot be moved or the index cannot be written. Only a
    // direct child of the library folder is ever removed.
    QCoro::Task<bool> _deleteChatByFolder(QString folderValue, std::optional<ChatEntry> chosen = std::nullopt);

    // What the last load has to tell the user (an index it rebuilt, or could not rebuild
    // for a full disk), once.
    std::optional<QString> takeIndexNotice();

    // Counts each entry's chat folder one after the other. Publishes nothing, and
    // answers false, when entries were added to or removed from the list it counts
    // while it ran; a reload does not stop it.
    QCoro::Task<bool> _calculateStorageSizes();

    // Appends an imported chat and rewrites the index; when the write fails the entry
    // is taken out again, so the library never lists a chat that was rolled back.
    QCoro::Task<bool> appendEntryAndWrite(ChatMapEntry entry);

    // Rewrites the whole index from the entries ("chatMap" alone) through a temporary
    // file and a rename. The first rewrite after a load that found the file unreadable
    // first keeps that file beside it as chat_map.json.damaged-<milliseconds>.
    QCoro::Task<bool> writeIndex();

Q_SIGNALS:
    // The state changed: screens rebuild from it.
    void changed();

private:
    ChatLibrary() = default;
    void noteListMutated() { ++listMutations_; }

    std::optional<QString> _chatsDir;
    std::optional<QString> _chatIndexFile;
    ChatEntries _chatEntries;
    bool _isLoadingChats = true;
    std::optional<QString> _selectedChatFolder;
    bool _isChatViewSwapped = false;

    QHash<QString, std::int64_t> _chatSizes;
    std::int64_t _totalBytes = 0;
    bool _isCalculatingStorage = false;

    // A load replaces the list (new id); imports and deletions change it in place.
    std::uint64_t listId_ = 0;
    std::uint64_t listMutations_ = 0;
    // Set by a load that found the index unreadable, until the file is kept aside.
    bool indexDamaged_ = false;
    std::optional<QString> indexNotice_;
};

} // namespace dovrin::library
