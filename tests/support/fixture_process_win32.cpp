#include "fixture_process.hpp"

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform_calls.hpp"

// Under Wine a Windows program can start the build machine's own programs
// (Python, sh) by their Unix paths, and both sides reach /tmp by that name.
// Such a program gets no Windows process (the handle is null: no waiting, no
// exit status), and Wine can hand it a socket as standard input and output
// but not a pipe. So a fixture's standard streams are one end of a loopback
// connection: it writes its port there, and closing our end tells it to stop.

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

bool start(const std::vector<std::string>& words, HANDLE input, HANDLE output, HANDLE& process) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::string line = command_line(words);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        return false;
    }
    if (started.hThread != nullptr) CloseHandle(started.hThread);
    process = started.hProcess;
    return true;
}

// Two connected loopback sockets, without overlapped I/O so that a child can
// use its end as a standard stream; only the child's end is inherited.
struct Connection {
    SOCKET ours = INVALID_SOCKET;
    SOCKET theirs = INVALID_SOCKET;
};

Connection connect_loopback() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    const auto plain_socket = [] { return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0); };
    SOCKET listener = plain_socket();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    Connection connection;
    if (listener != INVALID_SOCKET && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, 1) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        connection.ours = plain_socket();
        if (connect(connection.ours, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            connection.theirs = accept(listener, nullptr, nullptr);
        }
    }
    if (listener != INVALID_SOCKET) closesocket(listener);
    if (connection.theirs == INVALID_SOCKET) {
        if (connection.ours != INVALID_SOCKET) closesocket(connection.ours);
        throw std::runtime_error("cannot connect two loopback sockets");
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(connection.ours), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(reinterpret_cast<HANDLE>(connection.theirs), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return connection;
}

// Starts words with the child's end of a new connection as its standard
// input and output; the child's end is closed here once it has it.
SOCKET start_connected(const std::vector<std::string>& words, HANDLE& process) {
    const Connection connection = connect_loopback();
    const auto child_end = reinterpret_cast<HANDLE>(connection.theirs);
    const bool started = start(words, child_end, child_end, process);
    closesocket(connection.theirs);
    if (!started) {
        closesocket(connection.ours);
        return INVALID_SOCKET;
    }
    return connection.ours;
}

}  // namespace

FixtureProcess::FixtureProcess(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{SONDO_PYTHON, std::string(SONDO_FIXTURES_DIR) + "/" + script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.emplace_back("--until-stdin-closes");
    HANDLE process = nullptr;
    const SOCKET control = start_connected(words, process);
    if (control == INVALID_SOCKET) throw std::runtime_error("cannot start " + script);
    process_ = process;
    control_socket_ = control;

    // The first line is the port; give the interpreter ten seconds to start.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(control, &readable);
        timeval wait{0, 100000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        char chunk[64];
        const int got = recv(control, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        line.append(chunk, static_cast<std::size_t>(got));
    }
    try {
        port_ = static_cast<std::uint16_t>(std::stoul(line));
    } catch (const std::exception&) {
        closesocket(control);
        if (process_ != nullptr) {
            TerminateProcess(process_, 1);
            CloseHandle(process_);
        }
        throw std::runtime_error(script + " did not report a port");
    }
}

FixtureProcess::~FixtureProcess() {
    // The fixture stops once its standard input closes.
    closesocket(control_socket_);
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    CloseHandle(process_);
}

std::string make_temporary_directory() {
    static unsigned counter = 0;
    for (;;) {
        const auto path =
            temporary_base() + "/sondo-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        if (std::filesystem::create_directory(path)) return path;
    }
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

void set_environment(const char* name, const char* value) { _putenv_s(name, value != nullptr ? value : ""); }

// Under Wine neither a process handle nor the end of a stream tells when a
// Unix program is done, so the shell writes the status into a file, last.
int run_command(const std::vector<std::string>& words) {
    const std::string folder = make_temporary_directory();
    const std::string status = folder + "/status";  // '/': the shell reads it too
    std::vector<std::string> wrapped{"/bin/sh", "-c",
                                     "status=$1; shift; \"$@\"; echo $? > \"$status.part\"; "
                                     "mv \"$status.part\" \"$status\"",
                                     "sh", status};
    wrapped.insert(wrapped.end(), words.begin(), words.end());
    HANDLE process = nullptr;
    if (!start(wrapped, GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), process)) return -1;
    if (process != nullptr) CloseHandle(process);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!std::filesystem::exists(status)) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        Sleep(50);
    }
    int code = -1;
    std::ifstream(status) >> code;
    std::filesystem::remove_all(folder);
    return code;
}

}  // namespace sondo::test
