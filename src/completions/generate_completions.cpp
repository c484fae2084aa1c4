// Writes the shell completion scripts into the given folder at build time:
// bash's "sondo", zsh's "_sondo" and fish's "sondo.fish".
#include "completions/completion_scripts.hpp"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const sondo::GrammarOutline grammar = sondo::grammar_outline();
    const std::pair<const char*, std::string> scripts[] = {
        {"sondo", sondo::bash_completion(grammar)},
        {"_sondo", sondo::zsh_completion(grammar)},
        {"sondo.fish", sondo::fish_completion(grammar)},
    };
    for (const auto& [name, text] : scripts) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
