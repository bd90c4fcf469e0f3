// The options of a sanitizer build, read by the sanitizer runtimes before main; the
// ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS of the environment still override them.
// Child processes the tests start are executables of this build and carry them as well.

extern "C" {

// Uses of a stack frame after its return are looked for, and initialisers that read
// another file's globals before those are made. Leaks are looked for only where CTest asks
// (the unit tests, see tests/CMakeLists.txt): a widget or host test that ends while a
// coroutine of the App waits (the splash's delay, a chat's list built in chunks) leaves that
// coroutine's frame behind at exit, and until those frames are let go the leak report names
// them in a dozen tests. ASAN_OPTIONS=detect_leaks=1 shows them.
const char* __asan_default_options()
{
    return "detect_leaks=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

// Leaks inside third-party libraries are left out, by the frames the suppressions name.
const char* __lsan_default_options()
{
    return "suppressions=" DOVRIN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

// Qt is not built with ThreadSanitizer: what it does inside (its heap, its copies) is left
// to it, as its locks are invisible anyway; the App's own accesses are all checked. Deeper
// histories, so both sides of a report show their stacks.
const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1:history_size=4";
}

// Undefined behaviour ends the process, like an address error, instead of printing and going
// on; the suppressions name third-party headers only.
const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" DOVRIN_UBSAN_SUPPRESSIONS;
}

}
