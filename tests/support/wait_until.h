#pragma once
// Polling waits for GoogleTest. The QTRY_* macros report their failure to QTest, which
// a GoogleTest run never hears of, so they cannot fail a test: use these instead.

#include <functional>

namespace dovrin::testing {

// Serves the event loop until done() holds; false when timeoutMs passed first.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace dovrin::testing

#define EXPECT_EVENTUALLY(cond, timeoutMs) \
    EXPECT_TRUE(::dovrin::testing::waitUntil([&] { return bool(cond); }, (timeoutMs))) << #cond
#define ASSERT_EVENTUALLY(cond, timeoutMs) \
    ASSERT_TRUE(::dovrin::testing::waitUntil([&] { return bool(cond); }, (timeoutMs))) << #cond
