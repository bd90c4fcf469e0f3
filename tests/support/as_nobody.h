#pragma once
// Runs the current test case as an unprivileged user when the suite runs as root, for whom
// file permission bits bind nothing: the case runs again in a child process of this test
// executable that has become `nobody` before it starts, and the child's outcome is this
// case's (its failures, or its skip). Anywhere else, and in the child, it does nothing.
//
//     TEST_F(Suite, AnUnreadableFileIsReported)
//     {
//         if (dovrin::testing::ranAsNobody())
//             return;
//         ... the fixture's files and folders were made by the child, as nobody ...
//     }

namespace dovrin::testing {

// True when the case has run in the child (the caller returns at once); false when the
// caller runs it itself.
bool ranAsNobody();

} // namespace dovrin::testing
