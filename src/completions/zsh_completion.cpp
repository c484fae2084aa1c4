/*
 * Builds the zsh script around two rounds of _arguments. The first handles the top-level options
 * and splits the rest into states: `command` lists the subcommands, and `arguments` picks the
 * branch of the subcommand typed and runs _arguments again with its options and positionals. The
 * specs stand in single quotes, so descriptions and value names are escaped for both the shell and
 * _arguments.
 */
#include "completions/completion_scripts.hpp"

#include <string_view>

namespace sondo {

namespace {

// Text inside single quotes, with a backslash before each of `special`: what
// _arguments reads as syntax where the text stands (a colon ends a name or a
// message, a bracket an explanation).
std::string escaped(const std::string& text, std::string_view special) {
    std::string out;
    for (const char c : text) {
        // A single-quoted string cannot hold a quote, so it is closed, an escaped quote added and
        // the string reopened: it's becomes it'\''s.
        if (c == '\'')
            out += "'\\''";
        else if (c == '\\' || special.find(c) != std::string_view::npos)
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

std::string explanation(const std::string& text) { return escaped(text, "[]"); }
std::string name(const std::string& text) { return escaped(text, ":"); }

std::string action(ValueKind kind) {
    std::string words;
    switch (kind) {
        case ValueKind::file: return "_files";
        case ValueKind::format:
            for (const std::string& word : format_names()) words += (words.empty() ? "" : " ") + word;
            return "(" + words + ")";
        // A lone space tells _arguments that the value is expected but has no matches to offer.
        default: return " ";
    }
}

std::string option_arguments(const CommandOutline& command, const std::string& indent) {
    std::string out;
    for (const OptionOutline& option : command.options) {
        std::string names, alternatives;
        for (const std::string& name : option.names) {
            names += (names.empty() ? "" : " ") + name;
            alternatives += (alternatives.empty() ? "" : ",") + name;
        }
        // For -o and --output this gives '(-o --output)'{-o,--output}', which the shell expands
        // into one spec per name, each ruling out both once used. A single name takes the plain
        // form, since braces around one word do not expand. Both forms leave a single quote open
        // for the text that follows; it is closed where the line is added to `out`.
        std::string argument = option.names.size() > 1 ? "'(" + names + ")'{" + alternatives + "}'" : "'" + names;
        argument += "[" + explanation(option.description) + "]";
        // Without this part _arguments treats the option as a flag and would complete the next
        // word as something else.
        if (option.value != ValueKind::none) argument += ":" + name(option.value_name) + ":" + action(option.value);
        out += indent + argument + "' \\\n";
    }
    return out;
}

std::string positional_arguments(const CommandOutline& command, const std::string& indent) {
    std::string out;
    for (const OptionOutline& positional : command.positionals) {
        // "*" accepts any number of remaining words, "1" just the first.
        const std::string count = positional.repeats ? "*" : "1";
        out += indent + "'" + count + ":" + name(positional.value_name) + ":" + action(positional.value) + "' \\\n";
    }
    return out;
}

}  // namespace

std::string zsh_completion(const GrammarOutline& grammar) {
    std::string s =
        "#compdef sondo\n"
        "# zsh completion for sondo, generated from its grammar.\n"
        "\n"
        "_sondo() {\n"
        "    local curcontext=$curcontext state line ret=1\n"
        "    typeset -A opt_args\n"
        "    local -a subcommands=(\n";
    // _describe splits an entry at its first unescaped colon, so a colon is escaped in the name
    // but can stay in the description.
    for (const CommandOutline& sub : grammar.subcommands)
        s += "        '" + name(sub.name) + ":" + escaped(sub.description, "") + "'\n";
    // The `*::` form cuts $words down to the remaining arguments, which is why $words[1] is the
    // subcommand in the `arguments` state. -C goes with the local curcontext, which _arguments
    // changes when it enters a state.
    s += "    )\n"
         "    _arguments -C -s -S \\\n" +
         option_arguments(grammar.top, "        ") +
         "        '1: :->command' \\\n"
         "        '*:: :->arguments' && ret=0\n"
         "    case $state in\n"
         "        command)\n"
         "            _describe -t subcommands 'sondo subcommand' subcommands && ret=0 ;;\n"
         "        arguments)\n"
         "            case $words[1] in\n";
    for (const CommandOutline& sub : grammar.subcommands) {
        s += "                " + sub.name + ")\n";
        if (sub.name == "help") {  // the parser's help subcommand takes a subcommand's name
            s += "                    _describe -t subcommands 'subcommand' subcommands && ret=0 ;;\n";
            continue;
        }
        // Each generated line ends in a backslash, so the call stays one command up to `&& ret=0`,
        // even when a subcommand has no options or positionals.
        s += "                    _arguments -s -S \\\n" + option_arguments(sub, "                        ") +
             positional_arguments(sub, "                        ") + "                        && ret=0 ;;\n";
    }
    s += "            esac ;;\n"
         "    esac\n"
         "    return ret\n"
         "}\n"
         "\n"
         "_sondo \"$@\"\n";
    return s;
}

}  // namespace sondo
