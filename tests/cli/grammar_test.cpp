#include "cli/grammar.hpp"
#include "cli/byte_size.hpp"
#include "cli/dispatch.hpp"
#include "cli/help_epilogue.hpp"
#include "cli/version_banner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace sondo {
namespace {

struct Parsed {
    std::expected<CliArgs, int> args;
    std::string out, err;
};

Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "sondo");
    std::ostringstream out, err;
    auto args = parse_arguments(words, out, err);
    return {std::move(args), out.str(), err.str()};
}

TEST(Grammar, UsageErrorsEndWithStatusTwoOnStandardError) {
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
        ASSERT_FALSE(parsed.args.has_value());
        EXPECT_EQ(parsed.args.error(), 2);
        EXPECT_FALSE(parsed.err.empty());
        EXPECT_TRUE(parsed.out.empty());
    }
}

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
            if (!line.starts_with("  -") && !line.starts_with("  URL") && !line.starts_with("  FILE")) continue;
            const bool here = line.size() > column && line[column - 1] == ' ' && line[column] != ' ';
            const bool below = i + 1 < lines.size() && lines[i + 1].starts_with(std::string(column, ' ')) &&
                               lines[i + 1].size() > column && lines[i + 1][column] != ' ';
            EXPECT_TRUE(here || below) << "no description: " << line;
        }
        for (const std::string& line : lines) EXPECT_LE(line.size(), 100u) << line;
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
    EXPECT_FALSE(a.command.has_value());

    const Parsed empty = parse({});
    ASSERT_TRUE(empty.args.has_value());
    EXPECT_EQ(empty.args->method, "GET");
    EXPECT_EQ(empty.args->format, "text");
    EXPECT_FALSE(empty.args->data || empty.args->timeout || empty.args->output || empty.args->max_body_size);
}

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

TEST(Grammar, BatchRecord) {
    const Parsed parsed =
        parse({"batch", "list.txt", "-c", "18446744073709551615", "-t", "0", "-f", "json", "--max-body-size", "0"});
    ASSERT_TRUE(parsed.args.has_value()) << parsed.err;
    const Batch& batch = std::get<Batch>(*parsed.args->command);
    EXPECT_EQ(batch.file, "list.txt");
    EXPECT_EQ(batch.concurrency, 18446744073709551615u);
    EXPECT_EQ(batch.timeout, 0u);
    EXPECT_EQ(batch.format, "json");
    EXPECT_EQ(batch.max_body_size, 0u);

    const Parsed defaults = parse({"batch"});
    ASSERT_TRUE(defaults.args.has_value());
    const Batch& plain = std::get<Batch>(*defaults.args->command);
    EXPECT_FALSE(plain.file.has_value());
    EXPECT_EQ(plain.concurrency, 1u);
    EXPECT_EQ(plain.format, "text");
    EXPECT_FALSE(plain.max_body_size.has_value());

    // Zero passes the grammar; the batch run refuses it.
    EXPECT_TRUE(parse({"batch", "-c", "0"}).args.has_value());
}

// The polite, resumable batch and its summary: values, absences and refusals.
TEST(Grammar, BatchPoliteOptions) {
    const Parsed parsed = parse({"batch", "--summary", "--summary-json", "s.json", "--rate", "0.5", "--per-host", "2",
                                 "--retry", "3", "--resume", "out.jsonl"});
    ASSERT_TRUE(parsed.args.has_value()) << parsed.err;
    const Batch& batch = std::get<Batch>(*parsed.args->command);
    EXPECT_TRUE(batch.summary);
    EXPECT_EQ(batch.summary_json, "s.json");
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

TEST(VersionBanner, ScanFindsExactWordsAnywhere) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"sondo", "-v"}, true},           {{"sondo", "cli", "example.org", "--version"}, true},
        {{"sondo", "--data", "-v"}, true}, {{"sondo", "--undeclared", "-v"}, true},
        {{"sondo", "-V"}, false},          {{"sondo", "--Version"}, false},
        {{"sondo", "-vv"}, false},         {{"-v"}, false},  // the program path is not an argument
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(version_requested(args), expected) << args.back();
}

TEST(VersionBanner, BytesAreExact) {
    EXPECT_EQ(version_banner(),
              "sondo \xE2\x80\x94 HTTP inspector\r\n\r\nName: sondo\r\nVersion: 1.1.3\r\n"
              "Description: Sondo - GUI + CLI HTTP inspector\r\nAuthors: The sondo developers\r\n"
              "Homepage: https://sondo.dev\r\n\r\n"
              "Thank you for trying sondo \xE2\x80\x94 a small, focused HTTP inspection tool. "
              "Visit the project homepage to learn more and contribute.\r\n");
}

TEST(Dispatch, NothingToDoOpensTheWindow) {
    EXPECT_EQ(run_cli({"sondo", "--quiet"}, EngineSettings{}), kOpenWindow);
    EXPECT_EQ(run_cli({"sondo", "--verbose"}, EngineSettings{}), kOpenWindow);
    EXPECT_EQ(run_cli({"sondo", "-v"}, EngineSettings{}), 0);
}

TEST(ByteSize, WholeNumbersWithPowersOf1024) {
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
