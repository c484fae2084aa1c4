#include "cli/console_output.hpp"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cli/system_error_text.hpp"

namespace sondo {

namespace {

// The first reason standard output lost something; 0 while it has lost nothing.
int stdout_error = 0;

// The reason of the failed write just made.
int write_error() {
#ifdef _WIN32
    // The C runtime says EINVAL when the pipe's reader has gone (Windows says
    // ERROR_NO_DATA, Wine ERROR_PIPE_NOT_CONNECTED).
    const DWORD last = GetLastError();
    if (last == ERROR_NO_DATA || last == ERROR_BROKEN_PIPE || last == ERROR_PIPE_NOT_CONNECTED) return EPIPE;
#endif
    return errno != 0 ? errno : EIO;
}

void note_stdout_error() {
    if (stdout_error == 0) stdout_error = write_error();
}

}  // namespace

void write_stdout(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_stdout_error();
}

bool stdout_reader_gone() { return stdout_error == EPIPE; }

void write_stderr(std::string_view text) {
    if (std::fflush(stdout) != 0) note_stdout_error();
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::expected<void, std::string> flush_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) note_stdout_error();
    if (stdout_error != 0)
        return std::unexpected("Failed to write standard output: " + system_error_text(stdout_error));
    return {};
}

}  // namespace sondo
