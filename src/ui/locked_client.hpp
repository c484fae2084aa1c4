#pragma once

#include <memory>
#include <mutex>

#include "engine/engine_settings.hpp"
#include "http_client/http_client.hpp"

namespace sondo {

// The one HTTP client of the window, behind its lock, and the settings every
// inspection of the window runs with. Workers hold the lock for a whole
// batch; the GUI thread never takes it.
struct LockedHttpClient {
    std::mutex mutex;
    std::shared_ptr<HttpClient> client;
    EngineSettings settings;
};

}  // namespace sondo
