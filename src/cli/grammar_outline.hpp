#pragma once

#include <string>
#include <vector>

namespace sondo {

// What completing an option's value offers.
enum class ValueKind {
    none,    // a switch: no value
    text,    // free text: nothing to offer
    number,  // a whole number: nothing to offer
    file,    // a file name
    format,  // one of the --format words
};

struct OptionOutline {
    std::vector<std::string> names;  // "-X", "--method"; empty for a positional
    std::string value_name;          // "METHOD"; a positional's own name ("URL")
    std::string description;
    ValueKind value = ValueKind::none;
    bool repeats = false;  // a positional taking any number of values
};

struct CommandOutline {
    std::string name;  // empty at the top level
    std::string description;
    std::vector<OptionOutline> options;  // in declaration order, help first
    std::vector<OptionOutline> positionals;
};

struct GrammarOutline {
    CommandOutline top;
    std::vector<CommandOutline> subcommands;  // in declaration order
};

// The grammar as plain values, read from the declared parser itself, with the
// version words of the scan that runs before it.
GrammarOutline grammar_outline();

// The words --format knows, offered by completions.
std::vector<std::string> format_names();

}  // namespace sondo
