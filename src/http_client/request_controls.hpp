#pragma once

// What the user asks of every request beyond its URL, with the names and
// meanings of curl's options of the same names. A plain value: the front end
// fills it once per run and every transfer of the run reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondo {

enum class IpFamily : std::uint8_t { any, v4, v6 };

enum class HttpVersionChoice : std::uint8_t {
    automatic,              // h2 or http/1.1 by ALPN over TLS, HTTP/1.1 in clear
    http1_1,                // --http1.1
    http2,                  // --http2: in clear, asks the server to upgrade to h2c
    http2_prior_knowledge,  // --http2-prior-knowledge: HTTP/2 from the first byte, in clear too
};

// Every member has an initializer, so that a designated list may name only
// what it sets.
struct RequestControls {
    // -H lines as given: "Name: value" adds, "Name:" leaves out a header the
    // program would send, "Name;" sends it with an empty value.
    std::vector<std::string> headers{};
    std::vector<std::string> resolve{};     // --resolve HOST:PORT:ADDR[,ADDR...]
    std::vector<std::string> connect_to{};  // --connect-to HOST:PORT:HOST2:PORT2
    bool insecure = false;                  // -k: neither the certificate nor the name is checked
    std::optional<std::string> ca_file{};   // --cacert: trusted roots in place of SSL_CERT_FILE's
    IpFamily ip_family = IpFamily::any;     // -4, -6
    HttpVersionChoice http_version = HttpVersionChoice::automatic;
    std::optional<std::uint32_t> max_redirects{};  // --max-redirs; absent: kMaxRedirectsFollowed
    bool compressed = false;                       // --compressed: ask for a coded body and hand it on decoded
    // A connection of its own, closed after the transfer: a connection pinned
    // to one address (--each-address) is neither taken from the pool nor
    // left in it for a transfer to the same host and port.
    bool own_connection = false;
};

// Why a -H line, --resolve or --connect-to entry cannot be used; nothing when
// it can. libcurl would skip a malformed entry without a word.
std::optional<std::string> header_problem(std::string_view line);
std::optional<std::string> resolve_problem(std::string_view entry);
std::optional<std::string> connect_to_problem(std::string_view entry);

// The name of a -H line: the text before its colon, or before the semicolon
// of "Name;".
std::string_view header_name(std::string_view line);

// Headers of the user's that go to the first origin of a redirect chain only,
// as the credentials of the URL do.
bool stays_with_first_origin(std::string_view header_name);

// The --resolve or --connect-to entry that sends a connection for host:port
// elsewhere, written as on the command line ("--resolve a.example:443:192.0.2.1");
// nothing when none applies. host is as the URL writes it (IPv6 in brackets).
std::optional<std::string> pinning_of(const RequestControls& controls, std::string_view host, std::uint16_t port);

}  // namespace sondo
