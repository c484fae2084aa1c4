/*
 * Feeds raw command lines to the parser and compares the typed result, the exit status and the
 * text on both streams with what is expected. The grammar tests share a helper that captures the
 * streams and returns either the parsed arguments or a status, so a test asserts which of the two
 * it has before reading it. Further tests cover the version scan and banner, the status of the
 * dispatcher and the byte-size reader.
 */
#include "cli/grammar.hpp"
#include "cli/byte_size.hpp"
#include "cli/dispatch.hpp"
#include "cli/help_epilogue.hpp"
#include "cli/version_banner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sondo {
namespace {

// The error side of `args` is an exit status: 0 after help, 2 after a usage error. A missing value
// therefore does not by itself mean failure.
struct Parsed {
    std::expected<CliArgs, int> args;
    std::string out, err;
};

// Takes `words` by value because the program name is inserted at the front: parse({"-k"}) hands
// the parser "sondo" and "-k", laid out like argv.
Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "sondo");
    std::ostringstream out, err;
    auto args = parse_arguments(words, out, err);
    return {std::move(args), out.str(), err.str()};
}

TEST(Grammar, UsageErrorsEndWithStatusTwoOnStandardError) {
    // 18446744073709551616 is 2^64, one more than 64 bits can hold. `cli --concurrency` fails
    // because that option belongs to `batch`, and two files fail because `batch` takes one. The
    // byte 0xFF cannot occur in UTF-8, so the last row is refused where a plain word would be a
    // URL.
    const std::vector<std::vector<std::string>> cases = {
        {"-V"},
        {"--Version"},
        {"--timeout", "-5", "example.org"},
        {"--timeout", "soon", "example.org"},
        {"-t", "0x10", "example.org"},
        {"-t", "18446744073709551616", "example.org"},
        {"batch", "-c", "many"},
        {"batch", "-c", "-1"},
        {"batch", "one.txt", "two.txt"},
        {"--max-body-size", "big", "example.org"},
        {"batch", "--max-body-size", "-1"},
        {"--undeclared"},
        {"-X"},
        {"cli", "--concurrency", "2", "x"},
        {"help", "nothing"},
        {std::string("bad\xff")},
    };
    for (const auto& words : cases) {
        const Parsed parsed = parse(words);
        SCOPED_TRACE(words.front());
        // A fatal assert, which leaves the whole test at the first bad row: calling error() while
        // a value is present would be undefined.
        ASSERT_FALSE(parsed.args.has_value());
        EXPECT_EQ(parsed.args.error(), 2);
        EXPECT_FALSE(parsed.err.empty());
        EXPECT_TRUE(parsed.out.empty());
    }
}

// Help comes back through the same error side as a refusal, but with status 0 and the streams the
// other way round. Each row pairs the words with a phrase that tells the wanted screen from the
// others or proves a description is there.
TEST(Grammar, HelpAtEveryLevelGoesToStandardOutputWithStatusZero) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, "Also query www.<domain> if top-level"},
        {{"-h"}, "One or more URLs to request (if no subcommand is given)"},
        {{"help"}, "Batch mode: read URLs from a file or stdin"},
        {{"cli", "--help"}, "One or more URLs to request"},
        {{"help", "cli"}, "Usage: sondo cli"},
        {{"batch", "-h"}, "File to read URLs from (one per line). If omitted, read from stdin"},
        {{"help", "batch"}, "Usage: sondo batch"},
        {{"batch", "--help"}, "Usage: sondo batch"},
    };
    for (const auto& [words, expected] : cases) {
        const Parsed parsed = parse(words);
        SCOPED_TRACE(words.back());
        ASSERT_FALSE(parsed.args.has_value());
        EXPECT_EQ(parsed.args.error(), 0);
        EXPECT_NE(parsed.out.find(expected), std::string::npos) << parsed.out;
        EXPECT_TRUE(parsed.err.empty());
    }
    const std::string top = parse({"--help"}).out;
    for (const char* text : {"METHOD", "GET", "DATA", "TIMEOUT", "OUTPUT", "FORMAT", "text", "Force SSL (https)",
                             "Disable SSL (use http)", "Fail and return non-zero exit code if any request fails"})
        EXPECT_NE(top.find(text), std::string::npos) << text;
    const std::string batch = parse({"help", "batch"}).out;
    EXPECT_NE(batch.find("CONCURRENCY=1"), std::string::npos) << batch;
    EXPECT_EQ(batch.find("--ssl"), std::string::npos);
}

