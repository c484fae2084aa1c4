/*
 * Declares the command line in CLI11 and turns an argument list into a filled record or an exit
 * status. One Grammar object holds the app, the records and the raw texts: flags and plain strings
 * land in the records during the parse, while options whose absence matters land in texts first.
 * After a successful parse the read_into methods convert those texts, and the record of the chosen
 * subcommand is moved into the result. The validators for numbers, sizes and rates run during the
 * parse and use the same parsing functions as the later conversion, which therefore relies on
 * them.
 */
#include "cli/grammar.hpp"

#include "cli/build_info.hpp"
#include "cli/byte_size.hpp"
#include "cli/help_epilogue.hpp"
#include "cli/system_error_text.hpp"
#include "cli/whole_number.hpp"
#include "http_client/redirect_policy.hpp"
#include "web/unicode_text.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

namespace sondo {

namespace {

// Shared by the request options and the batch options, so that both levels show the same wording.
constexpr const char* kVerboseHelp =
    "Also show the way each request went, hop by hop: a summary line per hop, then the request as sent, "
    "1xx answers, status, HTTP version, address, new or reused connection, sizes, trailers, timings, every "
    "header in order, TLS and certificate, warnings (JSON: a \"trace\" member); error lines name their URL";

constexpr const char* kEachAddressHelp =
    "Inspect the URL once per address public DNS gives its host (A and AAAA), each connection pinned to that "
    "address (URL, Host, SNI and certificate check unchanged), and show a row per address and what differs: "
    "status, final URL, HTTP version, certificate, body (JSON: \"addresses\" and \"differences\")";

// Checks that a text parses as T without changing it; the text is parsed again when the record is
// filled. T must therefore match the type used there, or a value could pass here and fail later.
template <typename T>
CLI::Validator whole_number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // CLI11 takes an empty string as acceptance and any other as the error message.
            if (parse_whole_number<T>(text)) return {};
            // For unsigned types digits is the full width, so the message says 64 for
            // std::uint64_t and 32 for std::uint32_t.
            return "Value " + text + " is not a non-negative whole number that fits in " +
                   std::to_string(std::numeric_limits<T>::digits) + " bits";
        },
        "", "whole number");
}

constexpr const char* kMaxBodySizeHelp =
    "Fail a request whose response body is longer than SIZE bytes (K, M, G, T: powers of 1024); no limit by "
    "default";

constexpr const char* kCompressedHelp =
    "Ask for a compressed body (gzip, deflate, br, zstd: those this build can decode) and show it decoded; "
    "--max-body-size counts the decoded bytes";

// Refuses whatever parse_byte_size refuses, overflow included: "20000000T" fails because 20000000
// is above 16777215, the most that can be shifted left by 40 within 64 bits.
CLI::Validator byte_size() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (parse_byte_size(text)) return {};
            return "Value " + text + " is not a size in bytes (a whole number, optionally followed by K, M, G or T)";
        },
        "", "byte size");
}

// CLI11's formatter with long descriptions wrapped under their column, so that
// no help line runs past kHelpWidth columns.
class WrappingFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t kHelpWidth = 100;

    // Splits the description at white space and refills it line by line, so runs of blanks and
    // line breaks in the source text collapse to single spaces.
    std::string make_option_desc(const CLI::Option* option) const override {
        // What the option names leave over: with a name column of 30, descriptions get 70.
        const std::size_t width = kHelpWidth - get_column_width();
        std::string wrapped, line;
        std::istringstream words(option->get_description());
        for (std::string word; words >> word;) {
            // The 1 is the joining space: at a width of 70, a line of 65 takes a word of 4 but not
            // one of 5. A word longer than the width gets a line of its own uncut, and the test
            // for an empty line keeps a blank line from being put before it.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                wrapped += line + '\n';
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        // The last line is still in `line` when the words run out; an empty description gives an
        // empty string.
        return wrapped + line;
    }
};

// The raw texts of the request controls whose absence matters.
struct ControlTexts {
    // Null until declare_request_controls sets them; read_into uses them without a test, so the
    // declaration has to come first.
    CLI::Option* ca_file = nullptr;
    CLI::Option* max_redirects = nullptr;
    std::string ca_file_text, max_redirects_text;

