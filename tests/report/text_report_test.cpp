/*
 * Pins the plain-text report byte for byte: which sections appear, the empty lines between them,
 * and how control bytes and broken UTF-8 are shown. Results are filled in by hand and pass through
 * format_report, or through write_report with a sink that collects the pieces, and the outcome is
 * compared with literal text or with append_network_text run over the whole body. The remaining
 * tests check the slicing and the block heading on their own.
 */
#include "report/text_report.hpp"

#include <gtest/gtest.h>

#include <random>

#include "report/text_sink.hpp"

namespace sondo {
namespace {

// Touches each section once. The final URL differs from the requested one, so the redirect line
// appears; three client addresses are listed below their label, while the single server address
// stays on the label's line.
InspectionResult worked_example() {
    InspectionResult r;
    r.requested_url = "https://shop.example/";
    r.final_url = "https://www.shop.example/";
    r.client_ips = {"Local: 192.0.2.10", "Public: 198.51.100.7", "Hostname: WORKSTATION"};
    r.server_ips = {"203.0.113.5"};
    r.status_code = 200;
    // Only the number reaches the report: the expected text has "200", not "200 OK".
    r.status_text = "200 OK";
    r.headers = {{"content-type", "text/html"}};
    r.body = "Hello\n";
    return r;
}

TEST(FormatReport, WorkedExampleByteForByte) {
    EXPECT_EQ(format_report(worked_example()),
              "Your requested address is: https://shop.example/\n"
              "Final URL (after redirects): https://www.shop.example/\n"
              "\n"
              "Your IP(s):\n"
              "Local: 192.0.2.10\n"
              "Public: 198.51.100.7\n"
              "Hostname: WORKSTATION\n"
              "\n"
              "Responded IP(s): 203.0.113.5\n"
              "\n"
              "Responded status code: 200\n"
              "\n"
              "Responded headers:\n"
              "content-type: text/html\n"
              "\n"
              "Responded source code:\n"
              "Hello\n");
}

// The expected lines come from iterating the container itself, so the test doesn't depend on which
// order it keeps. Searching with the section label in front and the next label behind leaves no
// room for an extra line between them.
TEST(FormatReport, HeadersFollowTheMapsOwnOrder) {
    InspectionResult r = worked_example();
    r.headers = {{"content-type", "text/html"}, {"content-length", "6"}, {"date", "x"}};
    std::string expected_lines;
    for (const auto& [name, value] : r.headers) expected_lines += name + ": " + value + "\n";
    EXPECT_NE(format_report(r).find("Responded headers:\n" + expected_lines + "\nResponded source code:\n"),
              std::string::npos);
}

// Equal URLs drop the redirect line, and empty addresses, headers and body drop their labels as
// well, so two lines remain, each followed by an empty one.
TEST(FormatReport, MinimalResultEndsWithTheStatusLinesEmptyLine) {
    InspectionResult r;
    r.requested_url = r.final_url = "http://a.example/";
    r.status_code = 404;
    r.status_text = "404 Not Found";
    EXPECT_EQ(format_report(r), "Your requested address is: http://a.example/\n\nResponded status code: 404\n\n");
}

// One edit to a minimal result and the whole report expected from it. The change is a plain
// function pointer, so the lambdas can't capture anything. The name becomes the test's suffix,
// which limits it to letters, digits and underscores and requires it to be unique.
struct SectionCase {
    const char* name;
    void (*change)(InspectionResult&);
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SectionCase; without it a failure would print the struct as raw bytes.
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

class FormatReportSections : public testing::TestWithParam<SectionCase> {};

TEST_P(FormatReportSections, Layout) {
    InspectionResult r;
    r.requested_url = r.final_url = "http://h/";
    r.status_code = 200;
    GetParam().change(r);
    EXPECT_EQ(format_report(r), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatReportSections,
    testing::Values(
        SectionCase{"one_client_address", [](InspectionResult& r) { r.client_ips = {"Local: 192.0.2.77"}; },
                    "Your requested address is: http://h/\n\nYour IP(s): Local: 192.0.2.77\n\n"
                    "Responded status code: 200\n\n"},
        SectionCase{"two_server_addresses",
                    [](InspectionResult& r) {
                        // From two addresses on, the label stands alone and each address gets its
                        // own line.
                        r.server_ips = {"127.0.0.1", "::1"};
                    },
                    "Your requested address is: http://h/\n\nResponded IP(s):\n127.0.0.1\n::1\n\n"
                    "Responded status code: 200\n\n"},
        SectionCase{"final_url_differs_only_by_trailing_slash", [](InspectionResult& r) { r.final_url = "http://h"; },
                    "Your requested address is: http://h/\nFinal URL (after redirects): http://h\n\n"
                    "Responded status code: 200\n\n"},
        SectionCase{"final_url_differs_only_by_case", [](InspectionResult& r) { r.final_url = "http://H/"; },
                    "Your requested address is: http://h/\nFinal URL (after redirects): http://H/\n\n"
                    "Responded status code: 200\n\n"},
        SectionCase{"body_of_unicode_white_space_only",
                    [](InspectionResult& r) {
                        // Multi-byte Unicode spaces are mixed with the ASCII ones. A body made of
                        // nothing else counts as empty, so the source code label goes too.
                        r.body =
                            " \t\r\n\v\f\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A"
                            "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
                    },
                    "Your requested address is: http://h/\n\nResponded status code: 200\n\n"},
        SectionCase{"zero_width_space_is_not_white_space", [](InspectionResult& r) { r.body = "\xE2\x80\x8B"; },
                    "Your requested address is: http://h/\n\nResponded status code: 200\n\n"
                    "Responded source code:\n\xE2\x80\x8B"},
        SectionCase{"body_keeps_surrounding_white_space", [](InspectionResult& r) { r.body = "\n\n x \t"; },
                    "Your requested address is: http://h/\n\nResponded status code: 200\n\n"
                    "Responded source code:\n\n\n x \t"},
        SectionCase{"header_value_written_verbatim",
                    [](InspectionResult& r) {
                        // A line feed in a value passes through, so "c" starts a line of its own;
                        // in a name the same byte is shown as \x0a, as the next case expects.
                        r.headers = {{"x-odd", "a: b\nc"}};
                    },
                    "Your requested address is: http://h/\n\nResponded status code: 200\n\n"
                    "Responded headers:\nx-odd: a: b\nc\n\n"},
        SectionCase{"header_names_show_control_and_broken_bytes_escaped",
                    [](InspectionResult& r) {
                        // Only the escape byte and the line feed are replaced: the tab stays, and
                        // so does the harmless remainder "[31m".
                        r.headers = {{"x-\x1b[31mred\t\n", "v"}};
                    },
                    "Your requested address is: http://h/\n\nResponded status code: 200\n\n"
                    "Responded headers:\nx-\\x1b[31mred\t\\x0a: v\n\n"},
        SectionCase{"header_name_not_utf8",
                    [](InspectionResult& r) {
                        // Escaping works byte by byte on what isn't valid UTF-8: ff can't start a
                        // character and e2 82 lacks its third byte, so these three are escaped,
                        // while the complete C3 A9 between them is kept.
                        r.headers = {{"\xff\xC3\xA9\xE2\x82", "v"}};
                    },
                    "Your requested address is: http://h/\n\nResponded status code: 200\n\n"
                    "Responded headers:\n\\xff\xC3\xA9\\xe2\\x82: v\n\n"},
        SectionCase{"body_keeps_layout_and_escapes_other_controls",
                    [](InspectionResult& r) {
                        // C2 9b is well-formed UTF-8 but encodes a control character, so both
                        // bytes are escaped, whereas C2 A0 passes. The null byte is appended as a
                        // char because a string built from a literal would end there.
                        r.body = std::string("a\tb\r\n\v\f\x1b]0;t\x07\x7f\xC2\x9b\xC2\xA0") + '\0' + "\xfe\n";
                    },
                    "Your requested address is: http://h/\n\nResponded status code: 200\n\n"
                    "Responded source code:\na\tb\r\n\v\f\\x1b]0;t\\x07\\x7f\\xc2\\x9b\xC2\xA0\\x00\\xfe\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Into a pipe or a file the report keeps the bytes as received: what scripts read.
TEST(FormatReport, VerbatimKeepsNetworkBytes) {
    InspectionResult r;
    r.requested_url = r.final_url = "http://h/";
    r.status_code = 200;
    r.headers = {{"x-\x1b[31mred\xff", "v"}};
    r.body = std::string("a\x1b]0;t\x07\xC2\x9b") + '\0' + "\xfe\n";
    const std::string report = format_report(r, NetworkText::verbatim);
    EXPECT_NE(report.find("\nx-\x1b[31mred\xff: v\n"), std::string::npos) << report;
    // Checking the end of the report, with the null byte inside the body, shows that nothing was
    // cut off there and nothing follows the body.
    EXPECT_TRUE(report.ends_with("Responded source code:\n" + r.body)) << report;
}

// A body several slices long goes to the sink in pieces, escaped for a
// terminal exactly as the whole text at once, with broken sequences and
// characters of every length around the slice boundaries.
TEST(WriteReport, LargeBodyInSlicesEscapedAsAWhole) {
    // Pieces are joined at random, so a broken one may be completed by its neighbour: E2 82
    // followed by the run of 80 bytes yields a valid character and four stray bytes.
    const std::string_view pieces[] = {"a",        "\xC3\xA9", "\xE2\x82\xAC",         "\xF0\x9F\x98\x80",
                                       "\xE2\x82", "\xff",     "\x80\x80\x80\x80\x80", "\x1b[31m",
                                       "\r\n",     "\xC2\x9b"};
    InspectionResult r;
    r.requested_url = r.final_url = "http://h/";
    r.status_code = 200;
    // The standard fixes this generator's sequence, so the seed gives the same body on each run
    // and a failure can be repeated.
    std::minstd_rand pick(11);
    while (r.body.size() < 3 * kTextSliceBytes + 1000) r.body += pieces[pick() % std::size(pieces)];

    for (const NetworkText mode : {NetworkText::escaped, NetworkText::verbatim}) {
        std::string written;
        std::size_t pieces_written = 0;
        write_report(r, mode, [&](std::string_view piece) {
            written += piece;
            ++pieces_written;
        });
        std::string expected =
            "Your requested address is: http://h/\n\nResponded status code: 200\n\nResponded source code:\n";
        // The whole body is converted in one call here, so a difference from the written text
        // points to the slicing.
        append_network_text(expected, r.body, TextLayout::lines, mode);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(format_report(r, mode), expected);
        // Escaped: several slices; verbatim: the record's own bytes, lent.
        EXPECT_GE(pieces_written, mode == NetworkText::escaped ? 4u : 2u);
    }
}

TEST(ForEachSlice, CutsOnlyBetweenCharacters) {
    const std::string_view cases[] = {
        "",
        "abc",
        "\xC3\xA9\xC3\xA9\xC3\xA9",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
        "\x80\x80\x80\x80\x80\x80\x80",
        "a\xE2\x82\xAC"
        "b\xE2\x82",
        "\xF0\x9F\x98\x80\x80\x80\x80\x80z",
    };
    for (const std::string_view text : cases) {
        // Sizes below a character's length matter most: at size 1, C3 A9 must still arrive as one
        // slice, so a slice may be longer than the size asked for.
        for (std::size_t size = 1; size <= 6; ++size) {
            std::string joined;
            for_each_slice(text, size, [&](std::string_view slice) {
                // For the empty text this means the callback must not run at all.
                EXPECT_FALSE(slice.empty());
                // After the first, a slice starts with a continuation byte
                // only after four of them in a row.
                const std::size_t at = joined.size();
                // Continuation bytes have 10 as their top bits: A9 & C0 gives 80, while the lead
                // byte C3 gives C0.
                if (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
                    ASSERT_GE(at, 4u) << text << " / " << size;
                    // A UTF-8 character has at most three continuation bytes, so a fourth in a row
                    // can't belong to it. For a cut at 4 the loop checks bytes 1 to 3, which with
                    // byte 4 make four.
                    for (std::size_t k = at - 3; k < at; ++k)
                        EXPECT_EQ(static_cast<unsigned char>(text[k]) & 0xC0, 0x80);
                }
                // Appended after the checks, so that the length of joined is the current slice's
                // offset in the text.
                joined += slice;
            });
            EXPECT_EQ(joined, text) << size;
        }
    }
}

// The heading brings its own empty line, and its width grows with the number.
TEST(ReportBlockHeader, NumbersWithoutPadding) {
    EXPECT_EQ(report_block_header(1), "========== Request 1 ==========\n\n");
    EXPECT_EQ(report_block_header(120), "========== Request 120 ==========\n\n");
}

}  // namespace
}  // namespace sondo