TEST(Grammar, EveryHelpScreenDescribesEachOptionAndEndsWithItsEpilogue) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"help"}, top_level_epilogue()},      {{"--help"}, top_level_epilogue()},
        {{"help", "cli"}, cli_epilogue()},     {{"cli", "-h"}, cli_epilogue()},
        {{"help", "batch"}, batch_epilogue()}, {{"batch", "--help"}, batch_epilogue()},
    };
    for (const auto& [words, epilogue] : cases) {
        const Parsed parsed = parse(words);
        SCOPED_TRACE(words.back());
        EXPECT_TRUE(parsed.out.ends_with("\n" + epilogue + "\n")) << parsed.out;
        // An option line is its names padded to CLI11's description column,
        // then the description, or the description on the next line when the
        // names are wider; an empty description leaves only the names.
        constexpr std::size_t column = 30;
        std::vector<std::string> lines;
        std::istringstream text(parsed.out.substr(0, parsed.out.size() - epilogue.size()));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Option lines start with two spaces and a dash, and the positionals appear as URL and
            // FILE. Headings and wrapped text match none of these.
            if (!line.starts_with("  -") && !line.starts_with("  URL") && !line.starts_with("  FILE")) continue;
            // Indexes count from 0, so the description starts at 30 and index 29 must be a blank;
            // testing both rules out long names that run across the column. The size test comes
            // first to keep the indexing within the line.
            const bool here = line.size() > column && line[column - 1] == ' ' && line[column] != ' ';
            // The following line counts when it has 30 blanks and then text. Another option's line
            // cannot pass for a description, as its third character is not a blank.
            const bool below = i + 1 < lines.size() && lines[i + 1].starts_with(std::string(column, ' ')) &&
                               lines[i + 1].size() > column && lines[i + 1][column] != ' ';
            EXPECT_TRUE(here || below) << "no description: " << line;
        }
        for (const std::string& line : lines) EXPECT_LE(line.size(), 100u) << line;
        // This is an iterator into the vector, so wrapped[1] is the line after the one found. Each
        // screen must therefore offer --verbose with a description that reaches a second line.
        const auto wrapped = std::find_if(lines.begin(), lines.end(),
                                          [](const std::string& line) { return line.starts_with("  --verbose"); });
        ASSERT_NE(wrapped, lines.end());
        // Its description goes on under the description column.
        EXPECT_TRUE(wrapped[1].starts_with(std::string(column, ' ')) && wrapped[1][column] != ' ') << wrapped[1];
        for (const char* part : {"Examples:", "Exit status:", "SONDO_DNS_SERVERS", "SONDO_ECHO_URLS", "SSL_CERT_FILE",
                                 "SONDO_LOG", "SONDO_LOG_STYLE", "HTTPS_PROXY", "NO_PROXY", "sondo(1)"})
            EXPECT_NE(epilogue.find(part), std::string::npos) << part;
    }
    EXPECT_NE(top_level_epilogue().find("no arguments"), std::string::npos);
    EXPECT_NE(top_level_epilogue().find("window"), std::string::npos);
}

