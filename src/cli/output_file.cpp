/*
 * Writes a file through stdio and holds back errors until the end. The constructor opens the file,
 * write and flush record the first failure and then do nothing more, and close turns the recorded
 * error into a message.
 */
#include "cli/output_file.hpp"

#include <cerrno>
#include <cstdio>

#include "cli/system_error_text.hpp"

namespace sondo {

namespace {

std::string failure(const char* what, const std::string& path, int error_number) {
    return std::string(what) + " output file " + path + ": " + system_error_text(error_number);
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool append)
    : path_(path), file_(std::fopen(path.c_str(), append ? "ab" : "wb")) {
    if (file_ == nullptr) create_error_ = open_error_number(path, errno);
}

// A failure found here is dropped, so a caller who wants to know calls close first.
OutputFile::~OutputFile() { (void)close(); }

void OutputFile::write(std::string_view text) {
    if (file_ == nullptr || write_error_ != 0) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) write_error_ = errno;
}

void OutputFile::flush() {
    if (file_ != nullptr && write_error_ == 0 && std::fflush(file_) != 0) write_error_ = errno;
}

// Can be called again: file_ is null after the first call, so nothing is closed twice and the kept
// error, if there is one, is returned again.
std::expected<void, std::string> OutputFile::close() {
    if (create_error_ != 0) return std::unexpected(failure("Failed to create", path_, create_error_));
    if (file_ != nullptr) {
        if (std::fflush(file_) != 0 && write_error_ == 0) write_error_ = errno;
        // Closing can be the first place a full disk shows.
        if (std::fclose(file_) != 0 && write_error_ == 0) write_error_ = errno;
        file_ = nullptr;
    }
    if (write_error_ != 0) return std::unexpected(failure("Failed to write", path_, write_error_));
    return {};
}

}  // namespace sondo
