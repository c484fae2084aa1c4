#include "main/logger.hpp"

#include <spdlog/cfg/helpers.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "report/visible_text.hpp"

namespace sondo {

namespace {

spdlog::color_mode color_mode_from_env() {
    const char* style = std::getenv("SONDO_LOG_STYLE");
    const std::string_view value = style ? style : "auto";
    if (value == "always") return spdlog::color_mode::always;
    if (value == "never") return spdlog::color_mode::never;
    return spdlog::color_mode::automatic;
}

// The record's text with control bytes escaped: a record may quote what came
// from the network or the input, and standard error may be a terminal.
class VisibleMessage : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& record, const std::tm&, spdlog::memory_buf_t& out) override {
        std::string text;
        append_visible(text, std::string_view(record.payload.data(), record.payload.size()), TextLayout::one_line);
        out.append(text.data(), text.data() + text.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<VisibleMessage>(); }
};

}  // namespace

void init_logger() {
    auto logger = spdlog::stderr_color_mt("sondo", color_mode_from_env());
    spdlog::set_default_logger(logger);
    // spdlog's own layout, the message part escaped; every module's channel
    // takes it from here.
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<VisibleMessage>('*').set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%n] [%^%l%$] %*");
    spdlog::set_formatter(std::move(formatter));
    spdlog::set_level(spdlog::level::err);
    if (const char* levels = std::getenv("SONDO_LOG")) spdlog::cfg::helpers::load_levels(levels);
}

}  // namespace sondo
