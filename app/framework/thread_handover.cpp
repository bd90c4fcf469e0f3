#include "framework/thread_handover.h"

#if defined(__SANITIZE_THREAD__)
#define DOVRIN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DOVRIN_THREAD_SANITIZER 1
#endif
#endif

#if defined(DOVRIN_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace dovrin {

#if defined(DOVRIN_THREAD_SANITIZER)
namespace {
// One mark for every hand-over: a taker is ordered after all hand-overs before it, a
// little more than the one it takes, never less.
char mark;
} // namespace

void markHandOver() { __tsan_release(&mark); }
void markTakeOver() { __tsan_acquire(&mark); }
#else
void markHandOver() {}
void markTakeOver() {}
#endif

} // namespace dovrin
