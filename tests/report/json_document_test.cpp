/*
 * Checks the JSON report byte by byte: layout, member order, escaping, replacement of broken UTF-8
 * and masking of passwords. The helpers success and failure build outcomes by hand; the same
 * outcomes then go through the array form, the piecewise writer and the one-line form, and the
 * results must match. Where no fixed text is given, the nlohmann tree writer serves as the
 * reference. The last test covers the masking function by itself and uses the URL parser to
 * confirm its result.
 */
#include "report/json_document.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/masked_target.hpp"
#include "web/url.hpp"

namespace sondo {
namespace {

// The target is what the user typed and becomes the outer requested_url; the result has its own
// requested_url with the full address.
InspectionOutcome success(std::string target, InspectionResult result) {
    RequestOptions options;
    options.url = std::move(target);
    return {std::move(options), std::move(result)};
}

// An element made from this has an error member in place of response.
InspectionOutcome failure(std::string target, std::string message) {
    RequestOptions options;
    options.url = std::move(target);
    return {std::move(options), std::unexpected(InspectionError{.cause = std::move(message)})};
}

TEST(JsonDocument, WorkedExampleLayout) {
    InspectionResult r;
    r.requested_url = "https://shop.example/";
    r.final_url = "https://shop.example/";
    r.client_ips = {"Local: 192.0.2.10", "Public: 198.51.100.7", "Hostname: WORKSTATION"};
    r.server_ips = {"203.0.113.5"};
    r.status_code = 200;
    r.status_text = "200 OK";
    r.headers = {{"content-type", "text/html"}, {"content-length", "6"}};
    r.body = "Hello\n";
    const auto document =
        json_document({success("shop.example", r), failure("www.shop.example", "error sending request")});
    // Members are sorted by name whatever the order they were set in: content-type was added first
    // but follows content-length, and body comes before client_ips. The text ends at the closing
    // bracket without a newline.
    EXPECT_EQ(document,
              "[\n"
              "  {\n"
              "    \"requested_url\": \"shop.example\",\n"
              "    \"response\": {\n"
              "      \"body\": \"Hello\\n\",\n"
              "      \"client_ips\": [\n"
              "        \"Local: 192.0.2.10\",\n"
              "        \"Public: 198.51.100.7\",\n"
              "        \"Hostname: WORKSTATION\"\n"
              "      ],\n"
              "      \"final_url\": \"https://shop.example/\",\n"
              "      \"headers\": {\n"
              "        \"content-length\": \"6\",\n"
              "        \"content-type\": \"text/html\"\n"
              "      },\n"
              "      \"requested_url\": \"https://shop.example/\",\n"
              "      \"server_ips\": [\n"
              "        \"203.0.113.5\"\n"
              "      ],\n"
              "      \"status_code\": 200,\n"
              "      \"status_text\": \"200 OK\"\n"
              "    }\n"
              "  },\n"
              "  {\n"
              "    \"error\": \"error sending request\",\n"
              "    \"requested_url\": \"www.shop.example\"\n"
              "  }\n"
              "]");
}

// The elements are written without building a tree; every one must still be
// the text the tree's writer gives for what it reads back: names sorted, the
// same escapes, numbers, blanks and layout, at every depth.
TEST(JsonDocument, ElementsAreTheTreeWritersText) {
    HopTrace hop;
    hop.method = "GET";
    hop.url = "https://a.example/p?q=\"1\"";
    hop.request = RequestHead{"/p", {{"Host", "a.example"}, {"Accept", "*/*"}}};
    hop.interim = {{103, "Early Hints", {{"link", "</a.css>"}}}};
    hop.status_code = 301;
    // A control byte, which must be written as an escape.
    hop.reason = "Moved \x01";
    hop.new_connection = true;
    hop.timings = {1250, 2000, 4096, 12345, 100000};
    // The repeated set-cookie must survive, and \xff is not valid UTF-8, so it has to be replaced
    // before it is written.
    hop.headers = {{"set-cookie", "a=1"}, {"set-cookie", "b=\xff"}, {"location", "/b"}};
    // The two empty braces at the end leave the certificate's last members unset, to cover output
    // with values absent.
    hop.tls = TlsSession{"TLSv1.3", "TLS_AES_128_GCM_SHA256", "h2",
                         ServerCertificate{"CN=a.example", {"DNS:a.example", "IP:192.0.2.1"}, "CN=CA", {}, {}}};
    hop.warnings = {"w\tone", "\xC3\xA9"};
    hop.decoded_body_bytes = 7;
    InspectionResult r;
    r.requested_url = "https://a.example/";
    // The name b is given twice. The parser keeps one member per name, so text that held both
    // would not come back the same from the round trip below.
    r.headers = {{"b", "2"}, {"a", "\x7f"}, {"b", "3"}, {"\xC3\xA9", ""}};
    r.client_ips = {};
    r.status_code = 200;
    r.body = "x\"y\n";
    InspectionOutcome traced = success("a.example", r);
    traced.options.record_trace = true;
    // The second hop is left at its defaults, so a hop with nothing recorded is written as well as
    // a full one.
    traced.trace.hops = {hop, HopTrace{}};
    traced.retries = {{"503 Service Unavailable", std::chrono::milliseconds(250)}};
    traced.position = 41;
    traced.www_variant = true;
    InspectionOutcome failed = failure("h\x1f", "broken \xff pipe");
    // Asks for a trace although no hop was recorded, which covers an empty trace next to an error.
    failed.options.record_trace = true;
    for (const InspectionOutcome& outcome : {traced, failed}) {
        std::string line;
        write_json_line(outcome, [&](std::string_view piece) { line += piece; });
        // The parser throws on invalid UTF-8, so this line also proves that the \xff bytes were
        // replaced. Its tree sorts members by name and writes them without blanks, so equality
        // fixes both order and layout.
        EXPECT_EQ(line, nlohmann::json::parse(line).dump());
        const std::string document = json_document({outcome});
        // The argument 2 is the indent, which matches the layout of the array form.
        EXPECT_EQ(document, nlohmann::json::parse(document).dump(2));
    }
}

TEST(JsonDocument, EmptiesAreWrittenInline) {
    InspectionResult r;
    r.status_code = 204;
    const auto document = json_document({success("h", r)});
    EXPECT_EQ(document,
              "[\n  {\n    \"requested_url\": \"h\",\n    \"response\": {\n"
              "      \"body\": \"\",\n      \"client_ips\": [],\n      \"final_url\": \"\",\n"
              "      \"headers\": {},\n      \"requested_url\": \"\",\n      \"server_ips\": [],\n"
              "      \"status_code\": 204,\n      \"status_text\": \"\"\n    }\n  }\n]");
    // A run without results is still a valid document, with no line break between the brackets.
    EXPECT_EQ(json_document({}), "[]");
}

TEST(JsonDocument, EscapesExactlyWhatJsonRequires) {
    // quote, backslash, the five short escapes, other controls as lower-case
    // \u00xx; "/", DEL and non-ASCII as they are.
    const std::string raw =
        std::string("\"\\\b\t\n\f\r") + '\x00' + "\x1b\x1f/\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The NUL was added to raw as a single char, because a string literal converted to std::string
    // ends at its first NUL. As an error message the text passes through the same escaping as
    // other strings.
    const auto document = json_document({failure("h", raw)});
    // The first part is a raw literal, so its backslashes are the ones expected in the output. The
    // second is an ordinary literal, where \x7f and the bytes after it stand for themselves.
    EXPECT_NE(document.find(R"("error": "\"\\\b\t\n\f\r\u0000\u001b\u001f/)"
                            "\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""),
              std::string::npos)
        << document;
}

TEST(JsonDocument, HeaderNamesSortedByteWise) {
    InspectionResult r;
    // By byte value Z (0x5A) comes before a (0x61), and a name starting with 0xC3 comes after all
    // ASCII letters. An order that ignored case or followed a locale would put them elsewhere.
    r.headers = {{"date", "d"}, {"content-type", "c"}, {"accept-ranges", "a"}, {"\xC3\xA9t\xC3\xA9", "e"}, {"Z", "z"}};
    const auto document = json_document({success("h", r)});
    // The closing quote, colon and blank are part of the search, so a value with the same text
    // cannot match in place of the name.
    const auto at = [&](const char* name) { return document.find(std::string("\"") + name + "\": "); };
    EXPECT_LT(at("Z"), at("accept-ranges"));
    EXPECT_LT(at("accept-ranges"), at("content-type"));
    EXPECT_LT(at("content-type"), at("date"));
    EXPECT_LT(at("date"), at("\xC3\xA9t\xC3\xA9"));
}

TEST(JsonDocument, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // One hostile header name must not lose the other results of the run.
    InspectionResult r;
    // Three kinds of name: a byte that is not UTF-8 and is replaced, a control byte that is valid
    // but must be escaped, and plain ASCII whose value is valid UTF-8 and stays as it is.
    r.headers = {{"\xffname", "v"}, {"x-\x1b[31m", "w"}, {"ok", "\xC3\xA9"}};
    // A lone 0xE9 opens a three-byte sequence that never follows, so it becomes one replacement
    // character, EF BF BD.
    r.body = "caf\xE9";
    const std::string document = json_document({failure("\xff.example", "x"), success("h", r)});
    EXPECT_NE(document.find("\"requested_url\": \"\xEF\xBF\xBD.example\""), std::string::npos) << document;
    EXPECT_NE(document.find("\"\xEF\xBF\xBDname\": \"v\""), std::string::npos) << document;
    EXPECT_NE(document.find("\"x-\\u001b[31m\": \"w\""), std::string::npos) << document;
    EXPECT_NE(document.find("\"ok\": \"\xC3\xA9\""), std::string::npos) << document;
    EXPECT_NE(document.find("\"body\": \"caf\xEF\xBF\xBD\""), std::string::npos) << document;
}

// A body several slices long, with characters of every length and broken
// sequences at and around the slice boundaries: written piece by piece, never
// whole, with the bytes of the writer escaping the whole text at once.
TEST(JsonDocument, LargeBodiesGoOutInSlicesWithTheSameBytes) {
    // Valid characters of one to four bytes, a sequence cut short, a byte that is never valid,
    // stray continuation bytes, and characters that need escaping. The NUL needs an explicit
    // length, since it would otherwise read as an empty string.
    const std::string_view pieces[] = {
        "a",  "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",        "\xE2\x82", "\xff", "\x80\x80\x80\x80\x80",
        "\"", "\\",       "\n",           std::string_view("\0", 1), "\x1b"};
    std::string body;
    // The seed is fixed and the standard defines the sequence of this engine, so the body is the
    // same on every run and a failure can be repeated.
    std::minstd_rand pick(7);
    while (body.size() < 3 * kTextSliceBytes + 1000) body += pieces[pick() % std::size(pieces)];
    InspectionResult r;
    r.body = body;
    const std::vector<InspectionOutcome> outcomes{success("h", r), failure("g", "x")};

    std::size_t largest_piece = 0;
    std::string streamed;
    // Records the longest piece while joining them all, so one pass gives both the size limit and
    // the full text to compare.
    EXPECT_TRUE(write_json_document(outcomes, [&](std::string_view piece) {
        largest_piece = std::max(largest_piece, piece.size());
        streamed += piece;
    }));
    // Escaping may make a slice up to six times longer (\u0000), but no
    // piece holds the body whole.
    EXPECT_LE(largest_piece, 6 * kTextSliceBytes);
    // The bound above is not enough alone: six slices could hold this body of a little over three
    // slices unescaped. Staying below a third of the output shows that it was really divided.
    EXPECT_LT(largest_piece, streamed.size() / 3);

    // The reference is built as a tree and written in one go, so it knows nothing of slices. A
    // character cut at a slice boundary, or a broken sequence replaced twice, would make the two
    // texts differ.
    nlohmann::json whole = nlohmann::json::array();
    whole.push_back({{"requested_url", "h"},
                     {"response",
                      {{"body", body},
                       {"client_ips", nlohmann::json::array()},
                       {"final_url", ""},
                       {"headers", nlohmann::json::object()},
                       {"requested_url", ""},
                       {"server_ips", nlohmann::json::array()},
                       {"status_code", 0},
                       {"status_text", ""}}}});
    whole.push_back({{"error", "x"}, {"requested_url", "g"}});
    // The replace handler is needed because dump throws on invalid UTF-8 by default, and the body
    // has plenty of it.
    EXPECT_EQ(streamed, whole.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    EXPECT_EQ(json_document(outcomes), streamed);

    // The JSON Lines form and the array element: the same body, the same bytes.
    std::string line;
    EXPECT_TRUE(write_json_line(outcomes[0], [&](std::string_view piece) { line += piece; }));
    // The line form has an index member that the array form lacks, so it is added to the reference
    // before comparing.
    whole[0]["index"] = 0;
    // An indent of -1 selects the compact form on a single line.
    EXPECT_EQ(line, whole[0].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

TEST(JsonDocument, OuterRequestedUrlMasksThePassword) {
    const auto document = json_document({failure("user:secret@h.example/p", "x")});
    EXPECT_NE(document.find("\"requested_url\": \"user:***@h.example/p\""), std::string::npos);
    // Searches the whole document, so the password may not appear in another member either.
    EXPECT_EQ(document.find("secret"), std::string::npos);
}

TEST(MaskTargetPassword, Cases) {
    const std::pair<const char*, const char*> cases[] = {
        {"h.example", "h.example"},
        {"user@h.example", "user@h.example"},
        {"user:@h.example", "user:@h.example"},
        {"user:pw@h.example:8080/x", "user:***@h.example:8080/x"},
        {":pw@h.example", ":***@h.example"},
        {"a:b@c@h.example", "a:***@h.example"},  // the last "@" ends the user information
        {"a:b:c@h.example", "a:***@h.example"},
        {"h.example/p?q=a:b@c", "h.example/p?q=a:b@c"},  // "@" after the authority
        {"h.example#a:b@c", "h.example#a:b@c"},
        {"a:b@h.example\\x:y@z", "a:***@h.example\\x:y@z"},
        {"", ""},
        // The parser skips slashes and backslashes before the authority and
        // drops tabs and newlines anywhere.
        {"/user:secret@127.0.0.1:8099/", "/user:***@127.0.0.1:8099/"},
        {"\\user:secret@h.example", "\\user:***@h.example"},
        {"//\\/u:secret@h.example/p", "//\\/u:***@h.example/p"},
        {"/\t/u:secret@h.example", "/\t/u:***@h.example"},
        {"u:se\tcret@h.example", "u:***@h.example"},
        {"u\n:secret@h.ex\tample/a@b", "u\n:***@h.ex\tample/a@b"},
        {"u:\t@h.example", "u:\t@h.example"},  // the parser sees no password
        {"/h.example/u:secret@x", "/h.example/u:secret@x"},
        {"/u:secret@h.example:99999", "/u:***@h.example:99999"},  // a port the parser refuses
    };
    for (const auto& [target, expected] : cases) {
        const std::string masked = mask_target_password(target);
        // Compared as text first, since the parser refuses some targets, such as the one with port
        // 99999, and the check below is then skipped.
        EXPECT_EQ(masked, expected) << target;
        // What the parser reads of the masked text holds no password but the mask.
        if (const auto url = Url::parse(std::string("http://") + masked)) {
            // An empty password is accepted for targets that never had one, such as h.example or
            // user:@h.example.
            EXPECT_TRUE(url->password().empty() || url->password() == "***") << target;
        }
    }
}

}  // namespace
}  // namespace sondo
