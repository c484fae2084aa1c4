#pragma once

#include <cstddef>

#include "http_client/request_options.hpp"

namespace sondo {

// One request of a run with where it came from: the position of its URL in
// the input (from 1) and whether it is that URL's "www." variant.
struct PlannedRequest {
    RequestOptions options;
    std::size_t position = 0;
    bool www_variant = false;
};

}  // namespace sondo