    // Overwrites a field only when its option was given, so that otherwise the default in
    // RequestControls stands. This keeps an explicit "--max-redirs 0" apart from no option at all.
    void read_into(RequestControls& controls) const {
        if (ca_file->count() > 0) controls.ca_file = ca_file_text;
        if (max_redirects->count() > 0) controls.max_redirects = parse_whole_number<std::uint32_t>(max_redirects_text);
    }
};

// The raw texts of options whose absence matters, read back after parsing.
struct OptionalTexts {
    // Stays null in a batch, which declares no --data; the other three pointers are set at each
    // level that uses this struct.
    CLI::Option* data = nullptr;
    CLI::Option* timeout = nullptr;
    CLI::Option* output = nullptr;
    CLI::Option* max_body_size = nullptr;
    std::string data_text, timeout_text, output_text, max_body_size_text;
    ControlTexts controls;

    // Call this after a successful parse: count() tells whether the option appeared, and the
    // numeric texts have by then passed their validators. Fields of absent options are left as
    // they were.
    void read_into(std::optional<std::string>& data_field, std::optional<std::uint64_t>& timeout_field,
                   std::optional<std::string>& output_field, std::optional<std::uint64_t>& max_body_size_field) const {
        // The null test is for the batch level, where this option does not exist.
        if (data && data->count() > 0) data_field = data_text;
        if (timeout->count() > 0) timeout_field = parse_whole_number<std::uint64_t>(timeout_text);
        if (output->count() > 0) output_field = output_text;
        if (max_body_size->count() > 0) max_body_size_field = parse_byte_size(max_body_size_text);
    }
};

// The chained calls each hand back the same option, so the pointer kept in `texts` is the one
// whose count() read_into asks for later.
CLI::Option* declare_max_body_size(CLI::App& app, OptionalTexts& texts) {
    return texts.max_body_size = app.add_option("--max-body-size", texts.max_body_size_text, kMaxBodySizeHelp)
                                     ->type_name("SIZE")
                                     ->check(byte_size());
}

// Adapts a function that returns a problem, or nothing when the text is good, to CLI11's
// convention that an empty string means accepted. The function pointer is captured by value, since
// the validator outlives this call.
CLI::Validator refused_by(std::optional<std::string> (*problem)(std::string_view), const std::string& name) {
    return CLI::Validator([problem](std::string& text) { return problem(text).value_or(std::string()); }, "", name);
}

// A file that opens and reads, so that a wrong name is a usage error and not
// one failed handshake per request.
CLI::Validator readable_file() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            // The unique_ptr closes the file on each way out and skips fclose when the open
            // failed.
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
            int error_number = 0;
            if (!file) {
                error_number = open_error_number(path, errno);
            } else if (char byte; std::fread(&byte, 1, 1, file.get()) == 0 && std::ferror(file.get())) {
                // Opening is not proof enough: on Linux a directory opens for reading and fails
                // only at the first read. An empty file also yields no byte, but sets no error
                // flag and is accepted.
                error_number = errno;
            }
            if (error_number == 0) return {};
            return "cannot read " + path + ": " + system_error_text(error_number);
        },
        "", "readable file");
}

// The number is taken from the constant, so changing kMaxRedirectsFollowed changes the help with
// it.
const std::string kMaxRedirectsHelp =
    "With -r, follow at most NUM redirects; the next one fails the request (default " +
    std::to_string(kMaxRedirectsFollowed) + ")";

