#pragma once

#include "cli/grammar_outline.hpp"

#include <string>

namespace sondo {

// Completion scripts for each shell, written from the grammar's outline:
// subcommands, options, --format words, file names where a value is a file.
std::string bash_completion(const GrammarOutline& grammar);
std::string zsh_completion(const GrammarOutline& grammar);
std::string fish_completion(const GrammarOutline& grammar);

}  // namespace sondo
