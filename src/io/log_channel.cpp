#include "io/log_channel.hpp"

#include <memory>
#include <mutex>
#include <vector>

#include <spdlog/spdlog.h>

namespace sondo {

spdlog::logger& open_log_channel(const std::string& name) {
    static std::mutex opening;
    // Never destroyed: reachable to the end, and no destructor runs under a logging thread.
    static auto* const kept = new std::vector<std::shared_ptr<spdlog::logger>>();
    const std::scoped_lock lock(opening);
    auto channel = spdlog::get(name);
    if (!channel) {
        const auto& sinks = spdlog::default_logger()->sinks();
        channel = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
        // Takes the format and the level the filter gives this name, and registers it.
        spdlog::initialize_logger(channel);
    }
    kept->push_back(channel);
    return *channel;
}

}  // namespace sondo
