/*
 * Deletes one chat in three blocking steps, ordered so that a crash leaves the chat whole or gone.
 * stage() moves the folder aside, commit() writes the new index, and finish() removes the moved
 * folder. holding_ marks a folder that sits aside, so a failed commit or the destructor can put it
 * back.
 */
#include "library/chat_deletion.h"

#include "library/chat_library.h"
#include "library/library_staging.h"
#include "library/positional_index.h"

#include <utility>

namespace dovrin::library {

ChatDeletion::ChatDeletion(QString chatsDir, QString indexFile, const QString& folderValue)
    : indexFile_(std::move(indexFile)), folder_(chatFolderPath(chatsDir, folderValue))
{
}

ChatDeletion::~ChatDeletion()
{
    // Puts the folder back whenever stage() moved it and finish() has not yet cleared holding_.
    if (holding_ && folder_)
        unstageDeletionBlocking(staged_, *folder_);
}

bool ChatDeletion::stage(OnDisk onDisk)
{
    // Whatever replaces it, a damaged index on disk is not written over unawares.
    if (onDisk == OnDisk::Readable && readIndexObjectBlocking(indexFile_).status == IndexRead::Status::Unreadable) {
        status_ = Status::IndexUnreadable;
        return false;
    }
    if (folder_) {
        const auto moved = stageDeletionBlocking(*folder_);
        if (!moved) {
            status_ = Status::FolderNotRemoved;
            return false;
        }
        staged_ = *moved;
        holding_ = true;
    }
    return true;
}

bool ChatDeletion::commit(const QByteArray& index, OnDisk onDisk)
{
    const IndexWrite written = writeIndexBlocking(indexFile_, index, onDisk == OnDisk::Unreadable);
    keptAside_ = written.keptAside;
    if (!written.ok) {
        if (holding_ && folder_)
            unstageDeletionBlocking(staged_, *folder_);
        // Cleared once the folder is back, so the destructor does not move it a second time.
        holding_ = false;
        status_ = Status::IndexNotWritten;
        return false;
    }
    status_ = Status::Deleted;
    return true;
}

void ChatDeletion::finish()
{
    if (holding_)
        finishDeletionBlocking(staged_);
    holding_ = false;
}

bool ChatDeletion::run(const QByteArray& index, OnDisk onDisk)
{
    // Short-circuits: a failed stage leaves nothing to undo, and a failed commit has already put
    // the folder back.
    if (!stage(onDisk) || !commit(index, onDisk))
        return false;
    finish();
    return true;
}

} // namespace dovrin::library
