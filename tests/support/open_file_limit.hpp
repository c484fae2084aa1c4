#pragma once

// Lowers the process's soft limit of open files for a scope, to run it out of
// descriptors; the ones already open stay open.

#include <sys/resource.h>

#include <stdexcept>

namespace sondo::test {

// The sanitizers' own checks need descriptors (UndefinedBehaviorSanitizer
// tests memory through a pipe): a test that runs out of them skips under a
// sanitizer, and the build without one (label "memory") runs it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft) {
        if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~OpenFileLimit() { (void)setrlimit(RLIMIT_NOFILE, &saved_); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace sondo::test