// Text values come back as typed, so "post" and "JSON" keep their case. A leading plus is
// accepted, so "+7" gives 7, and "2M" becomes 2 * 1024 * 1024 = 2097152. Giving both --ssl and
// --no-ssl is no usage error: both flags are recorded.
TEST(Grammar, TopLevelValuesAndDefaults) {
    const Parsed parsed = parse({"-X",
                                 "post",
                                 "-d",
                                 "a=1",
                                 "-r",
                                 "-a",
                                 "-t",
                                 "+7",
                                 "-o",
                                 "out.txt",
                                 "--fail-on-error",
                                 "-f",
                                 "JSON",
                                 "-q",
                                 "--verbose",
                                 "--ssl",
                                 "--no-ssl",
                                 "--max-body-size",
                                 "2M",
                                 "--compressed",
                                 "--each-address",
                                 "one.example",
                                 "two.example"});
    ASSERT_TRUE(parsed.args.has_value()) << parsed.err;
    const CliArgs& a = *parsed.args;
    EXPECT_EQ(a.urls, (std::vector<std::string>{"one.example", "two.example"}));
    EXPECT_EQ(a.method, "post");
    EXPECT_EQ(a.data, "a=1");
    EXPECT_EQ(a.timeout, 7u);
    EXPECT_EQ(a.output, "out.txt");
    EXPECT_EQ(a.format, "JSON");
    EXPECT_EQ(a.max_body_size, 2u << 20);
    EXPECT_TRUE(a.ssl && a.no_ssl && a.follow_redirects && a.all && a.fail_on_error && a.quiet && a.verbose);
    EXPECT_TRUE(a.controls.compressed);
    EXPECT_TRUE(a.each_address);
    EXPECT_FALSE(a.command.has_value());

    const Parsed empty = parse({});
    ASSERT_TRUE(empty.args.has_value());
    EXPECT_EQ(empty.args->method, "GET");
    EXPECT_EQ(empty.args->format, "text");
    // Optionals joined by || are tested for presence, not for their value, so an explicit 0 would
    // count as given and fail here.
    EXPECT_FALSE(empty.args->data || empty.args->timeout || empty.args->output || empty.args->max_body_size);
    EXPECT_FALSE(empty.args->controls.compressed);
    EXPECT_FALSE(empty.args->each_address);
}

// The top level and `cli` accept the same option names but fill separate records. Here --ssl and
// the timeout of 3 stay in CliArgs, while -r and the host go to the Cli held in `command`. Code
// that reads the subcommand's record must not expect the top-level settings there.
TEST(Grammar, TopLevelOptionsDoNotReachTheSubcommand) {
    const Parsed parsed = parse({"--ssl", "-t", "3", "cli", "-r", "host.example"});
    ASSERT_TRUE(parsed.args.has_value()) << parsed.err;
    EXPECT_TRUE(parsed.args->ssl);
    EXPECT_EQ(parsed.args->timeout, 3u);
    const Cli& cli = std::get<Cli>(*parsed.args->command);
    EXPECT_FALSE(cli.ssl);
    EXPECT_FALSE(cli.timeout.has_value());
    EXPECT_TRUE(cli.follow_redirects);
    EXPECT_EQ(cli.urls, std::vector<std::string>{"host.example"});
}

// Pins the edges of the values: 18446744073709551615 is 2^64 - 1, the largest count that fits in
// 64 bits, and a 0 for the timeout or the body size is kept as a given value, not read as absent.
TEST(Grammar, BatchRecord) {
    const Parsed parsed = parse({"batch", "list.txt", "-c", "18446744073709551615", "-t", "0", "-f", "json",
                                 "--max-body-size", "0", "--compressed", "--each-address"});
    ASSERT_TRUE(parsed.args.has_value()) << parsed.err;
    const Batch& batch = std::get<Batch>(*parsed.args->command);
    EXPECT_EQ(batch.file, "list.txt");
    EXPECT_EQ(batch.concurrency, 18446744073709551615u);
    EXPECT_EQ(batch.timeout, 0u);
    EXPECT_EQ(batch.format, "json");
    EXPECT_EQ(batch.max_body_size, 0u);
    EXPECT_TRUE(batch.controls.compressed);
    EXPECT_TRUE(batch.each_address);

    const Parsed defaults = parse({"batch"});
    ASSERT_TRUE(defaults.args.has_value());
    const Batch& plain = std::get<Batch>(*defaults.args->command);
    EXPECT_FALSE(plain.file.has_value());
    EXPECT_EQ(plain.concurrency, 1u);
    EXPECT_EQ(plain.format, "text");
    EXPECT_FALSE(plain.max_body_size.has_value());
    EXPECT_FALSE(plain.controls.compressed);
    EXPECT_FALSE(plain.each_address);

    // Zero passes the grammar; the batch run refuses it.
    EXPECT_TRUE(parse({"batch", "-c", "0"}).args.has_value());
}

