/*
 * Words errno values for messages and settles which number a failed open reports.
 */
#include "cli/system_error_text.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace sondo {

std::string system_error_text(int error_number) {
    return std::generic_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

int open_error_number(const std::string& path, int error_number) {
    // With this overload a failing check does not throw; it answers false and EACCES stands.
    std::error_code ignored;
    if (error_number == EACCES && std::filesystem::is_directory(path, ignored)) return EISDIR;
    return error_number;
}

}  // namespace sondo
