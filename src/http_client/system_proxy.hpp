#pragma once

// The user's proxy settings kept by the operating system (Windows' Internet
// Settings), used when no proxy variable is set.

#include <optional>
#include <string>

#include "http_client/proxy_settings.hpp"

namespace sondo {

// As the system writes them.
struct SystemProxyText {
    std::string proxy;   // "host:port", or "http=host:port;https=host:port;socks=host:port"
    std::string bypass;  // "<local>;*.example.com;10.*"
};

// Nothing where the system keeps no such settings or names no proxy.
std::optional<SystemProxyText> read_system_proxy();

// The proxies they name. An entry without "scheme=" serves both schemes,
// "socks=" serves a scheme without an entry of its own (SOCKS4). Bypass
// entries become libcurl's list: "*.example.com" the domain ".example.com",
// "10.*" the block 10.0.0.0/8; "<local>" and other patterns have no
// equivalent there and are left out.
ProxySettings proxy_settings_from_system(const SystemProxyText& text);

}  // namespace sondo