// The request controls are the same words at every level that sends
// requests: `level` is "" (the top level), "cli" or "batch".
std::vector<std::string> at(const std::string& level, std::vector<std::string> words) {
    if (!level.empty()) words.insert(words.begin(), level);
    // `batch` takes a file where the other levels take URLs, so a host added there would be read
    // as a file name.
    if (level != "batch") words.push_back("host.example");
    return words;
}

// Returns a reference into `args`, which must outlive its use. `command` must hold the record of
// the named level, so callers first assert that the parse succeeded. Any level other than "" and
// "cli" is taken as "batch".
const RequestControls& controls_of(const CliArgs& args, const std::string& level) {
    if (level.empty()) return args.controls;
    if (level == "cli") return std::get<Cli>(*args.command).controls;
    return std::get<Batch>(*args.command).controls;
}

// A readable file for --cacert, removed with the test.
struct ScratchFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "sondo-grammar-test-ca.pem";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // parser looks. One line is enough: the grammar accepts a file it can read without requiring a
    // whole certificate in it.
    ScratchFile() { std::ofstream(path) << "-----BEGIN CERTIFICATE-----\n"; }
    // Runs also when a fatal assert leaves the test early.
    ~ScratchFile() { std::filesystem::remove(path); }
};

TEST(Grammar, RequestControlsAtEveryLevel) {
    const ScratchFile ca;
    for (const std::string level : {"", "cli", "batch"}) {
        SCOPED_TRACE("level " + level);
        // Addresses contain colons themselves: "*:80:::1" is host *, port 80 and address ::1. In
        // "::[::1]:" the host and both ports are empty and the second host is [::1], whose
        // brackets keep its colons out of the split. -6 before -4 and --http2 before --http1.1
        // prepare the checks that the last one wins.
        const Parsed parsed = parse(at(level, {"-H",
                                               "X-One: 1",
                                               "--header",
                                               "Accept:",
                                               "-H",
                                               "X-Empty;",
                                               "-H",
                                               "X-Tab:\ta b",
                                               "--resolve",
                                               "a.example:443:192.0.2.1,[2001:db8::1]",
                                               "--resolve",
                                               "*:80:::1",
                                               "--connect-to",
                                               "a.example:443:b.example:8443",
                                               "--connect-to",
                                               "::[::1]:",
                                               "-k",
                                               "--cacert",
                                               ca.path.string(),
                                               "-6",
                                               "-4",
                                               "--http2",
                                               "--http1.1",
                                               "--max-redirs",
                                               "0"}));
        ASSERT_TRUE(parsed.args.has_value()) << parsed.err;
        const RequestControls& c = controls_of(*parsed.args, level);
        // The lists keep the order of the command line and the exact text, down to the tab: the
        // grammar checks these values without rewriting them.
        EXPECT_EQ(c.headers, (std::vector<std::string>{"X-One: 1", "Accept:", "X-Empty;", "X-Tab:\ta b"}));
        EXPECT_EQ(c.resolve, (std::vector<std::string>{"a.example:443:192.0.2.1,[2001:db8::1]", "*:80:::1"}));
        EXPECT_EQ(c.connect_to, (std::vector<std::string>{"a.example:443:b.example:8443", "::[::1]:"}));
        EXPECT_TRUE(c.insecure);
        EXPECT_EQ(c.ca_file, ca.path.string());
        EXPECT_EQ(c.ip_family, IpFamily::v4);  // the last of -4 and -6 wins, as in curl
        EXPECT_EQ(c.http_version, HttpVersionChoice::http1_1);
        EXPECT_EQ(c.max_redirects, 0u);
        // A repeatable option takes one value each time: the URL stays a URL.
        if (level != "batch") {
            // CliArgs binds to a const Cli&, so one reference reads the URLs of either level.
            const Cli& values = level.empty() ? *parsed.args : std::get<Cli>(*parsed.args->command);
            EXPECT_EQ(values.urls, std::vector<std::string>{"host.example"});
        }

        const std::pair<std::vector<std::string>, HttpVersionChoice> versions[] = {
            {{"--http1.1", "--http2"}, HttpVersionChoice::http2},
            {{"--http2-prior-knowledge"}, HttpVersionChoice::http2_prior_knowledge},
            {{"--http2-prior-knowledge", "--http1.1"}, HttpVersionChoice::http1_1},
        };
        for (const auto& [words, expected] : versions) {
            const Parsed chosen = parse(at(level, words));
            ASSERT_TRUE(chosen.args.has_value()) << chosen.err;
            EXPECT_EQ(controls_of(*chosen.args, level).http_version, expected) << words.back();
        }
        // 4294967295 is 2^32 - 1, the largest limit that fits in 32 bits. The address families
        // come in the opposite order to the first parse, so a fixed preference for IPv4 would fail
        // here.
        const Parsed v6 = parse(at(level, {"--ipv4", "--ipv6", "--max-redirs", "+4294967295"}));
        ASSERT_TRUE(v6.args.has_value()) << v6.err;
        EXPECT_EQ(controls_of(*v6.args, level).ip_family, IpFamily::v6);
        EXPECT_EQ(controls_of(*v6.args, level).max_redirects, 4294967295u);

        const Parsed plain = parse(at(level, {}));
        ASSERT_TRUE(plain.args.has_value()) << plain.err;
        const RequestControls& none = controls_of(*plain.args, level);
        EXPECT_TRUE(none.headers.empty() && none.resolve.empty() && none.connect_to.empty());
        EXPECT_FALSE(none.insecure || none.ca_file || none.max_redirects);
        EXPECT_EQ(none.ip_family, IpFamily::any);
        EXPECT_EQ(none.http_version, HttpVersionChoice::automatic);
    }
    // Written before `cli`, a control stays with the top level.
    const Parsed before = parse({"-H", "X-A: 1", "-k", "cli", "host.example"});
    ASSERT_TRUE(before.args.has_value()) << before.err;
    EXPECT_EQ(before.args->controls.headers, std::vector<std::string>{"X-A: 1"});
    EXPECT_TRUE(std::get<Cli>(*before.args->command).controls.headers.empty());
    EXPECT_FALSE(std::get<Cli>(*before.args->command).controls.insecure);
}

