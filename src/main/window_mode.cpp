#include "main/window_mode.hpp"

#include <cstdio>

namespace sondo {

int run_window_mode() {
    std::fputs("GUI error: the window is not built yet\n", stderr);
    return 1;
}

}  // namespace sondo
