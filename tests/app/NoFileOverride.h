#pragma once
// Folder permissions as an ordinary user meets them: a test run as root
// drops, for the calling thread and the scope, the capabilities that let
// root write into a folder without write permission. As another user it
// does nothing (the permissions already hold).
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fonel::test {

class NoFileOverride {
public:
    NoFileOverride() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            less[cap / 32].effective &= ~(1u << (cap % 32));
        dropped_ = ::syscall(SYS_capset, &header_, less) == 0;
    }
    ~NoFileOverride() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    NoFileOverride(const NoFileOverride&) = delete;
    NoFileOverride& operator=(const NoFileOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

}  // namespace fonel::test
