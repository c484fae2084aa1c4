/*
 * Finds the interfaces with a default route by walking the text of /proc/net/route line by line
 * and keeping the first column wherever the second reads as zero in hexadecimal.
 */
#include "network_utils/route_table_linux.hpp"

#include <charconv>
#include <cstdint>
#include <sstream>

namespace sondo {

std::vector<std::string> parse_default_route_interfaces(std::string_view proc_net_route) {
    std::vector<std::string> names;
    std::istringstream lines{std::string(proc_net_route)};
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string destination;
        // A blank or one-column line fails here and is passed over.
        if (!(fields >> name >> destination)) {
            continue;
        }
        // The kernel writes the destination as 8 hexadecimal digits.
        std::uint32_t value = 0;
        const auto* end = destination.data() + destination.size();
        auto [stop, error] = std::from_chars(destination.data(), end, value, 16);
        // All three tests count: from_chars leaves value at 0 when it fails, and "0000000G" gives
        // 0 but stops before the G. "00000000" passes, "0000FEA9" does not.
        if (error == std::errc() && stop == end && value == 0) {
            // An interface with two default routes is listed twice.
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace sondo
