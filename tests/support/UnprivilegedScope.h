#pragma once

#include <sys/types.h>
#include <unistd.h>

// Root ignores file permissions. While a scope lives, the whole process (every thread: the C
// library applies seteuid to all of them) acts as the user and group "nobody" for file access, so
// that a folder or file without permission is refused as it would be for any user. For a user
// other than root nothing changes: permissions apply already. ok() is false when root could not
// give up its rights here (the test should then skip).
class UnprivilegedScope {
public:
    UnprivilegedScope() {
        if (::geteuid() != 0)
            return;
        if (::setegid(NOBODY) != 0) {
            failed_ = true;
            return;
        }
        if (::seteuid(NOBODY) != 0) {
            static_cast<void>(::setegid(0));
            failed_ = true;
            return;
        }
        dropped_ = true;
    }
    ~UnprivilegedScope() {
        if (dropped_ && ::seteuid(0) == 0)
            static_cast<void>(::setegid(0));
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

    bool ok() const { return !failed_; }

private:
    static constexpr uid_t NOBODY = 65534;
    bool dropped_ = false;
    bool failed_ = false;
};