// The request controls: the same options, with curl's names and meanings,
// at every level that sends requests, after the level's own options.
void declare_request_controls(CLI::App& app, RequestControls& controls, ControlTexts& texts) {
    // An option bound to a vector would otherwise go on taking the words after its value. With
    // extra arguments off, `-H "A: b" example.org` leaves example.org to the URL positional;
    // --resolve and --connect-to need the same.
    app.add_option("-H,--header", controls.headers,
                   "Send this request header (repeatable): \"Name: value\"; \"Name:\" leaves out one sondo sends "
                   "(Accept), \"Name;\" sends it empty")
        ->type_name("HEADER")
        ->allow_extra_args(false)
        ->check(refused_by(&header_problem, "header"));
    app.add_option("--resolve", controls.resolve,
                   "Connect to ADDR for HOST:PORT (repeatable; HOST * is any); the URL, Host, SNI and certificate "
                   "check stay")
        ->type_name("HOST:PORT:ADDR[,ADDR...]")
        ->allow_extra_args(false)
        ->check(refused_by(&resolve_problem, "resolve entry"));
    app.add_option("--connect-to", controls.connect_to,
                   "Connect to HOST2:PORT2 for HOST:PORT (repeatable; an empty HOST or PORT is any, an empty HOST2 or "
                   "PORT2 the same); the URL, Host, SNI and certificate check stay")
        ->type_name("HOST:PORT:HOST2:PORT2")
        ->allow_extra_args(false)
        ->check(refused_by(&connect_to_problem, "connect-to entry"));
    app.add_flag("-k,--insecure", controls.insecure, "Check neither the server's certificate nor its name");
    // Bound to a text and not to the record, so that read_into can leave the field alone when the
    // option is absent.
    texts.ca_file = app.add_option("--cacert", texts.ca_file_text,
                                   "PEM file of the roots to trust for the server, in place of SSL_CERT_FILE's or the "
                                   "system's")
                        ->type_name("FILE")
                        ->check(readable_file());
    // The last of these words on the command line wins, as in curl.
    const auto choose = [&app](const std::string& names, auto& field, auto value, const std::string& help) {
        // trigger_on_parse runs the callback as each word is met, not once the parse is over, so
        // for `-4 -6` the v6 value is written second and stays. The captured reference is to the
        // record's own field, which has to live as long as the app.
        app.add_flag_callback(
               names, [&field, value] { field = value; }, help)
            ->trigger_on_parse();
    };
    choose("-4,--ipv4", controls.ip_family, IpFamily::v4, "Connect over IPv4 only");
    choose("-6,--ipv6", controls.ip_family, IpFamily::v6, "Connect over IPv6 only");
    // These three share one field and the two above share another, so a later word replaces only
    // one of its own group: -6 and --http2 combine, --http1.1 and --http2 do not.
    choose("--http1.1", controls.http_version, HttpVersionChoice::http1_1, "Use HTTP/1.1");
    choose("--http2", controls.http_version, HttpVersionChoice::http2,
           "Use HTTP/2: over TLS as by default, in clear by an upgrade the server may refuse");
    choose("--http2-prior-knowledge", controls.http_version, HttpVersionChoice::http2_prior_knowledge,
           "Use HTTP/2 from the first byte, in clear too (h2c)");
    texts.max_redirects = app.add_option("--max-redirs", texts.max_redirects_text, kMaxRedirectsHelp)
                              ->type_name("NUM")
                              ->check(whole_number<std::uint32_t>());
    app.add_flag("--compressed", controls.compressed, kCompressedHelp);
}

// Used for the top level and for `cli`, each with its own record and texts. CLI11 keeps references
// to both, so they must stay in place until parsing is over.
void declare_request_options(CLI::App& app, Cli& values, OptionalTexts& texts, const std::string& urls_help) {
    app.add_option("URL", values.urls, urls_help);
    app.add_flag("--ssl", values.ssl, "Force SSL (https)");
    app.add_flag("--no-ssl", values.no_ssl, "Disable SSL (use http)");
    // capture_default_str puts the field's present value into the help, so the record has to hold
    // its default before this runs.
    app.add_option("-X,--method", values.method, "HTTP method (GET or POST)")
        ->type_name("METHOD")
        ->capture_default_str();
    texts.data = app.add_option("-d,--data", texts.data_text, "Request body (implies POST)")->type_name("DATA");
    app.add_flag("-r,--follow-redirects", values.follow_redirects, "Follow redirects");
    app.add_flag("-a,--all", values.all, "Also query www.<domain> if top-level");
    texts.timeout = app.add_option("-t,--timeout", texts.timeout_text, "Timeout in seconds")
                        ->type_name("TIMEOUT")
                        ->check(whole_number<std::uint64_t>());
    texts.output =
        app.add_option("-o,--output", texts.output_text, "Output file (writes text or JSON)")->type_name("OUTPUT");
    app.add_flag("--fail-on-error", values.fail_on_error, "Fail and return non-zero exit code if any request fails");
    app.add_option("-f,--format", values.format, "Format: text, json, jsonl or har")
        ->type_name("FORMAT")
        ->capture_default_str();
    app.add_flag("-q,--quiet", values.quiet, "Quiet");
    app.add_flag("--verbose", values.verbose, kVerboseHelp);
    declare_max_body_size(app, texts);
    declare_request_controls(app, values.controls, texts.controls);
    // Every address of the name.
    app.add_flag("--each-address", values.each_address, kEachAddressHelp);
}

