#pragma once

#include <string>

namespace sondo {

// The text each help screen ends with: examples, exit statuses, environment,
// and at the top level how the window is opened.
std::string top_level_epilogue();
std::string cli_epilogue();
std::string batch_epilogue();

}  // namespace sondo
