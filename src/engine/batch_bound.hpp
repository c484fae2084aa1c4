#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sondo {

struct BatchBound {
    std::size_t bound;
    std::optional<std::string> notice;  // said once on standard error when lowered
};

// The concurrency a batch of `requests` can keep with `open_files` descriptors
// (nothing: no limit): the requested bound, never more than the requests (at
// least 1), or fewer when each inspection in flight could not have the
// descriptors it needs; only that last lowering is noticed.
BatchBound bound_within_open_files(std::size_t requested, std::size_t requests, std::optional<std::size_t> open_files);

}  // namespace sondo
