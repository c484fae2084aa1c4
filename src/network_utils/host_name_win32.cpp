#include "network_utils/host_name.hpp"

#include <vector>

#include <windows.h>

namespace sondo {

std::optional<std::string> read_host_name() {
    // The first call only reports the size needed, terminator included.
    DWORD size = 0;
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    std::vector<wchar_t> name(size);
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) {
        return std::nullopt;
    }
    // On success size counts the characters without the terminator. An
    // unpaired surrogate makes the conversion fail.
    const int length = static_cast<int>(size);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name.data(), length, text.data(), bytes, nullptr, nullptr) !=
        bytes) {
        return std::nullopt;
    }
    return text;
}

}  // namespace sondo
