#pragma once

// Helpers shared by the test programs that talk to the Python fixture servers
// of tests/fixtures over loopback.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sondo::test {

// A fixture server run with the project's Python: started on a free port
// (which it prints first), stopped when this object goes. It also stops by
// itself when this process dies, as it holds the read end of a pipe (under
// Wine, a loopback socket) whose write end only this object keeps.
class FixtureProcess {
public:
    // script: a file name under tests/fixtures; arguments follow it.
    FixtureProcess(const std::string& script, const std::vector<std::string>& arguments = {});
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    std::uint16_t port() const { return port_; }

private:
#ifdef _WIN32
    void* process_ = nullptr;            // HANDLE; none for a Unix program under Wine
    std::uintptr_t control_socket_ = 0;  // SOCKET: the child's standard input and output
#else
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
#endif
    std::uint16_t port_ = 0;
};

// True when a Windows build runs under Wine, whose differences some tests
// have to allow for.
bool under_wine();

// Why a test of HTTP/2 over TLS skips under Wine.
inline constexpr const char* no_http2_over_tls_under_wine =
    "Wine: libcurl turns ALPN off under Wine, so TLS gets no HTTP/2";

// A fresh directory under the system's temporary directory.
std::string make_temporary_directory();

// Lines of a text file, such as a fixture's --log file; none when it does not exist.
std::vector<std::string> read_lines(const std::string& path);

// A file name in the temporary directory that no other test uses; the file
// is removed when this object goes.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& stem);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> lines() const { return read_lines(path_.string()); }

private:
    std::filesystem::path path_;
};

// The throwaway CA of make_test_ca.sh, made once per test program.
struct TestCertificates {
    std::string ca;        // trusted by tests through SSL_CERT_FILE
    std::string other_ca;  // an unrelated CA
    std::string server_certificate;
    std::string server_key;
};
const TestCertificates& test_certificates();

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

}  // namespace sondo::test
