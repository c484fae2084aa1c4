#include "cli/dispatch.hpp"
#include "main/console.hpp"
#include "main/logger.hpp"
#include "main/window_mode.hpp"

int main(int argc, char** argv) {
    if (argc >= 2) {
        sondo::attach_console();
        sondo::init_logger();
        const int status = sondo::run_cli(sondo::process_arguments(argc, argv));
        if (status != sondo::kOpenWindow) return status;
    } else {
        sondo::init_logger();
    }
    return sondo::run_window_mode();
}
