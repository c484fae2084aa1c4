#include "http_client/transfer_options.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "http_client/content_codings.hpp"
#include "http_client/tls_session.hpp"
#include "web/ascii_case.hpp"

namespace sondo {

namespace {

constexpr long kIdleConnectionSeconds = 90;

long curl_http_version(HttpVersionChoice choice) {
    switch (choice) {
        case HttpVersionChoice::http1_1: return CURL_HTTP_VERSION_1_1;
        case HttpVersionChoice::http2: return CURL_HTTP_VERSION_2_0;
        case HttpVersionChoice::http2_prior_knowledge: return CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE;
        case HttpVersionChoice::automatic: break;
    }
    return CURL_HTTP_VERSION_2TLS;
}

long curl_ip_resolve(IpFamily family) {
    switch (family) {
        case IpFamily::v4: return CURL_IPRESOLVE_V4;
        case IpFamily::v6: return CURL_IPRESOLVE_V6;
        case IpFamily::any: break;
    }
    return CURL_IPRESOLVE_WHATEVER;
}

void set_connection_options(CURL* handle, const std::string& target, const TransferRoute& route) {
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    if (route.pool != nullptr) curl_easy_setopt(handle, CURLOPT_SHARE, route.pool);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!route.trusted_roots_file.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, route.trusted_roots_file.c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, route.trusted_roots_file.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
    // An empty proxy switches libcurl's own environment lookup off, and a
    // set no-proxy list keeps it from reading NO_PROXY itself.
    curl_easy_setopt(handle, CURLOPT_PROXY, route.proxy.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, route.no_proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void set_sink(CurlEasy& easy, ResponseSink& sink) {
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, easy.header_list());
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &ResponseSink::open_socket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ResponseSink::on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ResponseSink::on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
}

// The verbose text goes to on_debug only, never to standard error.
void read_verbose_text(CURL* handle, ResponseSink& sink) {
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &ResponseSink::on_debug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
}

// What the user asked for: where to connect, whom to trust, which IP and
// HTTP version. The defaults leave every option as set above.
void set_controls(CurlEasy& easy, const RequestControls& controls, std::string_view scheme) {
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, curl_http_version(controls.http_version));
    if (controls.http_version == HttpVersionChoice::http2_prior_knowledge && scheme == "http") {
        // libcurl 7.88 fails the second request on a reused HTTP/2 connection
        // in clear ("Error in the HTTP2 framing layer"): one connection each.
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, curl_ip_resolve(controls.ip_family));
    if (controls.own_connection) {
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    }
    if (controls.insecure) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (controls.ca_file) {
        // The server's roots only; a proxy keeps SSL_CERT_FILE's.
        curl_easy_setopt(handle, CURLOPT_CAINFO, controls.ca_file->c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    if (easy.resolve_list() != nullptr) curl_easy_setopt(handle, CURLOPT_RESOLVE, easy.resolve_list());
    if (easy.connect_to_list() != nullptr) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, easy.connect_to_list());
}

// A TLS connection is watched for floods and, when traced, for what its
// handshake shows.
void watch_tls(CURL* handle, const HopRequest& request, ResponseSink& sink) {
    if (request.record_trace) {
        sink.tls_source = handle;
        sink.handshake = std::make_shared<HandshakeNotes>();
    }
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &watch_tls_context);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &sink.handshake);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &ResponseSink::before_request);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &sink);
    read_verbose_text(handle, sink);
}

void set_method_and_body(CURL* handle, const HopRequest& request) {
    if (request.method == HttpMethod::post || request.body) {
        const std::string_view body = request.body ? std::string_view(*request.body) : std::string_view("");
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        if (request.method == HttpMethod::get) curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
}

// --compressed: libcurl asks for every coding it can undo and hands the body
// on decoded, so the body limit counts decoded bytes. Without a decoder in
// the build nothing is asked for and the body stays as received.
void ask_for_compression(CURL* handle, ResponseSink& sink) {
    const std::string& codings = accepted_content_codings();
    if (codings.empty()) return;
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, codings.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 1L);
    sink.decoding = true;
}

}  // namespace

bool add_request_headers(CurlEasy& easy, const HopRequest& request) {
    static const RequestControls kNone;
    const RequestControls& controls = request.controls != nullptr ? *request.controls : kNone;
    const auto sent = [&](const std::string& line) {
        return request.to_first_origin || !stays_with_first_origin(header_name(line));
    };
    // A header the user names replaces the program's own, as in curl.
    const auto user_names = [&](std::string_view name) {
        return std::ranges::any_of(controls.headers, [&](const std::string& line) {
            return sent(line) && equal_ignoring_ascii_case(header_name(line), name);
        });
    };
    bool headers_ok = true;
    for (const char* name : {"Expect", "Content-Type"}) {
        if (!user_names(name)) headers_ok = headers_ok && easy.append_header(std::string(name) + ":");
    }
    if (request.authorization && !user_names("Authorization")) {
        headers_ok = headers_ok && easy.append_header(*request.authorization);
    }
    for (const std::string& line : controls.headers) {
        if (sent(line)) headers_ok = headers_ok && easy.append_header(line);
    }
    for (const std::string& entry : controls.resolve) headers_ok = headers_ok && easy.append_resolve(entry);
    for (const std::string& entry : controls.connect_to) headers_ok = headers_ok && easy.append_connect_to(entry);
    return headers_ok;
}

void set_transfer_options(CurlEasy& easy, const HopRequest& request, ResponseSink& sink, const TransferRoute& route) {
    CURL* handle = easy.get();
    const std::string target = request.url.href_without_credentials();
    set_connection_options(handle, target, route);
    set_sink(easy, sink);
    if (request.controls != nullptr) set_controls(easy, *request.controls, request.url.scheme());
    // A traced hop keeps what libcurl sent and every head it received.
    sink.record_trace = request.record_trace;
    if (request.url.scheme() == "https") {
        watch_tls(handle, request, sink);
    } else if (request.record_trace) {
        read_verbose_text(handle, sink);
    }
    if (request.time_limit) {
        // At least 1 (0 means none to libcurl), at most what a long holds.
        const auto limit = std::clamp<std::int64_t>(request.time_limit->count(), 1, std::numeric_limits<long>::max());
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit));
    }
    set_method_and_body(handle, request);
    if (request.controls != nullptr && request.controls->compressed) ask_for_compression(handle, sink);
}

}  // namespace sondo