// A polite, resumable batch and its summary.
struct PoliteTexts {
    // Null until declare_polite_options sets them, and read_into tests none of them for null.
    CLI::Option *summary_json = nullptr, *rate = nullptr, *per_host = nullptr, *retry = nullptr, *resume = nullptr;
    std::string summary_json_text, rate_text, per_host_text, retry_text, resume_text;

    void read_into(Batch& batch) const {
        if (summary_json->count() > 0) batch.summary_json = summary_json_text;
        // std::stod throws on text that is no number; positive_rate has already refused such text
        // during the parse.
        if (rate->count() > 0) batch.rate = std::stod(rate_text);
        if (per_host->count() > 0) batch.per_host = parse_whole_number<std::size_t>(per_host_text);
        // The field is a plain number with the default 0, so the parsed optional is dereferenced;
        // whole_number with the same type has made sure it holds a value. per_host is itself
        // optional and takes the result as it is.
        if (retry->count() > 0) batch.retry = *parse_whole_number<std::size_t>(retry_text);
        if (resume->count() > 0) batch.resume = resume_text;
    }
};

// Reuses OptionalTexts for what a batch shares with the request levels and adds the options that
// only a batch has.
struct BatchTexts {
    CLI::Option* file = nullptr;
    CLI::Option* concurrency = nullptr;
    // Starts as "1" so that it can be converted whether or not the option was given, and so that
    // the help has a default to show.
    std::string file_text, concurrency_text = "1";
    OptionalTexts rest;
    PoliteTexts polite;
};

// A rate: a positive number, a fraction allowed ("0.5": one every two seconds).
CLI::Validator positive_rate() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // How many characters std::stod consumed. It stops quietly at the first one that does
            // not fit, so "5x" gives 5 with 1 of 2 characters used and is refused below.
            std::size_t used = 0;
            double value = 0;
            try {
                value = std::stod(text, &used);
            } catch (const std::exception&) {
                // std::stod throws both for text without a number and for one out of range; a zero
                // here makes the test below refuse either.
                used = 0;
            }
            // The letters shut out forms that std::stod also reads: hexadecimal such as "0x10",
            // "inf" and "nan". An exponent is still allowed, so "1e3" means 1000.
            if (used == text.size() && used > 0 && value > 0 && value <= 1e6 &&
                text.find_first_of("xXpPnN") == std::string::npos) {
                return {};
            }
            return "Value " + text + " is not a number of inspections per second above 0 (at most 1000000)";
        },
        "", "rate");
}

// Declared for the batch level alone. Except for --summary, each option goes through a text, to be
// converted by PoliteTexts::read_into once parsing has succeeded.
void declare_polite_options(CLI::App& app, Batch& values, PoliteTexts& texts) {
    app.add_flag("--summary", values.summary,
                 "Print a summary at the end (counts, rate, latency, slowest URLs) on standard error; by default "
                 "only when it is a terminal");
    texts.summary_json =
        app.add_option("--summary-json", texts.summary_json_text, "Also write the summary as JSON into FILE")
            ->type_name("FILE");
    texts.rate = app.add_option("--rate", texts.rate_text, "Start at most N inspections per second in all")
                     ->type_name("N")
                     ->check(positive_rate());
    texts.per_host = app.add_option("--per-host", texts.per_host_text, "At most N requests in flight to one host")
                         ->type_name("N")
                         ->check(whole_number<std::size_t>());
    texts.retry = app.add_option("--retry", texts.retry_text,
                                 "Try a request up to N more times, waiting longer each time, when it failed in a "
                                 "way that may pass (refused, timed out, 429, 503)")
                      ->type_name("N")
                      ->check(whole_number<std::size_t>());
    texts.resume = app.add_option("--resume", texts.resume_text,
                                  "Go on with the JSON Lines FILE of an earlier run of the same list (with -f jsonl "
                                  "-o FILE): what it holds is not inspected again")
                       ->type_name("FILE");
}