TEST(Grammar, RequestControlsRefuseWhatCannotBeSent) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path();
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        // words, what the message says
        {{"-H", "NoColon"}, "'NoColon' is not a header: write \"Name: value\""},
        {{"-H", "X-A;b"}, "'X-A;b' is not a header"},
        {{"-H", ": value"}, "its name is empty"},
        {{"-H", "Bad Name: x"}, "the name 'Bad Name' may hold only letters, digits and"},
        {{"-H", "X\x01: x"}, "the name 'X\\x01' may hold only"},
        {{"-H", "X-A: a\r\nX-B: b"}, "its value holds a line break or another control character"},
        {{"-H", "X-A: a\nb"}, "'X-A: a\\x0Ab' is not a header: its value holds a line break"},
        {{"-H"}, "--header"},
        {{"--resolve", "a.example:443"}, "'a.example:443' is not HOST:PORT:ADDR[,ADDR...]"},
        {{"--resolve", "a.example:99999:192.0.2.1"}, "'99999' is not a port (1 to 65535)"},
        {{"--resolve", "a.example:0:192.0.2.1"}, "'0' is not a port"},
        {{"--resolve", "a.example:https:192.0.2.1"}, "'https' is not a port"},
        {{"--resolve", "a.example:443:"}, "no address"},
        {{"--resolve", "a.example:443:192.0.2.1,"}, "'' is not an IP address"},
        {{"--resolve", "a.example:443:192.0.2.256"}, "'192.0.2.256' is not an IP address"},
        {{"--resolve", "a.example:443:b.example"}, "'b.example' is not an IP address"},
        {{"--resolve", "a.example:443:fe80::1%eth0"}, "'fe80::1%eth0' is not an IP address"},
        {{"--resolve", ":443:192.0.2.1"}, "'' is not a host name"},
        {{"--resolve", "a/b:443:192.0.2.1"}, "'a/b' is not a host name"},
        {{"--connect-to", "a.example:443:b.example"}, "is not HOST:PORT:HOST2:PORT2"},
        {{"--connect-to", "a.example:443:b.example:70000"}, "'70000' is not a port"},
        {{"--connect-to", "a b:443::"}, "'a b' is not a host name"},
        {{"--connect-to", "[::1:443::"}, "is not HOST:PORT:HOST2:PORT2"},
        {{"--connect-to", "::[not-v6]:"}, "'[not-v6]' is not a host name"},
        {{"--cacert", "/nonexistent/ca.pem"}, "--cacert: cannot read /nonexistent/ca.pem: No such file or directory"},
        {{"--cacert", directory.string()}, "Is a directory"},
        {{"--max-redirs", "-1"}, "--max-redirs"},
        {{"--max-redirs", "many"}, "is not a non-negative whole number that fits in 32 bits"},
        {{"--max-redirs", "4294967296"}, "fits in 32 bits"},
    };
    for (const std::string level : {"", "cli", "batch"}) {
        for (const auto& [words, message] : cases) {
            const Parsed parsed = parse(at(level, words));
            SCOPED_TRACE("level " + level + ": " + words.back());
            ASSERT_FALSE(parsed.args.has_value());
            EXPECT_EQ(parsed.args.error(), 2);
            EXPECT_NE(parsed.err.find(message), std::string::npos) << parsed.err;
            // Values are quoted in the message with control characters written as escapes such as
            // \x0A, so the carriage return of the X-B row must not appear raw.
            EXPECT_EQ(std::ranges::count(parsed.err, '\r'), 0) << parsed.err;
            EXPECT_TRUE(parsed.out.empty());
        }
    }
}

