#include "cli/request_run.hpp"

#include <cstdio>

namespace sondo {

int run_requests(Cli values) {
    if (values.urls.empty()) {
        std::fputs("No URL provided\n", stderr);
        return 2;
    }
    std::fputs("Requests are not implemented yet\n", stderr);
    return 2;
}

}  // namespace sondo
