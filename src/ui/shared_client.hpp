#pragma once

#include <memory>
#include <mutex>

#include "http_client/http_client.hpp"

namespace sondo {

// The one HTTP client of the window, behind its lock. Workers hold the lock
// for a whole batch; the GUI thread never takes it.
struct LockedHttpClient {
    std::mutex mutex;
    std::shared_ptr<HttpClient> client;
};

using SharedHttpClient = std::shared_ptr<LockedHttpClient>;

}  // namespace sondo
