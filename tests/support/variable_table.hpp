#pragma once

#include <string>
#include <utility>
#include <vector>

#include "http_client/variable_lookup.hpp"

namespace sondo::test {

// Settings' variables from a table instead of the process environment.
inline VariableLookup variable_table(std::vector<std::pair<std::string, std::string>> table) {
    return [table = std::move(table)](const char* name) -> const char* {
        for (const auto& [key, value] : table) {
            if (key == name) return value.c_str();
        }
        return nullptr;
    };
}

}  // namespace sondo::test
