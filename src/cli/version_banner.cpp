/*
 * Spots a version request among the raw arguments and builds the banner by filling a fixed
 * template with the build's values.
 */
#include "cli/version_banner.hpp"

#include "cli/build_info.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace sondo {

namespace {

constexpr std::string_view kTemplate =
    "sondo \u2014 HTTP inspector\r\n"
    "\r\n"
    "Name: ${name}\r\n"
    "Version: ${version}\r\n"
    "Description: ${description}\r\n"
    "Authors: ${authors}\r\n"
    "Homepage: ${homepage}\r\n"
    "\r\n"
    "Thank you for trying sondo \u2014 a small, focused HTTP inspection tool. "
    "Visit the project homepage to learn more and contribute.\r\n";

// The search resumes after the inserted value, so a value containing its own placeholder is not
// expanded again and the loop ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

bool version_requested(std::span<const std::string> args) {
    // subspan(1) needs at least one element, so an empty list is answered first.
    if (args.empty()) return false;
    return std::ranges::any_of(args.subspan(1),
                               [](const std::string& arg) { return arg == "-v" || arg == "--version"; });
}

std::string version_banner() {
    std::string text(kTemplate);
    const std::pair<std::string_view, std::string_view> values[] = {
        {"${name}", build_info::name},
        {"${version}", build_info::version},
        {"${description}", build_info::description},
        {"${authors}", build_info::authors},
        {"${homepage}", build_info::homepage},
    };
    // Runs in the listed order over the whole text, so a later placeholder inside an earlier value
    // is filled in too.
    for (const auto& [placeholder, value] : values) replace_all(text, placeholder, value);
    return text;
}

}  // namespace sondo
