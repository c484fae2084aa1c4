#include "http_client/system_proxy.hpp"

namespace sondo {

// Linux keeps proxies in the environment only.
std::optional<SystemProxyText> read_system_proxy() { return std::nullopt; }

}  // namespace sondo
