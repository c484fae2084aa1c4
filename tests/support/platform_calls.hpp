#pragma once

// The operating-system calls of the test helpers, one file per platform
// (fixture_process_linux.cpp, fixture_process_win32.cpp).

#include <string>
#include <vector>

namespace sondo::test {

// TMPDIR, else /tmp: a folder that the fixture servers (native programs) and
// the program under test both reach by the same name, also under Wine.
std::string temporary_base();

int current_process_id();

// Sets an environment variable; nullptr removes it.
void set_environment(const char* name, const char* value);

// Runs a program to its end and returns its exit status.
int run_command(const std::vector<std::string>& words);

}  // namespace sondo::test
