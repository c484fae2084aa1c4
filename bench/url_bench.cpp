// Prints how many URLs per second the parser parses and serialises, over the
// inputs of the web-platform-tests URL data (relative ones against their base)
// that are http(s) URLs or references: inputs of other schemes, refused at
// once, are left out so as not to flatter the figure.
// Usage: url_bench [conformance directory]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "web/url.hpp"

namespace {

struct Case {
    std::string input;
    std::optional<sondo::Url> base;
};

std::vector<Case> load_cases(const std::string& dir) {
    std::vector<Case> cases;
    std::ifstream file(dir + "/url/urltestdata.json");
    const auto json = nlohmann::json::parse(file, nullptr, false);
    if (json.is_discarded()) return cases;
    for (const auto& test : json) {
        if (!test.is_object() || !test["input"].is_string()) continue;
        Case c{test["input"].get<std::string>(), std::nullopt};
        if (test["base"].is_string()) {
            auto base = sondo::Url::parse(test["base"].get<std::string>());
            if (!base) continue;
            c.base = *base;
        }
        const auto url = c.base ? sondo::Url::parse(c.input, *c.base) : sondo::Url::parse(c.input);
        if (!url && url.error() == sondo::UrlError::unsupported_scheme) continue;
        cases.push_back(std::move(c));
    }
    std::ifstream hosts(dir + "/url/toascii.json");
    const auto host_json = nlohmann::json::parse(hosts, nullptr, false);
    if (host_json.is_discarded()) return cases;
    for (const auto& test : host_json) {
        if (test.is_object()) cases.push_back({"https://" + test["input"].get<std::string>() + "/x", std::nullopt});
    }
    return cases;
}

// Runs every case `rounds` times; returns seconds and a checksum that keeps
// the work from being optimised away.
std::pair<double, std::size_t> run(const std::vector<Case>& cases, int rounds) {
    std::size_t checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const Case& c : cases) {
            auto url = c.base ? sondo::Url::parse(c.input, *c.base) : sondo::Url::parse(c.input);
            checksum += url ? url->href().size() : static_cast<std::size_t>(url.error());
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), checksum};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : SONDO_CONFORMANCE_DIR;
    const std::vector<Case> cases = load_cases(dir);
    if (cases.empty()) {
        std::fprintf(stderr, "no URL data under %s\n", dir.c_str());
        return 1;
    }
    // Rounds enough for half a second, then the best of five runs: the
    // machine is shared, and the best run is the one least disturbed.
    int rounds = 100;
    auto [seconds, checksum] = run(cases, rounds);
    while (seconds < 0.5) {
        rounds *= 2;
        std::tie(seconds, checksum) = run(cases, rounds);
    }
    for (int i = 0; i < 5; ++i) seconds = std::min(seconds, run(cases, rounds).first);
    const double urls = static_cast<double>(cases.size()) * rounds;
    std::printf("url parse+serialise: %zu inputs x %d rounds, best run %.3f s: %.0f URLs per second (checksum %zu)\n",
                cases.size(), rounds, seconds, urls / seconds, checksum);
    return 0;
}
