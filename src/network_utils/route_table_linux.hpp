#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sondo {

// Names of the interfaces that carry an IPv4 default route (destination
// 0.0.0.0; mask and metric not looked at), in table order, read from the text
// of /proc/net/route. Lines that cannot be read are skipped.
std::vector<std::string> parse_default_route_interfaces(std::string_view proc_net_route);

}  // namespace sondo
