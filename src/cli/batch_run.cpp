#include "cli/batch_run.hpp"

#include <cstdio>

namespace sondo {

int run_batch(Batch) {
    std::fputs("Batch runs are not implemented yet\n", stderr);
    return 2;
}

}  // namespace sondo
