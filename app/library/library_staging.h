#pragma once
// The steps that change the library folder, made safe against a kill at any moment. A
// new chat is unpacked under "<name>.importing" and renamed to <name> only after its
// entry is in the index; a deleted chat is first renamed to "<name>.deleting", then the
// index is rewritten, then the folder is removed. The index itself is written beside
// chat_map.json under a temporary name and renamed over it once it is whole. What a
// kill leaves of these steps is tidied by the next load (cleanUpLibraryBlocking).
//
// Staging names and temporary index files that a step of this process still works on
// are held busy, so a load that tidies meanwhile leaves them alone.

#include "library/chat_map.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace dovrin::library {

inline constexpr const char* kImportingSuffix = ".importing";
inline constexpr const char* kDeletingSuffix = ".deleting";
// chat_map.json.writing-<random>: a rewrite of the index that is not in place yet.
inline constexpr const char* kIndexWritingInfix = ".writing-";

// The folder name a staging name stands for; none for any other name.
std::optional<QString> stagedFolderName(const QString& name);

// Holds a path busy for as long as it lives (see above).
class BusyPath {
public:
    explicit BusyPath(QString path);
    ~BusyPath();
    BusyPath(BusyPath&& other) noexcept;
    BusyPath& operator=(BusyPath&&) = delete;
    BusyPath(const BusyPath&) = delete;
    BusyPath& operator=(const BusyPath&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// A new chat folder, claimed for one import: its final name and the staging folder the
// archive is unpacked into.
struct ClaimedFolder {
    QString name;         // <milliseconds>, the entry's "folder"
    QString stagingPath;  // <chatsDir>/<name>.importing, created empty
    QString finalPath;    // <chatsDir>/<name>
};

// Claims the first free name from `millis` on: free means that neither the folder nor
// its staging folder exists and the index on disk names no folder of that name. The
// staging folder is made by a create that fails when it exists, so two imports in one
// millisecond never share a folder. Creates the library folder with its parents. None
// when a folder cannot be made. Blocking.
std::optional<ClaimedFolder> claimChatFolderBlocking(const QString& chatsDir, std::int64_t millis);
// Releases a claim whose import ended without a chat: the staging folder goes.
void releaseClaimBlocking(const QString& stagingPath);
// Leaves the staging folder to the next load's tidying.
void abandonClaim(const QString& stagingPath);
// Gives an imported chat its final name; its entry must already be in the index.
bool finishImportBlocking(const QString& stagingPath, const QString& finalPath);

// Takes a chat folder out of sight before its entry leaves the index: the staged path,
// "" when nothing is at `path`, none when it could not be moved (nothing changed).
std::optional<QString> stageDeletionBlocking(const QString& path);
// Puts a staged folder back when the index could not be rewritten.
bool unstageDeletionBlocking(const QString& stagedPath, const QString& path);
// Removes a staged folder once its entry is out of the index; what cannot be removed
// now is tried again by the next load.
bool finishDeletionBlocking(const QString& stagedPath);

// Tidies what interrupted steps left in the library folder, given the entries of the
// index as it is on disk: temporary index files go; a staged folder whose name the
// index lists, with nothing at that name, goes back under it (an import whose entry was
// written, a deletion whose entry was not); every other staged folder goes. A folder
// that an entry names is never touched. Blocking.
void cleanUpLibraryBlocking(const QString& chatsDir, const ChatEntries& entries);

// Chats found in the library folder, for an index that is missing or could not be read:
// one entry per chat folder (staged ones, and the index and its kept-aside copies, left
// out), named by the title rule of its log (the folder's name when that gives none),
// dated by its millisecond name or else by the folder's creation, oldest first. Blocking.
ChatEntries chatsOnDiskBlocking(const QString& chatsDir);
// Whether the library folder holds a folder that chatsOnDiskBlocking would list. Blocking.
bool hasChatsOnDiskBlocking(const QString& chatsDir);

// chat_map.json.damaged-<milliseconds>: the name an unreadable index is kept under.
QString damagedCopyPath(const QString& indexFile);

struct IndexRecovery {
    enum class Status {
        Rebuilt,   // a fresh index from the chats on disk stands in place
        Failed,    // nothing changed
        DiskFull,  // nothing changed, for want of room on the disk
    };
    Status status = Status::Failed;
    ChatEntries entries;  // as written to the fresh index
    // What the user is told: the rebuild, or that a full disk kept it from being done.
    std::optional<QString> notice;
};
// Writes a fresh index from the chats on disk where the index is unreadable, or missing
// while chats lie on disk. Whatever stands at the index path (an unreadable file or
// folder, a link to nothing) is kept aside first under damagedCopyPath. When a step
// fails, the index path is left as it was. Blocking.
IndexRecovery recoverIndexBlocking(const QString& chatsDir, const QString& indexFile);

// What the user is told after a recovery: %1 is the damaged copy's path. The first
// sentence alone where there was nothing to keep.
inline constexpr const char16_t* kRebuiltIndexNotice =
    u"The list of chats was damaged, so it was rebuilt from the chats still on disk.";
inline constexpr const char16_t* kDamagedIndexNotice =
    u"The list of chats was damaged, so it was rebuilt from the chats still on disk. "
    u"The damaged list was kept as %1.";
inline constexpr const char16_t* kIndexDiskFullNotice =
    u"The list of chats is damaged and could not be rebuilt, because the disk is full. Nothing was changed.";
QString damagedIndexNotice(const QString& damagedCopy);

} // namespace dovrin::library
