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

std::expected<void, std::string> write_output_file(const std::string& path, std::string_view text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::unexpected(failure("Failed to create", path, errno));

    int write_error = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) write_error = errno;
    if (std::fflush(file) != 0 && write_error == 0) write_error = errno;
    // Closing can be the first place a full disk shows.
    if (std::fclose(file) != 0 && write_error == 0) write_error = errno;
    if (write_error != 0) return std::unexpected(failure("Failed to write", path, write_error));
    return {};
}

}  // namespace sondo
