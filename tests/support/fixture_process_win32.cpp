#include "fixture_process.hpp"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform_calls.hpp"

// Under Wine a Windows program can start the build machine's own programs
// (Python, sh) by their Unix paths, and both sides reach /tmp by that name.

namespace sondo::test {

namespace {

// One command line: each word quoted as CommandLineToArgvW reads it back.
std::string command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        if (!line.empty()) line += ' ';
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

HANDLE start(const std::vector<std::string>& words, HANDLE input, HANDLE output) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != nullptr ? input : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output != nullptr ? output : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::string line = command_line(words);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

FixtureProcess::FixtureProcess(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{SONDO_PYTHON, std::string(SONDO_FIXTURES_DIR) + "/" + script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.emplace_back("--until-stdin-closes");

    // Only the child's ends are inherited.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child, &inherit, 0)) throw std::runtime_error("pipe failed");
    if (!CreatePipe(&from_child, &child_out, &inherit, 0)) {
        CloseHandle(child_in);
        CloseHandle(to_child);
        throw std::runtime_error("pipe failed");
    }
    SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
    process_ = start(words, child_in, child_out);
    CloseHandle(child_in);
    CloseHandle(child_out);
    stdin_pipe_ = to_child;
    if (process_ == nullptr) {
        CloseHandle(from_child);
        CloseHandle(to_child);
        throw std::runtime_error("cannot start " + script);
    }

    // The first line is the port; give the interpreter ten seconds to start.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(from_child, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            Sleep(20);
            continue;
        }
        char chunk[64];
        DWORD got = 0;
        if (!ReadFile(from_child, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
        line.append(chunk, got);
    }
    CloseHandle(from_child);
    try {
        port_ = static_cast<std::uint16_t>(std::stoul(line));
    } catch (const std::exception&) {
        CloseHandle(to_child);
        TerminateProcess(process_, 1);
        CloseHandle(process_);
        throw std::runtime_error(script + " did not report a port");
    }
}

FixtureProcess::~FixtureProcess() {
    // The fixture stops once its standard input closes.
    CloseHandle(stdin_pipe_);
    if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    CloseHandle(process_);
}

std::string make_temporary_directory() {
    static unsigned counter = 0;
    for (;;) {
        const auto path = temporary_base() + "/sondo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(counter++);
        if (std::filesystem::create_directory(path)) return path;
    }
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

void set_environment(const char* name, const char* value) {
    _putenv_s(name, value != nullptr ? value : "");
}

int run_command(const std::vector<std::string>& words) {
    HANDLE process = start(words, nullptr, nullptr);
    if (process == nullptr) return -1;
    WaitForSingleObject(process, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return static_cast<int>(status);
}

}  // namespace sondo::test
