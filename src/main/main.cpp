#include "cli/dispatch.hpp"
#include "main/console.hpp"
#include "main/logger.hpp"
#include "main/window_mode.hpp"
#include "network_utils/network_settings.hpp"

#include <spdlog/spdlog.h>

namespace {

// Entries of SONDO_DNS_SERVERS that cannot be read are left out of the
// lookup; the log says which.
void log_network_setting_problems() {
    for (const std::string& problem : sondo::network_settings().problems) spdlog::warn("{}", problem);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) sondo::attach_console();
    sondo::init_logger();
    log_network_setting_problems();
    if (argc >= 2) {
        const int status = sondo::run_cli(sondo::process_arguments(argc, argv));
        if (status != sondo::kOpenWindow) return status;
    }
    return sondo::run_window_mode();
}
