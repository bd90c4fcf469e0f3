#pragma once
// The one way a chat leaves the library, whichever screen deletes it: its folder is
// moved out of sight, then the index is rewritten without the chat's entries (written
// aside and renamed into place), then the folder is removed. A rewrite that fails puts
// the folder back, so a kill or a failure at any step leaves the chat whole or gone. A
// folder that is already gone is no failure: only the index changes.
//
// The screens differ in which entries go and in what else of the index they write back;
// they compute that text between stage() and commit(). Each step blocks; the steps may
// run on different threads one after the other.

#include <QByteArray>
#include <QString>

#include <optional>

namespace dovrin::library {

class ChatDeletion {
public:
    enum class Status {
        Deleted,           // folder gone, entries removed, index rewritten
        NoSuchEntry,       // the index holds no entry to delete: nothing done
        IndexUnreadable,   // the file on disk is no index: nothing done, so it is not overwritten
        FolderNotRemoved,  // the folder could not be moved out of sight: nothing done
        IndexNotWritten,   // the index could not be rewritten: the folder is back, nothing changed
    };

    // What the index file is when the deletion starts.
    enum class OnDisk {
        Readable,    // as far as the caller knows: an unreadable file there stops the deletion
        Unreadable,  // the caller's entries replace it: it is kept aside first
    };

    // `folderValue` is the entry's raw "folder" text; one whose last segment is "", "." or
    // ".." (or none, for an entry whose "folder" is no text) names no chat folder, and
    // nothing but the index changes.
    ChatDeletion(QString chatsDir, QString indexFile, const QString& folderValue);
    // A deletion given up after stage() puts its folder back.
    ~ChatDeletion();
    ChatDeletion(const ChatDeletion&) = delete;
    ChatDeletion& operator=(const ChatDeletion&) = delete;

    // Takes the folder out of sight. False, with nothing changed, when the index on disk
    // cannot be read (unless it is known so) or the folder cannot be moved.
    bool stage(OnDisk onDisk = OnDisk::Readable);
    // Replaces the index with `index` (an unreadable one kept aside first); on failure
    // the folder goes back. Once it succeeded the chat is out of the index, and its
    // folder awaits finish().
    bool commit(const QByteArray& index, OnDisk onDisk = OnDisk::Readable);
    // Removes the folder for good; what cannot be removed now the next load tries again.
    void finish();
    // All three, for a caller that has the new index before it starts.
    bool run(const QByteArray& index, OnDisk onDisk = OnDisk::Readable);

    Status status() const { return status_; }
    // The unreadable file that stood at the index path was kept aside by commit().
    bool keptAside() const { return keptAside_; }

private:
    QString indexFile_;
    std::optional<QString> folder_;
    QString staged_;  // "" when nothing was moved
    bool holding_ = false;
    bool keptAside_ = false;
    Status status_ = Status::NoSuchEntry;
};

} // namespace dovrin::library