// Mirrors the request options where the two levels agree, but takes a list file in place of URLs
// and has no --data or --method. An option added here through a text also needs its line in
// parse_arguments or in a read_into, or its value stays unread.
void declare_batch_options(CLI::App& app, Batch& values, BatchTexts& texts) {
    texts.file =
        app.add_option("FILE", texts.file_text, "File to read URLs from (one per line). If omitted, read from stdin");
    app.add_flag("-r,--follow-redirects", values.follow_redirects,
                 "Other flags follow the same meaning as `cli` subcommand");
    app.add_flag("-a,--all", values.all, "Also query www.<domain> if top-level");
    texts.rest.timeout = app.add_option("-t,--timeout", texts.rest.timeout_text, "Timeout in seconds")
                             ->type_name("TIMEOUT")
                             ->check(whole_number<std::uint64_t>());
    // The default shown in the help is the text's present content, "1".
    texts.concurrency = app.add_option("-c,--concurrency", texts.concurrency_text, "Most requests in flight at once")
                            ->type_name("CONCURRENCY")
                            ->capture_default_str()
                            ->check(whole_number<std::size_t>());
    texts.rest.output =
        app.add_option("-o,--output", texts.rest.output_text, "Output file (writes text or JSON)")->type_name("OUTPUT");
    app.add_flag("--fail-on-error", values.fail_on_error, "Fail and return non-zero exit code if any request fails");
    app.add_option("-f,--format", values.format, "Format: text, json, jsonl or har")
        ->type_name("FORMAT")
        ->capture_default_str();
    app.add_flag("--no-progress", values.no_progress, "No progress line on a terminal");
    app.add_flag("--verbose", values.verbose, kVerboseHelp);
    declare_max_body_size(app, texts.rest);
    declare_request_controls(app, values.controls, texts.rest.controls);
    declare_polite_options(app, values, texts.polite);
    // Every address of the name.
    app.add_flag("--each-address", values.each_address, kEachAddressHelp);
}

// The whole grammar in one CLI11 app, with the records its options write
// into. Not movable: the options hold pointers into it.
struct Grammar {
    // The records and texts are declared ahead of app, so they are built before its options refer
    // to them and destroyed after it.
    CliArgs parsed;
    // Separate from `parsed`, so that options given before the `cli` word and options given after
    // it do not overwrite each other.
    Cli cli;
    Batch batch;
    OptionalTexts top_texts, cli_texts;
    BatchTexts batch_texts;
    CLI::App app{build_info::description, build_info::name};
    // These three point to subcommands that app owns; they are valid as long as app is.
    CLI::App* cli_command = nullptr;
    CLI::App* batch_command = nullptr;
    CLI::App* help_command = nullptr;

    Grammar() {
        // One grammar everywhere: CLI11 would read "/x" as an option on
        // Windows, and a URL or a path may start with "/".
        app.allow_windows_style_options(false);
        // Subcommands take their parent's formatter when they are added.
        app.formatter(std::make_shared<WrappingFormatter>());
        // CliArgs derives from Cli, so the top level fills the base part of the result directly.
        declare_request_options(app, parsed, top_texts, "One or more URLs to request (if no subcommand is given)");
        cli_command = app.add_subcommand("cli", "Single or multiple URL requests (explicit subcommand - optional)");
        declare_request_options(*cli_command, cli, cli_texts, "One or more URLs to request");
        batch_command = app.add_subcommand("batch", "Batch mode: read URLs from a file or stdin");
        declare_batch_options(*batch_command, batch, batch_texts);
        // Words after `help` that name no subcommand stay with it as its remainder.
        help_command = app.add_subcommand("help", "Print this message or the help of the given subcommand");
        help_command->prefix_command();
        app.footer(top_level_epilogue());
        help_command->footer(top_level_epilogue());
        cli_command->footer(cli_epilogue());
        batch_command->footer(batch_epilogue());
    }
    Grammar(const Grammar&) = delete;
    Grammar& operator=(const Grammar&) = delete;
};

}  // namespace

// The grammar lives only for the duration of this call, so `visit` must not keep the reference or
// any pointer taken from it.
void visit_grammar(const std::function<void(const CLI::App&)>& visit) {
    const Grammar grammar;
    visit(grammar.app);
}