// The polite, resumable batch and its summary: values, absences and refusals.
TEST(Grammar, BatchPoliteOptions) {
    const Parsed parsed = parse({"batch", "--summary", "--summary-json", "s.json", "--rate", "0.5", "--per-host", "2",
                                 "--retry", "3", "--resume", "out.jsonl"});
    ASSERT_TRUE(parsed.args.has_value()) << parsed.err;
    const Batch& batch = std::get<Batch>(*parsed.args->command);
    EXPECT_TRUE(batch.summary);
    EXPECT_EQ(batch.summary_json, "s.json");
    // 0.5 has an exact binary form, so an exact comparison is sound.
    EXPECT_EQ(batch.rate, 0.5);
    EXPECT_EQ(batch.per_host, 2u);
    EXPECT_EQ(batch.retry, 3u);
    EXPECT_EQ(batch.resume, "out.jsonl");

    const Parsed defaults = parse({"batch"});
    ASSERT_TRUE(defaults.args.has_value());
    const Batch& plain = std::get<Batch>(*defaults.args->command);
    EXPECT_FALSE(plain.summary);
    EXPECT_FALSE(plain.summary_json || plain.rate || plain.per_host || plain.resume);
    EXPECT_EQ(plain.retry, 0u);

    // NaN compares false with any bound, so a plain range check can let it through; "nan" has its
    // own row for that reason. "2/s" has text after the number. The last row fails because --retry
    // belongs to `batch`.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"batch", "--rate", "0"},
             {"batch", "--rate", "-1"},
             {"batch", "--rate", "nan"},
             {"batch", "--rate", "inf"},
             {"batch", "--rate", "2/s"},
             {"batch", "--rate", "1e7"},
             {"batch", "--per-host", "-1"},
             {"batch", "--retry", "x"},
             {"--retry", "1", "example.org"},
         }) {
        SCOPED_TRACE(words[1] + " " + words[2]);
        const Parsed refused = parse(words);
        ASSERT_FALSE(refused.args.has_value());
        EXPECT_EQ(refused.args.error(), 2);
    }
}

