#include "http_client/system_proxy.hpp"

#include <windows.h>
#include <winhttp.h>

#include "web/utf16_text.hpp"

namespace sondo {

namespace {

std::string taken(LPWSTR& text) {
    if (text == nullptr) return {};
    std::string utf8 = utf8_from_utf16(reinterpret_cast<const char16_t*>(text));
    GlobalFree(text);
    text = nullptr;
    return utf8;
}

}  // namespace

// The settings of the Internet Options dialogue for this user. A proxy
// auto-configuration script or automatic detection is not followed: only
// the proxy server written there is used.
std::optional<SystemProxyText> read_system_proxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    SystemProxyText text{taken(config.lpszProxy), taken(config.lpszProxyBypass)};
    taken(config.lpszAutoConfigUrl);
    if (text.proxy.empty()) return std::nullopt;
    return text;
}

}  // namespace sondo
