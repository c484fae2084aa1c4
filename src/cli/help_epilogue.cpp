/*
 * Builds the closing text of three help screens from literals. Each function joins its own
 * examples and exit statuses with two shared blocks, kFailureStatus and kEnvironment, so a change
 * to either block shows on every screen. The order is the same throughout: examples, statuses in
 * rising order, environment.
 */
#include "cli/help_epilogue.hpp"

namespace sondo {

namespace {

// Sits between the lines for status 0 and status 2 on each screen, so it keeps their two-blank
// indentation and ends with a line feed; without that the status 2 line would run on from it.
constexpr const char* kFailureStatus =
    "  1  a request failed and --fail-on-error was given, or output was lost\n"
    "     (the -o file or standard output could not be written)\n";

// Comes last on each screen and has no final line feed, so whoever prints the text decides how it
// ends. The blank line before it belongs to the callers, which put "\n" ahead of it.
constexpr const char* kEnvironment =
    "Environment:\n"
    "  SONDO_DNS_SERVERS  name servers for the server addresses (IPv4, IPv4:port,\n"
    "                     IPv6, [IPv6]:port; comma-separated)\n"
    "  SONDO_ECHO_URLS    public-address echo services, tried in order;\n"
    "                     empty: no public-address lookup\n"
    "  SSL_CERT_FILE      PEM file of trusted roots in place of the system store\n"
    "  SONDO_LOG          what the engine logs on standard error: warn, debug,\n"
    "                     or per channel (warn,dns=debug; channels dns, echo,\n"
    "                     address, http, run)\n"
    "  SONDO_LOG_STYLE    log colour: auto, always, never\n"
    "  HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY (also lower case)\n"
    "                     proxies\n"
    "\n"
    "See sondo(1) for the whole manual.";

}  // namespace

std::string top_level_epilogue() {
    // The std::string is what makes the + chain compile, since two character pointers cannot be
    // added. Literals that merely follow one another are joined by the compiler.
    return std::string(
               "With no arguments, or options but no URL and no subcommand, sondo opens\n"
               "its window.\n"
               "\n"
               "Examples:\n"
               "  sondo example.org                    text report over HTTPS\n"
               "  sondo -r --format json http://example.org\n"
               "  sondo batch urls.txt -c 10 -o report.txt\n"
               "\n"
               "Exit status:\n"
               "  0  success; also after --version and help\n") +
           kFailureStatus +
           "  2  a usage error, or no URL given to `cli`\n"
           "\n" +
           kEnvironment;
}

// Status 2 is worded separately on each screen because its causes differ; here it is a usage error
// or a missing URL, while batch adds unusable input and options.
std::string cli_epilogue() {
    return std::string(
               "Examples:\n"
               "  sondo cli example.org example.net    two reports, one after the other\n"
               "  sondo cli -d 'q=1' -f json https://example.org/search\n"
               "  sondo cli -q --fail-on-error -t 5 example.org && echo up\n"
               "\n"
               "Exit status:\n"
               "  0  success; also after help\n") +
           kFailureStatus +
           "  2  a usage error, or no URL given\n"
           "\n" +
           kEnvironment;
}

std::string batch_epilogue() {
    // The doubled backslashes in the printf example put a literal \n on the screen, which the
    // reader's shell command then expands. The signal statuses follow the shell convention of 128
    // plus the signal number: SIGHUP is 1, giving 129, SIGINT 2, giving 130, and SIGTERM 15,
    // giving 143.
    return std::string(
               "Examples:\n"
               "  sondo batch urls.txt -c 10          ten requests in flight at once\n"
               "  printf 'a.example\\nb.example\\n' | sondo batch -f json\n"
               "  sondo batch - -o report.txt < urls.txt\n"
               "  sondo batch urls.txt --rate 5 --per-host 2 --retry 3 -f jsonl -o r.jsonl --resume r.jsonl\n"
               "\n"
               "FILE \"-\" reads standard input too; a file named \"-\" is given as ./-\n"
               "\n"
               "Exit status:\n"
               "  0  success; also after help\n") +
           kFailureStatus +
           "  2  a usage error, a FILE that cannot be opened, an input without any\n"
           "     URL, --concurrency or --per-host 0, or a --resume that cannot go on\n"
           "  129, 130, 143  stopped by SIGHUP, SIGINT (Ctrl+C) or SIGTERM: what finished\n"
           "     is written and the document closed; a second signal stops at once\n"
           "\n" +
           kEnvironment;
}

}  // namespace sondo
