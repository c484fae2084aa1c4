#include "main/logger.hpp"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string_view>

namespace sondo {

namespace {

spdlog::color_mode color_mode_from_env() {
    const char* style = std::getenv("SONDO_LOG_STYLE");
    const std::string_view value = style ? style : "auto";
    if (value == "always") return spdlog::color_mode::always;
    if (value == "never") return spdlog::color_mode::never;
    return spdlog::color_mode::automatic;
}

}  // namespace

void init_logger() {
    auto logger = spdlog::stderr_color_mt("sondo", color_mode_from_env());
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::err);
    if (const char* levels = std::getenv("SONDO_LOG")) spdlog::cfg::helpers::load_levels(levels);
}

}  // namespace sondo
