#include "fixture_process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform_calls.hpp"

extern char** environ;

namespace sondo::test {

namespace {

void stop_and_reap(pid_t pid, int signal) {
    kill(pid, signal);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

FixtureProcess::FixtureProcess(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{SONDO_PYTHON, std::string(SONDO_FIXTURES_DIR) + "/" + script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.emplace_back("--until-stdin-closes");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0) throw std::runtime_error("pipe failed");
    if (pipe(from_child) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    stdin_fd_ = to_child[1];
    if (spawned != 0) {
        close(from_child[0]);
        close(stdin_fd_);
        throw std::runtime_error("cannot start " + script);
    }

    // The first line is the port; give the interpreter ten seconds to start.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{from_child[0], POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char chunk[64];
        const ssize_t got = read(from_child[0], chunk, sizeof chunk);
        if (got <= 0) break;
        line.append(chunk, static_cast<std::size_t>(got));
    }
    close(from_child[0]);
    try {
        port_ = static_cast<std::uint16_t>(std::stoul(line));
    } catch (const std::exception&) {
        close(stdin_fd_);
        stop_and_reap(pid_, SIGKILL);
        throw std::runtime_error(script + " did not report a port");
    }
}

FixtureProcess::~FixtureProcess() {
    close(stdin_fd_);
    stop_and_reap(pid_, SIGTERM);
}

std::string make_temporary_directory() {
    std::string pattern = temporary_base() + "/sondo-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

bool under_wine() { return false; }

int current_process_id() { return static_cast<int>(getpid()); }

void set_environment(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

int run_command(const std::vector<std::string>& words) {
    std::string command;
    for (const auto& word : words) command += (command.empty() ? "" : " ") + word;
    return std::system(command.c_str());
}

}  // namespace sondo::test
