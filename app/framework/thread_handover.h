#pragma once
// Work handed to a thread pool, or a result handed back through Qt's event queue, passes
// under a lock of Qt's. ThreadSanitizer cannot see the locks of a Qt that is not built
// with it, so what one side wrote before the hand-over looks raced when the other side
// reads it. markHandOver() just before the hand-over and markTakeOver() first thing on the
// other side tell it of the order the lock makes; in every other build they do nothing.
// (The test executables of such a build mark the hand-overs inside Qt's thread pool and
// futures the same way, see tests/sanitizer/qt_handover.cpp.)

namespace dovrin {

void markHandOver();
void markTakeOver();

} // namespace dovrin
