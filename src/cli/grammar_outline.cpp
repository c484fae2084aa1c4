/*
 * Turns the declared command-line parser into plain structs that hold no pointers into it.
 * grammar_outline borrows the parser through visit_grammar and copies what it needs inside the
 * callback, first the top level and then each subcommand, using outline_of for both. outline_of
 * sorts options from positionals and asks kind_of what sort of value each takes.
 */
#include "cli/grammar_outline.hpp"

#include "cli/grammar.hpp"
#include "cli/output_format.hpp"

#include <CLI/CLI.hpp>

namespace sondo {

namespace {

// Value names are the grammar's types: they say what a value is.
ValueKind kind_of(const CLI::Option& option) {
    // A switch accepts zero items, so this test comes first and the type name is not looked at for
    // it.
    if (option.get_items_expected_max() == 0) return ValueKind::none;
    // A positional is classified by its own name, so one called "FILE" gives ValueKind::file just
    // as an option of type "FILE" does.
    const std::string type = option.get_positional() ? option.get_name() : option.get_type_name();
    if (type == "FILE" || type == "OUTPUT") return ValueKind::file;
    if (type == "FORMAT") return ValueKind::format;
    if (type == "TIMEOUT" || type == "CONCURRENCY" || type == "SIZE" || type == "NUM") return ValueKind::number;
    return ValueKind::text;
}

CommandOutline outline_of(const CLI::App& app, bool top) {
    CommandOutline command{top ? std::string() : app.get_name(), app.get_description(), {}, {}};
    for (const CLI::Option* option : app.get_options()) {
        OptionOutline entry;
        entry.description = option->get_description();
        entry.value = kind_of(*option);
        if (option->get_positional()) {
            entry.value_name = option->get_name();
            entry.repeats = option->get_items_expected_max() > 1;
            command.positionals.push_back(std::move(entry));
            continue;
        }
        for (const std::string& name : option->get_snames()) entry.names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) entry.names.push_back("--" + name);
        if (entry.value != ValueKind::none) entry.value_name = option->get_type_name();
        command.options.push_back(std::move(entry));
    }
    return command;
}

}  // namespace

GrammarOutline grammar_outline() {
    GrammarOutline outline;
    visit_grammar([&](const CLI::App& app) {
        outline.top = outline_of(app, true);
        // The filter that accepts everything is needed: without a filter CLI11 returns the
        // subcommands found while parsing, not the declared ones.
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            outline.subcommands.push_back(outline_of(*sub, false));
    });
    // The version scan reads these before the parser sees anything.
    outline.top.options.push_back(
        {{"-v", "--version"}, {}, "Print the version banner and exit", ValueKind::none, false});
    return outline;
}

std::vector<std::string> format_names() { return {kFormatNames.begin(), kFormatNames.end()}; }

}  // namespace sondo
