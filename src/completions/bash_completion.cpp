/*
 * Builds the bash script from the grammar outline, with options and subcommands turned into case
 * patterns of the form "level:word". The generated _sondo first walks the words before the cursor
 * to find the subcommand, then lets the previous word choose between file names, format words and
 * nothing, and otherwise offers the options or words of the level. It starts with an empty
 * `command`, so the top level's patterns match only while grammar.top.name is empty.
 */
#include "completions/completion_scripts.hpp"

namespace sondo {

namespace {

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Case patterns "level:name" for every option of `command` whose value is `kind`
// (any value at all when `kind` is none).
std::vector<std::string> patterns(const CommandOutline& command, bool any_value, ValueKind kind) {
    std::vector<std::string> out;
    for (const OptionOutline& option : command.options) {
        if (option.value == ValueKind::none) continue;
        if (!any_value && option.value != kind) continue;
        // One pattern for each spelling: names -o and --output at a level named run give "run:-o"
        // and "run:--output"; at a level with an empty name they give ":-o" and ":--output".
        for (const std::string& name : option.names) out.push_back(command.name + ":" + name);
    }
    return out;
}

// The result is placed right before a ")" in the script, where bash requires a pattern, so the
// lists passed in must not be empty.
std::string alternatives(const std::vector<std::string>& patterns) {
    std::string out;
    for (const std::string& pattern : patterns) out += (out.empty() ? "" : "|") + pattern;
    return out;
}

std::vector<std::string> option_names(const CommandOutline& command) {
    std::vector<std::string> out;
    for (const OptionOutline& option : command.options) out.insert(out.end(), option.names.begin(), option.names.end());
    return out;
}

bool takes_files(const CommandOutline& command) {
    for (const OptionOutline& positional : command.positionals)
        if (positional.value == ValueKind::file) return true;
    return false;
}

}  // namespace

std::string bash_completion(const GrammarOutline& grammar) {
    std::vector<const CommandOutline*> levels{&grammar.top};
    std::vector<std::string> subcommand_names;
    for (const CommandOutline& sub : grammar.subcommands) {
        levels.push_back(&sub);
        subcommand_names.push_back(sub.name);
    }
    // with_value gathers every option that takes a value, whatever its kind, so that the script
    // can step over the value. The other three split the same options by what to offer; text and
    // numbers share `silent`, as nothing can be suggested for them.
    std::vector<std::string> with_value, files, formats, silent;
    for (const CommandOutline* level : levels) {
        for (std::string& p : patterns(*level, true, ValueKind::none)) with_value.push_back(std::move(p));
        for (std::string& p : patterns(*level, false, ValueKind::file)) files.push_back(std::move(p));
        for (std::string& p : patterns(*level, false, ValueKind::format)) formats.push_back(std::move(p));
        for (std::string& p : patterns(*level, false, ValueKind::text)) silent.push_back(std::move(p));
        for (std::string& p : patterns(*level, false, ValueKind::number)) silent.push_back(std::move(p));
    }
    std::vector<std::string> subcommand_patterns;
    // The empty level before the colon means a subcommand is recognized only while none has been
    // found: after `run`, the word `help` is looked up as "run:help" and leaves `command` alone.
    for (const std::string& name : subcommand_names) subcommand_patterns.push_back(":" + name);
    std::vector<std::string> format_words;
    for (const std::string& word : format_names()) format_words.push_back(word);

    // The word loop stops short of the cursor. Its first case skips an option's value, so if -o
    // takes a value, `sondo -o help` does not select the help subcommand. The second case then
    // sees only words that are not such values.
    std::string s =
        "# bash completion for sondo, generated from its grammar.\n"
        "_sondo() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command= i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case \"$command:${COMP_WORDS[i]}\" in\n"
        "            " +
        alternatives(with_value) +
        ") ((i++)) ;;\n"
        "            " +
        alternatives(subcommand_patterns) +
        ") command=${COMP_WORDS[i]} ;;\n"
        "        esac\n"
        "    done\n"
        "    COMPREPLY=()\n"
        "    case \"$command:$prev\" in\n"
        "        " +
        alternatives(files) +
        ")\n"
        "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\"); return ;;\n"
        "        " +
        alternatives(formats) +
        ")\n"
        "            mapfile -t COMPREPLY < <(compgen -W \"" +
        join(format_words) +
        "\" -- \"$cur\"); return ;;\n"
        "        " +
        alternatives(silent) +
        ")\n"
        "            return ;;\n"
        "    esac\n"
        "    local options= words=\n"
        "    case \"$command\" in\n";
    for (const CommandOutline* level : levels) {
        std::vector<std::string> words;
        if (level == &grammar.top) words = subcommand_names;
        if (level->name == "help")  // the parser's help subcommand takes a subcommand's name
            for (const std::string& name : subcommand_names)
                if (name != "help") words.push_back(name);
        // For a level that takes files, the second assignment replaces the word list with the
        // marker -files, which the end of the script compares against.
        s += "        \"" + level->name + "\") options=\"" + join(option_names(*level)) + "\" words=\"" + join(words) +
             "\"" + (takes_files(*level) ? "; words=-files" : "") + " ;;\n";
    }
    // The dash test comes first, so options are still offered at a level that takes files. `-o
    // filenames` makes bash treat the matches as file names, adding a slash to directories and
    // quoting special characters.
    s += "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
         "    elif [[ $words == -files ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "    else\n"
         "        mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
         "    fi\n"
         "}\n"
         "complete -o filenames -F _sondo sondo\n";
    return s;
}

}  // namespace sondo