// Runs in a fixed order: the encoding check, the CLI11 parse, the `help` subcommand, then the
// conversion of raw texts. Each of the first three can end the call with an exit status, so
// conversion only sees arguments that passed the validators.
std::expected<CliArgs, int> parse_arguments(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // Skips the program path. An empty list needs the offset 0, because a subspan that starts past
    // the end is undefined behaviour.
    for (const std::string& arg : args.subspan(args.empty() ? 0 : 1)) {
        if (!is_valid_utf8(arg)) {
            err << "Error: a command-line argument is not valid UTF-8 text\n";
            return std::unexpected(2);
        }
    }

    // Local to this call, so what the caller is to receive must be moved out of it before
    // returning.
    Grammar grammar;
    CLI::App& app = grammar.app;
    CliArgs& parsed = grammar.parsed;
    Cli& cli = grammar.cli;
    Batch& batch = grammar.batch;
    OptionalTexts &top_texts = grammar.top_texts, &cli_texts = grammar.cli_texts;
    BatchTexts& batch_texts = grammar.batch_texts;
    CLI::App* const cli_command = grammar.cli_command;
    CLI::App* const batch_command = grammar.batch_command;
    CLI::App* const help_command = grammar.help_command;

    // Holds pointers into the strings of `args`, which therefore must not change during the parse.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    try {
        // A request for help also leaves by an exception derived from ParseError; app.exit then
        // prints the help to `out` and returns 0, while real errors are printed to `err`.
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        // CLI11's own exit codes stand for kinds of errors; the command has only 0 and 2.
        return std::unexpected(app.exit(error, out, err) == 0 ? 0 : 2);
    }

    // Handled before any text is converted, since `help batch` marks the batch subcommand as
    // parsed too and would otherwise be taken for a batch run.
    if (help_command->parsed()) {
        // CLI11 takes `help cli` as the `help` and `cli` subcommands one after the other.
        const std::vector<std::string> stray = help_command->remaining();
        // For `help foo` the remainder is "foo", which is reported with status 2.
        if (!stray.empty()) {
            err << "help: no such subcommand: " << stray.front() << "\nRun with --help for more information.\n";
            return std::unexpected(2);
        }
        // `help batch` selects the batch command and `help` alone the whole app; if both
        // subcommands were named, `cli` comes first.
        CLI::App* topic = cli_command->parsed() ? cli_command : batch_command->parsed() ? batch_command : &app;
        // App::help() would print the help of the parsed `help` subcommand itself.
        const std::string usage_name = topic == &app ? app.get_name() : app.get_name() + " " + topic->get_name();
        out << topic->get_formatter()->make_help(topic, usage_name, CLI::AppFormatMode::Normal);
        return std::unexpected(0);
    }

    // Done even when a subcommand follows, because the result carries the top-level fields beside
    // the command.
    top_texts.read_into(parsed.data, parsed.timeout, parsed.output, parsed.max_body_size);
    top_texts.controls.read_into(parsed.controls);
    if (cli_command->parsed()) {
        // Has to precede the move below: the variant takes the record as it stands, and later
        // writes to `cli` would not reach the caller.
        cli_texts.read_into(cli.data, cli.timeout, cli.output, cli.max_body_size);
        cli_texts.controls.read_into(cli.controls);
        parsed.command = std::move(cli);
    } else if (batch_command->parsed()) {
        // read_into needs somewhere to put a request body; with no --data in a batch it stays
        // empty and is dropped.
        std::optional<std::string> unused_data;
        batch_texts.rest.read_into(unused_data, batch.timeout, batch.output, batch.max_body_size);
        batch_texts.rest.controls.read_into(batch.controls);
        if (batch_texts.file->count() > 0) batch.file = batch_texts.file_text;
        // Needs no count() test, as the text is either the initial "1" or a value that
        // whole_number accepted.
        batch.concurrency = *parse_whole_number<std::size_t>(batch_texts.concurrency_text);
        batch_texts.polite.read_into(batch);
        parsed.command = std::move(batch);
    }
    // `parsed` is a reference into the grammar, so without std::move the record would be copied.
    // With no subcommand given, `command` stays empty, and that is how the caller tells.
    return std::move(parsed);
}

}  // namespace sondo
