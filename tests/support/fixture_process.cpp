/*
 * Gives tests scratch paths, environment variables that are restored on scope exit, and
 * certificates generated by a shell script on first use.
 */
#include "fixture_process.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform_calls.hpp"

namespace sondo::test {

std::string temporary_base() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr ? base : "/tmp";
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The process id separates test programs running side by side, the counter the files within one.
// Removing the path first clears what an earlier process with the same id left behind.
ScratchFile::ScratchFile(const std::string& stem) {
    static std::atomic<int> counter{0};
    // Joined with '/', which the fixture servers (Unix programs, also under
    // Wine) read as a separator too.
    path_ =
        temporary_base() + "/" + stem + "-" + std::to_string(current_process_id()) + "-" + std::to_string(counter++);
    std::filesystem::remove(path_);
}

ScratchFile::~ScratchFile() {
    std::error_code ignored;
    // The overload with an error code doesn't throw for a failed removal, which a destructor must
    // not do.
    std::filesystem::remove(path_, ignored);
}

const TestCertificates& test_certificates() {
    // Runs once, even with several threads; if the script fails, the exception leaves the static
    // uninitialised and the next call tries again.
    static const TestCertificates certificates = [] {
        std::string dir = make_temporary_directory();
        if (run_command({"/bin/sh", std::string(SONDO_FIXTURES_DIR) + "/make_test_ca.sh", dir}) != 0) {
            throw std::runtime_error("make_test_ca.sh failed");
        }
        return TestCertificates{dir + "/ca.pem", dir + "/other-ca.pem", dir + "/server.pem", dir + "/server.key"};
    }();
    return certificates;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setting the variable may invalidate the pointer.
    if (const char* old = std::getenv(name)) {
        had_value_ = true;
        old_value_ = old;
    }
    set_environment(name, value);
}

// Null stands for a variable that wasn't set before, as opposed to an empty one.
ScopedEnv::~ScopedEnv() { set_environment(name_.c_str(), had_value_ ? old_value_.c_str() : nullptr); }

}  // namespace sondo::test
