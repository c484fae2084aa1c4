#include "cli/dispatch.hpp"
#include "main/console.hpp"
#include "main/logger.hpp"
#include "main/window_mode.hpp"
#include "network_utils/network_settings.hpp"

#include <cstdio>

namespace {

// Entries of SONDO_DNS_SERVERS that cannot be read are left out of the
// lookup. Said on standard error, not through the logger, which carries only
// the libraries' records.
void warn_about_network_settings() {
    for (const std::string& problem : sondo::network_settings().problems)
        std::fprintf(stderr, "Warning: %s\n", problem.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) sondo::attach_console();
    sondo::init_logger();
    warn_about_network_settings();
    if (argc >= 2) {
        const int status = sondo::run_cli(sondo::process_arguments(argc, argv));
        if (status != sondo::kOpenWindow) return status;
    }
    return sondo::run_window_mode();
}
