#pragma once

#include <functional>

namespace sondo {

// Where settings read their variables from: the value of the named variable,
// or nullptr when it is unset. The program's entry hands in the process
// environment; tests hand in a table of their own.
using VariableLookup = std::function<const char*(const char* name)>;

}  // namespace sondo
