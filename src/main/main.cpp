#include "cli/dispatch.hpp"
#include "engine/engine_settings.hpp"
#include "engine/open_files.hpp"
#include "main/console.hpp"
#include "main/logger.hpp"
#include "main/window_mode.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

// The engine's settings, read from the environment once, here and nowhere
// else. Entries of SONDO_DNS_SERVERS that cannot be read are left out of the
// lookup; a proxy that cannot be read fails the requests that need it. Said
// once on standard error, not through the logger, which carries only the
// libraries' records.
sondo::EngineSettings read_settings() {
    sondo::EngineSettings settings = sondo::read_engine_settings([](const char* name) { return std::getenv(name); });
    for (const std::string& problem : settings.problems()) std::fprintf(stderr, "Warning: %s\n", problem.c_str());
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line on standard error as it happens, as on Linux: Windows' C
    // runtime buffers it when it is a file or a pipe.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    if (argc >= 2) sondo::attach_console();
    sondo::init_logger();
    sondo::raise_open_file_limit();
    const sondo::EngineSettings settings = read_settings();
    if (argc >= 2) {
        const int status = sondo::run_cli(sondo::process_arguments(argc, argv), settings);
        if (status != sondo::kOpenWindow) return status;
    }
    return sondo::run_window_mode(settings);
}
