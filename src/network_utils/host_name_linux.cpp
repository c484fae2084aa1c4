#include "network_utils/host_name.hpp"

#include <climits>
#include <cstring>

#include <unistd.h>

#include "web/unicode_text.hpp"

namespace sondo {

std::optional<std::string> read_host_name() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // One byte short, so the name is always terminated, even when truncated.
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        return std::nullopt;
    }
    std::string name(buffer, strnlen(buffer, sizeof buffer));
    if (name.empty() || !is_valid_utf8(name)) {
        return std::nullopt;
    }
    return name;
}

}  // namespace sondo
