// exchange_paths FIRST SECOND: gives each of two existing paths the other's entry in one
// step of the file system, so that neither name is missing at any moment. The relaunch
// script swaps the installed application for the new one with it; it travels inside the
// application folder beside the host.
//
// Exit status: 0 exchanged; 3 this platform or file system cannot exchange (the script
// then moves the two aside one after the other); 1 any other failure, 2 wrong use.

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace {

constexpr int kCannotExchangeHere = 3;

int exchange(const char* first, const char* second)
{
#if defined(__APPLE__)
    return ::renamex_np(first, second, RENAME_SWAP);
#elif defined(__linux__)
    return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
#else
    (void)first;
    (void)second;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: exchange_paths FIRST SECOND\n");
        return 2;
    }
    if (exchange(argv[1], argv[2]) == 0)
        return 0;
    const int error = errno;
    std::fprintf(stderr, "exchange_paths: %s\n", std::strerror(error));
    // What a file system without the operation answers (Linux: EINVAL; macOS: ENOTSUP).
    const bool unsupported = error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
    return unsupported ? kCannotExchangeHere : 1;
}
