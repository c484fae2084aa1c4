// The manual page and the completions against the grammar: every option a
// command declares is described in its section of the manual and offered by
// every shell's completion.
#include "cli/grammar_outline.hpp"
#include "cli/output_format.hpp"
#include "completions/completion_scripts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sondo {
namespace {

// Reads the page as stored on disk. A file that cannot be opened gives an empty string, not an
// error, so the caller must test for that.
std::string manual_source() {
    std::ifstream in(SONDO_MANUAL_SOURCE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of a "# NAME" section, up to the next section.
std::string section(const std::string& manual, const std::string& name) {
    // The newlines on both sides make the heading match as a whole line, so a search for "#
    // OPTIONS" does not stop at "# BATCH OPTIONS". A missing section gives an empty string.
    const std::string header = "\n# " + name + "\n";
    const std::size_t start = manual.find(header);
    if (start == std::string::npos) return {};
    // Subheadings stay inside the section, because "## " has a second # where the search wants a
    // space. The last section runs to the end of the page.
    const std::size_t end = manual.find("\n# ", start + header.size());
    return manual.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Top-level and `cli` options share the OPTIONS section; a subcommand's own
// options have their section named after it.
std::string section_name(const CommandOutline& command) {
    if (command.name.empty() || command.name == "cli") return "OPTIONS";
    std::string upper;
    // The cast is required: std::toupper is undefined for negative values other than EOF, and a
    // plain char may hold them. "batch" gives "BATCH OPTIONS".
    for (const char c : command.name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper + " OPTIONS";
}

// The pointers lead into `grammar`, which must outlive the result, so callers keep the outline in
// a named variable rather than pass a temporary.
std::vector<const CommandOutline*> commands(const GrammarOutline& grammar) {
    std::vector<const CommandOutline*> out{&grammar.top};
    for (const CommandOutline& sub : grammar.subcommands)
        if (sub.name != "help") out.push_back(&sub);  // the parser's help subcommand has only -h
    return out;
}

std::string level(const CommandOutline& command) {
    return command.name.empty() ? "the top level" : "`" + command.name + "`";
}

TEST(Manual, DescribesEveryOptionOfTheGrammarInItsCommandsSection) {
    const std::string manual = manual_source();
    ASSERT_FALSE(manual.empty()) << "cannot read " << SONDO_MANUAL_SOURCE;
    const GrammarOutline grammar = grammar_outline();
    for (const CommandOutline* command : commands(grammar)) {
        const std::string name = section_name(*command);
        const std::string text = section(manual, name);
        ASSERT_FALSE(text.empty()) << "docs/sondo.1.scd has no \"# " << name << "\" section for " << level(*command);
        for (const OptionOutline& option : command->options) {
            for (const std::string& word : option.names) {
                // The asterisks, the page's bold marks, delimit the word, so
                // *--http2-prior-knowledge* cannot stand in for *--http2*. Each spelling of an
                // option is looked up, short and long.
                EXPECT_NE(text.find("*" + word + "*"), std::string::npos)
                    << word << " of " << level(*command) << " is in the grammar but not in docs/sondo.1.scd: "
                    << "describe it under \"# " << name << "\" as *" << word << "*";
            }
            // An option with a value name must show it between underscores in the same section; a
            // flag has none to look for.
            if (!option.value_name.empty()) {
                EXPECT_NE(text.find("_" + option.value_name + "_"), std::string::npos)
                    << "the value " << option.value_name << " of " << option.names.back()
                    << " is not named in docs/sondo.1.scd under \"# " << name << "\"";
            }
        }
        for (const OptionOutline& positional : command->positionals) {
            EXPECT_NE(text.find("_" + positional.value_name + "_"), std::string::npos)
                << positional.value_name << " of " << level(*command) << " is not described in docs/sondo.1.scd";
        }
    }
    for (const std::string& format : format_names()) {
        EXPECT_NE(manual.find(format), std::string::npos) << "--format " << format << " is not in docs/sondo.1.scd";
    }
    // Goes over the subcommands directly instead of through commands(), so `help`, if declared,
    // has to be in the SYNOPSIS too.
    for (const CommandOutline& sub : grammar.subcommands) {
        EXPECT_NE(section(manual, "SYNOPSIS").find("*" + sub.name + "*"), std::string::npos)
            << "subcommand " << sub.name << " is not in the SYNOPSIS of docs/sondo.1.scd";
    }
}

TEST(Grammar, EveryOptionHasADescription) {
    const GrammarOutline grammar = grammar_outline();
    // Built here rather than with commands(), which leaves out `help`: its options need
    // descriptions as well.
    std::vector<const CommandOutline*> all{&grammar.top};
    for (const CommandOutline& sub : grammar.subcommands) all.push_back(&sub);
    for (const CommandOutline* command : all) {
        EXPECT_FALSE(command->description.empty()) << level(*command);
        // Pointers let one loop visit both lists without copying them. An entry without names,
        // such as a positional, is reported by its value name.
        for (const auto* list : {&command->options, &command->positionals}) {
            for (const OptionOutline& option : *list) {
                EXPECT_FALSE(option.description.empty())
                    << (option.names.empty() ? option.value_name : option.names.back()) << " of " << level(*command);
            }
        }
    }
}

// Completions offer the words of kFormatNames; the help text of --format
// ("Format: text or json") is where a new word shows up first.
TEST(Completions, FormatWordsMatchTheFormatHelpText) {
    const GrammarOutline grammar = grammar_outline();
    std::vector<const CommandOutline*> all{&grammar.top};
    for (const CommandOutline& sub : grammar.subcommands) all.push_back(&sub);
    for (const CommandOutline* command : all) {
        const std::vector<std::string> known = format_names();
        for (const OptionOutline& option : command->options) {
            if (option.value != ValueKind::format) continue;
            // For "Format: text or json" this leaves " text or json", and the loop collects {text,
            // json}. Without a colon, find gives npos, npos + 1 wraps to 0 and the whole
            // description is read.
            std::istringstream words(option.description.substr(option.description.find(':') + 1));
            std::vector<std::string> named;
            for (std::string word; words >> word;) {
                while (!word.empty() && (word.back() == ',' || word.back() == '.')) word.pop_back();
                if (word != "or" && word != "and" && !word.empty()) named.push_back(word);
            }
            // Vectors compare in order, so the help text must list the formats in the order of
            // format_names().
            EXPECT_EQ(named, known)
                << "--format of " << level(*command) << " says \"" << option.description
                << "\" but kFormatNames in src/cli/output_format.hpp, which completions offer, differs";
        }
    }
}

TEST(Completions, EveryShellOffersEveryOptionAndSubcommand) {
    const GrammarOutline grammar = grammar_outline();
    const std::pair<const char*, std::string> scripts[] = {
        {"bash", bash_completion(grammar)}, {"zsh", zsh_completion(grammar)}, {"fish", fish_completion(grammar)}};
    for (const auto& [shell, script] : scripts) {
        // The scripts are not asked for `help`, since commands() omits it.
        for (const CommandOutline* command : commands(grammar)) {
            EXPECT_NE(script.find(command->name), std::string::npos) << shell;
            for (const OptionOutline& option : command->options) {
                // The form to look for depends on the shell: for fish, --ssl becomes "-l ssl" and
                // -t becomes "-s t", while bash and zsh must show the word unchanged.
                for (const std::string& word : option.names) {
                    // fish names options without their dashes
                    const std::string shown = std::string(shell) != "fish" ? word
                                              : word.starts_with("--")     ? "-l " + word.substr(2)
                                                                           : "-s " + word.substr(1);
                    EXPECT_NE(script.find(shown), std::string::npos)
                        << shell << ": " << word << " of " << level(*command);
                }
            }
        }
        for (const std::string& format : format_names()) {
            EXPECT_NE(script.find(format), std::string::npos) << shell;
        }
    }
}

}  // namespace
}  // namespace sondo
