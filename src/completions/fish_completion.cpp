/*
 * Builds the fish script as a list of separate `complete` lines. The first turns file names off
 * for the whole command, and later lines turn them back on where a value or positional is a file.
 * Those later lines carry a -n condition that ties them to the top level or to one subcommand.
 */
#include "completions/completion_scripts.hpp"

namespace sondo {

namespace {

// Inside fish's single quotes only the quote and the backslash need escaping: it's becomes
// 'it\'s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// -r demands a value, -F allows file names despite the general -f, and -x is -r with -f. Text and
// numbers take the default: a value is required, but none is suggested.
std::string value_flags(ValueKind kind) {
    std::string words;
    switch (kind) {
        case ValueKind::none: return "";
        case ValueKind::file: return " -r -F";
        case ValueKind::format:
            for (const std::string& word : format_names()) words += (words.empty() ? "" : " ") + word;
            return " -x -a " + quoted(words);
        default: return " -x";
    }
}

}  // namespace

std::string fish_completion(const GrammarOutline& grammar) {
    std::string subcommand_names;
    for (const CommandOutline& sub : grammar.subcommands)
        subcommand_names += (subcommand_names.empty() ? "" : " ") + sub.name;

    std::string s =
        "# fish completion for sondo, generated from its grammar.\n"
        "complete -c sondo -f\n";
    for (const CommandOutline& sub : grammar.subcommands)
        s += "complete -c sondo -n __fish_use_subcommand -a " + quoted(sub.name) + " -d " + quoted(sub.description) +
             "\n";

    std::vector<const CommandOutline*> levels{&grammar.top};
    for (const CommandOutline& sub : grammar.subcommands) levels.push_back(&sub);
    for (const CommandOutline* level : levels) {
        // The subcommand condition contains a space, so it is quoted to reach -n as one argument.
        const std::string condition =
            level == &grammar.top ? "__fish_use_subcommand" : quoted("__fish_seen_subcommand_from " + level->name);
        if (level->name == "help") {  // the parser's help subcommand takes a subcommand's name
            std::string others;
            for (const CommandOutline& sub : grammar.subcommands)
                if (sub.name != "help") others += (others.empty() ? "" : " ") + sub.name;
            s += "complete -c sondo -n " + condition + " -a " + quoted(others) + "\n";
        }
        for (const OptionOutline& option : level->options) {
            s += "complete -c sondo -n " + condition;
            // fish wants names without dashes: --output gives " -l output" and -o gives " -s o".
            // The -s form holds a single letter.
            for (const std::string& name : option.names)
                s += name.starts_with("--") ? " -l " + name.substr(2) : " -s " + name.substr(1);
            s += value_flags(option.value) + " -d " + quoted(option.description) + "\n";
        }
        // Lifts the general -f for this level only.
        for (const OptionOutline& positional : level->positionals)
            if (positional.value == ValueKind::file) s += "complete -c sondo -n " + condition + " -F\n";
    }
    return s;
}

}  // namespace sondo
