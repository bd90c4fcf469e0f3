#pragma once
// Makes file permission bits bind the calling thread even when the tests run as root, so a
// folder made read-only or unreadable with chmod really is that for the code under test.
// On Linux capabilities belong to a thread: this drops the ones that pass over permission
// bits from the thread's effective set while the object lives, and restores them after.
// Threads started meanwhile by this one inherit the reduced set. Elsewhere, and for a user
// without those capabilities, it changes nothing.
//
//     ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
//     dovrin::testing::FilePermissionsBind bind;
//     ... the code under test cannot create a file in folder ...

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace dovrin::testing {

class FilePermissionsBind {
public:
    FilePermissionsBind()
    {
#if defined(__linux__)
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
#endif
    }
    ~FilePermissionsBind()
    {
#if defined(__linux__)
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
#endif
    }
    FilePermissionsBind(const FilePermissionsBind&) = delete;
    FilePermissionsBind& operator=(const FilePermissionsBind&) = delete;

private:
#if defined(__linux__)
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
#endif
};

} // namespace dovrin::testing
