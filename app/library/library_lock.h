#pragma once
// One running application per library. The home window takes itself as the only writer
// of the index and the tidier of what interrupted steps left; a second process on the
// same library would rewrite the index without the first one's chats and tidy away the
// folder the first one is importing into. So the process holds a lock file beside the
// index from its start to its end, and a second start that finds it held writes nothing.
// A lock left by a process that no longer runs (killed, crashed) is taken over.

#include <QString>

namespace dovrin::library {

// chat_map.json.lock, beside the index.
inline constexpr const char* kLibraryLockFileName = "chat_map.json.lock";

struct LibraryClaim {
    enum class Kind {
        held,           // this process holds the library (also when it already did)
        heldElsewhere,  // another running process does: this one must not write to it
        unavailable,    // no lock can be taken (no documents folder, a read-only library):
                        // no other process can take it either, so the start goes on
    };
    Kind kind = Kind::unavailable;
    QString chatsDir;
    qint64 otherProcess = 0;  // heldElsewhere: its process id, 0 when unknown
};

// Takes the lock of <documents>/chats for the rest of the process, creating the library
// folder when it is missing. Blocking, but only for a few small file operations.
LibraryClaim claimLibraryForThisProcess();

} // namespace dovrin::library