// The scan looks at raw words without regard to the grammar: -v counts even as the value of --data
// or after an undeclared option. A word must match whole and in case, so -V and -vv do not count,
// and the search starts after the program path.
TEST(VersionBanner, ScanFindsExactWordsAnywhere) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"sondo", "-v"}, true},           {{"sondo", "cli", "example.org", "--version"}, true},
        {{"sondo", "--data", "-v"}, true}, {{"sondo", "--undeclared", "-v"}, true},
        {{"sondo", "-V"}, false},          {{"sondo", "--Version"}, false},
        {{"sondo", "-vv"}, false},         {{"-v"}, false},  // the program path is not an argument
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(version_requested(args), expected) << args.back();
}

// Line ends are CRLF, and \xE2\x80\x94 is the UTF-8 form of a dash, spelled as bytes so that the
// source file's encoding does not matter. The version number is part of the text, so changing it
// in the banner means changing it here.
TEST(VersionBanner, BytesAreExact) {
    EXPECT_EQ(version_banner(),
              "sondo \xE2\x80\x94 HTTP inspector\r\n\r\nName: sondo\r\nVersion: 1.1.3\r\n"
              "Description: Sondo - GUI + CLI HTTP inspector\r\nAuthors: The sondo developers\r\n"
              "Homepage: https://sondo.dev\r\n\r\n"
              "Thank you for trying sondo \xE2\x80\x94 a small, focused HTTP inspection tool. "
              "Visit the project homepage to learn more and contribute.\r\n");
}

// Flags alone are no work: without a URL or a subcommand, run_cli returns kOpenWindow. A version
// request is work and ends with 0, although it names no URL either.
TEST(Dispatch, NothingToDoOpensTheWindow) {
    EXPECT_EQ(run_cli({"sondo", "--quiet"}, EngineSettings{}), kOpenWindow);
    EXPECT_EQ(run_cli({"sondo", "--verbose"}, EngineSettings{}), kOpenWindow);
    EXPECT_EQ(run_cli({"sondo", "-v"}, EngineSettings{}), 0);
}

TEST(ByteSize, WholeNumbersWithPowersOf1024) {
    // Both sides of the overflow limit are tested: 16777215T is (2^24 - 1) * 2^40 and fits, while
    // 16777216T is 2^64 and does not. The 64-bit casts are needed because shifting a 32-bit value
    // by 40 is undefined. Refused text gives no value, which stays distinct from the 0 that "0"
    // gives.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"+1500", 1500},
        {"1k", 1024},
        {"2K", 2048},
        {"3m", 3u << 20},
        {"1G", 1u << 30},
        {"1t", std::uint64_t{1} << 40},
        {"16777215T", std::uint64_t{16777215} << 40},
        {"16777216T", std::nullopt},  // beyond 64 bits
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"-1", std::nullopt},
        {"1.5M", std::nullopt},
        {"0x10", std::nullopt},
        {" 10", std::nullopt},
        {"10 K", std::nullopt},
        {"10KB", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_byte_size(text), expected) << text;
    }
}

}  // namespace
}  // namespace sondo
