#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sondo::testing {

// A fixture server of tests/fixtures run with the project's Python: started
// on a free port (which it prints first), stopped when this object goes.
class FixtureProcess {
public:
    FixtureProcess(const std::string& script, const std::vector<std::string>& arguments);
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// A file name in the temporary directory that no other test uses; the file
// is removed when this object goes.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& stem);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> lines() const;  // empty when the file does not exist

private:
    std::filesystem::path path_;
};

}  // namespace sondo::testing
