#include "cli/dispatch.hpp"
#include "cli/open_files.hpp"
#include "main/console.hpp"
#include "main/logger.hpp"
#include "main/window_mode.hpp"
#include "http_client/proxy_settings.hpp"
#include "network_utils/network_settings.hpp"

#include <cstdio>

namespace {

// Entries of SONDO_DNS_SERVERS that cannot be read are left out of the
// lookup; a proxy that cannot be read fails the requests that need it. Said
// once on standard error, not through the logger, which carries only the
// libraries' records.
void warn_about_network_settings() {
    for (const std::string& problem : sondo::network_settings().problems)
        std::fprintf(stderr, "Warning: %s\n", problem.c_str());
    for (const std::string& problem : sondo::ProxySettings::from_environment().problems())
        std::fprintf(stderr, "Warning: %s\n", problem.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) sondo::attach_console();
    sondo::init_logger();
    sondo::raise_open_file_limit();
    warn_about_network_settings();
    if (argc >= 2) {
        const int status = sondo::run_cli(sondo::process_arguments(argc, argv));
        if (status != sondo::kOpenWindow) return status;
    }
    return sondo::run_window_mode();
}
