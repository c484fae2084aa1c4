#include "completions/completion_scripts.hpp"

namespace sondo {

namespace {

// Inside an _arguments spec in single quotes: brackets and colons are the
// spec's own syntax, and a quote ends the word.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else if (c == '[' || c == ']' || c == ':' || c == '\\') out += std::string("\\") + c;
        else out += c;
    }
    return out;
}

std::string action(ValueKind kind) {
    std::string words;
    switch (kind) {
        case ValueKind::file: return "_files";
        case ValueKind::format:
            for (const std::string& word : format_names()) words += (words.empty() ? "" : " ") + word;
            return "(" + words + ")";
        default: return " ";
    }
}

std::string option_specs(const CommandOutline& command, const std::string& indent) {
    std::string out;
    for (const OptionOutline& option : command.options) {
        std::string names, alternatives;
        for (const std::string& name : option.names) {
            names += (names.empty() ? "" : " ") + name;
            alternatives += (alternatives.empty() ? "" : ",") + name;
        }
        std::string spec = option.names.size() > 1 ? "'(" + names + ")'{" + alternatives + "}'" : "'" + names;
        spec += "[" + escaped(option.description) + "]";
        if (option.value != ValueKind::none) spec += ":" + escaped(option.value_name) + ":" + action(option.value);
        out += indent + spec + "' \\\n";
    }
    return out;
}

std::string positional_specs(const CommandOutline& command, const std::string& indent) {
    std::string out;
    for (const OptionOutline& positional : command.positionals) {
        const std::string count = positional.repeats ? "*" : "1";
        out += indent + "'" + count + ":" + escaped(positional.value_name) + ":" + action(positional.value) + "' \\\n";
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
    for (const CommandOutline& sub : grammar.subcommands)
        s += "        '" + escaped(sub.name) + ":" + escaped(sub.description) + "'\n";
    s += "    )\n"
         "    _arguments -C -s -S \\\n" +
         option_specs(grammar.top, "        ") +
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
        s += "                    _arguments -s -S \\\n" + option_specs(sub, "                        ") +
             positional_specs(sub, "                        ") + "                        && ret=0 ;;\n";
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
