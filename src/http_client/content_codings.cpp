/*
 * Tells which codings the linked libcurl can decode, from its feature bits, and which coding a
 * response's headers name. The header scan goes in order and stops at the first value that is
 * neither blank nor "identity".
 */
#include "http_client/content_codings.hpp"

#include <curl/curl.h>

namespace sondo {

namespace {

std::string codings_of(const curl_version_info_data& info) {
    std::string list;
    const auto add = [&list](std::string_view coding) {
        if (!list.empty()) list += ", ";
        list += coding;
    };
    if ((info.features & CURL_VERSION_LIBZ) != 0) add("gzip, deflate");
    if ((info.features & CURL_VERSION_BROTLI) != 0) add("br");
    if ((info.features & CURL_VERSION_ZSTD) != 0) add("zstd");
    return list;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const std::string& accepted_content_codings() {
    // Asked of libcurl on the first call only; later calls return a reference to the same string.
    static const std::string codings = codings_of(*curl_version_info(CURLVERSION_NOW));
    return codings;
}

std::string_view content_coding_of(const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers) {
        if (name != "content-encoding") continue;
        // A view into the header's own string, so the result is valid only while `headers` lives
        // unchanged.
        std::string_view coding = value;
        while (!coding.empty() && is_blank(coding.front())) coding.remove_prefix(1);
        while (!coding.empty() && is_blank(coding.back())) coding.remove_suffix(1);
        if (coding.empty()) continue;
        // "identity" in any case means no coding at all.
        static constexpr std::string_view kIdentity = "identity";
        bool identity = coding.size() == kIdentity.size();
        for (std::size_t i = 0; identity && i < coding.size(); ++i) {
            // Setting bit 0x20 lowers an ASCII capital: 'I' (0x49) becomes 'i' (0x69).
            identity = (coding[i] | 0x20) == kIdentity[i];
        }
        if (!identity) return coding;
    }
    return {};
}

}  // namespace sondo
