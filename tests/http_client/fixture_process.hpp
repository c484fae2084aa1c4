#pragma once

// Starts one of the Python fixture servers of tests/fixtures on a free
// loopback port and stops it again.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sondo::test {

class FixtureProcess {
public:
    // script: a file name under tests/fixtures; arguments follow it.
    FixtureProcess(const std::string& script, const std::vector<std::string>& arguments = {});
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::uint16_t port_ = 0;
};

// A fresh directory under the system's temporary directory.
std::string make_temporary_directory();

// The throwaway CA of make_test_ca.sh, made once per test program.
struct TestCertificates {
    std::string ca;        // trusted by tests through SSL_CERT_FILE
    std::string other_ca;  // an unrelated CA
    std::string server_certificate;
    std::string server_key;
};
const TestCertificates& test_certificates();

// Lines of a fixture's --log file.
std::vector<std::string> read_lines(const std::string& path);

}  // namespace sondo::test

namespace sondo::test {

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_value_ = false;
    std::string old_value_;
};

// Removes every proxy variable and REQUEST_METHOD, so that tests start from
// a direct connection whatever the caller's environment holds.
void clear_proxy_environment();

}  // namespace sondo::test
