#pragma once

#include <string>
#include <vector>

namespace sondo {

// Attaches the parent's console, or allocates one; nothing to do where the
// process already has its standard streams.
void attach_console();

// The process arguments as UTF-8 text (bytes on Linux; converted on Windows),
// the program path first.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace sondo
