#include "http_client/http_client.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#if !defined(_WIN32)
#include <sys/socket.h>
#endif

#include "http_client/curl_handles.hpp"
#include "http_client/curl_multi_driver.hpp"
#include "io/log_channel.hpp"
#include "http_client/redirect_policy.hpp"
#include "http_client/tls_session.hpp"
#include "http_client/transfer_failure.hpp"

namespace sondo {

namespace {

using Clock = std::chrono::steady_clock;

spdlog::logger& http_log() {
    static spdlog::logger& channel = open_log_channel("http");
    return channel;
}

constexpr auto kDefaultTimeLimit = std::chrono::seconds(30);
// Longer limits are cut to this (31 years) so that clock sums cannot overflow.
constexpr std::uint64_t kLongestTimeLimitSeconds = 1'000'000'000;
constexpr long kIdleConnectionSeconds = 90;

// What libcurl hands over while one transfer runs.
struct ResponseSink {
    CURL* easy = nullptr;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int current_status = 0;
    bool head_start = true;      // the next line is a status line
    bool head_complete = false;  // the head of a final (non-1xx) response has ended
    bool out_of_memory = false;  // the body no longer fitted: the transfer was stopped
    std::optional<std::uint64_t> max_body;  // --max-body-size
    bool over_limit = false;                // the body outgrew it: the transfer was stopped
    std::string reason;          // the phrase of the last status line
    // Set when the hop is traced: its TLS session is read at the first header
    // line, while the transfer still holds its connection.
    CURL* tls_source = nullptr;
    std::optional<TlsSession> tls;
    // Set when the hop is traced over TLS: what its handshake showed, for a
    // handshake that fails before any header line.
    std::shared_ptr<HandshakeNotes> handshake;
    // Why the last socket could not be opened, as an errno value: libcurl
    // keeps none and says only "Couldn't connect".
    long socket_error = 0;
    // The TLS connection the request went out on, when it was one.
    std::shared_ptr<ConnectionNotes> connection;

    static curl_socket_t open_socket(void* self, curlsocktype, curl_sockaddr* address);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static int before_request(void* self, char*, char*, int, int);
    static int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self);
    void take_header_line(std::string_view line);
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

curl_socket_t ResponseSink::open_socket(void* self, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t opened = ::socket(address->family, address->socktype, address->protocol);
    long& error = static_cast<ResponseSink*>(self)->socket_error;
#if defined(_WIN32)
    error = opened == CURL_SOCKET_BAD && WSAGetLastError() == WSAEMFILE ? EMFILE : 0;
#else
    error = opened == CURL_SOCKET_BAD ? errno : 0;
#endif
    return opened;
}

std::size_t ResponseSink::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<ResponseSink*>(self);
    if (sink->connection) sink->connection->reads.delivered();
    sink->take_header_line(std::string_view(data, size * count));
    return size * count;
}

std::size_t ResponseSink::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<ResponseSink*>(self);
    if (sink->connection) sink->connection->reads.delivered();
    const auto over = [sink](std::uint64_t bytes) { return sink->max_body && bytes > *sink->max_body; };
    // No exception may cross libcurl: a failed allocation stops the transfer.
    try {
        if (sink->body.empty()) {
            // One block of the announced size rather than doublings that
            // need the old and the new block at once.
            curl_off_t announced = -1;
            curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && over(static_cast<std::uint64_t>(announced))) {
                // Announced too long: no byte of it is kept.
                sink->over_limit = true;
                return 0;
            }
            if (announced > 0 && static_cast<std::uint64_t>(announced) < sink->body.max_size()) {
                try {
                    sink->body.reserve(static_cast<std::size_t>(announced));
                } catch (const std::bad_alloc&) {
                    // An announcement is no promise: grow as the bytes come.
                }
            }
        }
        if (over(sink->body.size() + size * count)) {
            sink->over_limit = true;
            sink->body = std::string();
            return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
        }
        sink->body.append(data, size * count);
    } catch (const std::exception&) {
        sink->out_of_memory = true;
        sink->body = std::string();
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    return size * count;
}

int ResponseSink::before_request(void* self, char*, char*, int, int) {
    auto* sink = static_cast<ResponseSink*>(self);
    sink->connection = connection_notes(sink->easy);
    return CURL_PREREQFUNC_OK;
}

// libcurl 7.88 tells of a GOAWAY from the server only in its verbose text,
// to whichever transfer is reading the connection at the time.
int ResponseSink::on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
    auto* sink = static_cast<ResponseSink*>(self);
    if (type == CURLINFO_TEXT && sink->connection &&
        std::string_view(data, size).find("GOAWAY") != std::string_view::npos) {
        sink->connection->goaway_received = true;
    }
    return 0;
}

void ResponseSink::take_header_line(std::string_view line) {
    if (tls_source != nullptr) {
        tls = read_tls_session(tls_source);
        tls_source = nullptr;
    }
    // Trailers after the body are not headers of the response.
    if (head_complete) return;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (head_start) {
        // A new head begins (after an interim 1xx one): only the last counts.
        // Only the line after a head's end is a status line; a header line
        // that merely starts with "HTTP/" is a header like any other.
        head_start = false;
        headers.clear();
        current_status = 0;
        reason.clear();
        std::size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            std::size_t i = space + 1;
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
                current_status = current_status * 10 + (line[i] - '0');
            }
            if (i < line.size()) reason = trim_blanks(line.substr(i));
        }
        return;
    }
    if (line.empty()) {
        if (current_status >= 200 || current_status == 0) head_complete = true;
        head_start = true;
        return;
    }
    if (is_blank(line.front())) {
        // An obsolete folded continuation of the previous value.
        if (!headers.empty()) {
            headers.back().second += ' ';
            headers.back().second += trim_blanks(line);
        }
        return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name(trim_blanks(line.substr(0, colon)));
    std::ranges::transform(name, name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    headers.emplace_back(std::move(name), std::string(trim_blanks(line.substr(colon + 1))));
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// "Authorization: Basic ..." for the user name and password of the URL.
std::optional<std::string> basic_authorization(const Url& url) {
    if (url.username().empty() && url.password().empty()) return std::nullopt;
    return "Authorization: Basic " + base64(percent_decode(url.username()) + ":" + percent_decode(url.password()));
}

Url without_credentials(const Url& url) {
    if (url.username().empty() && url.password().empty()) return url;
    auto stripped = Url::parse(url.href_without_credentials());
    return stripped ? *std::move(stripped) : url;
}

// libcurl's error texts may quote the proxy as written: its password goes.
std::string without_password(std::string_view text, const ProxyEntry& proxy) {
    std::string clean(text);
    for (const std::string& secret : {proxy.password, percent_decode(proxy.password)}) {
        if (secret.empty()) continue;
        for (auto found = clean.find(secret); found != std::string::npos; found = clean.find(secret, found + 3)) {
            clean.replace(found, secret.size(), "***");
        }
    }
    return clean;
}

HttpError timed_out(const Url& url) {
    return HttpError{HttpErrorKind::request, url.href_masked_password(), std::string(kTimedOutCause), {},
                     FailureKind::time_limit};
}

// One request/response exchange, no redirects.
struct Hop {
    std::uint16_t status_code = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long http_version = 0;
    std::optional<HopTrace> trace;
};

struct HopRequest {
    const Url& url;  // may hold credentials: never sent in the request line
    HttpMethod method;
    const std::optional<std::string>& body;
    const std::optional<std::string>& authorization;
    std::optional<std::chrono::milliseconds> time_limit;
    bool record_trace = false;
    std::optional<std::uint64_t> max_body_bytes{};
};

std::int64_t microseconds_of(CURL* handle, CURLINFO info) {
    curl_off_t value = 0;
    curl_easy_getinfo(handle, info, &value);
    return static_cast<std::int64_t>(value);
}

// What libcurl measured and saw of one finished (or failed) transfer.
HopTrace trace_of(CURL* handle, const HopRequest& request, ResponseSink& sink, bool via_proxy) {
    HopTrace trace;
    trace.method = request.method == HttpMethod::post ? "POST" : "GET";
    trace.url = request.url.href_masked_password();
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    trace.status_code = static_cast<std::uint16_t>(status);
    if (status != 0) trace.reason = sink.reason;
    long version = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version);
    trace.http_version = http_version_text(version);
    const char* address = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address != nullptr) {
        trace.remote_address = address;
    }
    long port = 0;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &port);
    trace.remote_port = static_cast<std::uint16_t>(port);
    long connects = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
    trace.new_connection = connects > 0;
    trace.via_proxy = via_proxy;
    if (request.body) trace.request_body_bytes = request.body->size();
    long header_bytes = 0;
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &header_bytes);
    trace.response_header_bytes = static_cast<std::uint64_t>(header_bytes);
    trace.response_body_bytes = static_cast<std::uint64_t>(microseconds_of(handle, CURLINFO_SIZE_DOWNLOAD_T));
    trace.timings = HopTimings{
        microseconds_of(handle, CURLINFO_NAMELOOKUP_TIME_T), microseconds_of(handle, CURLINFO_CONNECT_TIME_T),
        microseconds_of(handle, CURLINFO_APPCONNECT_TIME_T), microseconds_of(handle, CURLINFO_STARTTRANSFER_TIME_T),
        microseconds_of(handle, CURLINFO_TOTAL_TIME_T)};
    trace.headers = sink.headers;
    trace.tls = std::move(sink.tls);
    if (!trace.tls && sink.handshake) trace.tls = sink.handshake->session;
    return trace;
}

// What nghttp2 said when libcurl 7.88 gave up on the bytes of an HTTP/2
// connection: "h2_process_pending_input: nghttp2_session_mem_recv()
// returned -902:The user callback function failed" gives -902 and the text.
std::optional<std::pair<int, std::string_view>> nghttp2_failure(std::string_view detail) {
    constexpr std::string_view kMarker = "nghttp2_session_mem_recv() returned ";
    const auto at = detail.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = detail.substr(at + kMarker.size());
    int number = 0;
    const auto [end, problem] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (problem != std::errc() || end == rest.data() + rest.size() || *end != ':') return std::nullopt;
    return std::pair{number, rest.substr(static_cast<std::size_t>(end - rest.data()) + 1)};
}

// The failures of an HTTP/2 connection that libcurl 7.88 words as something
// else; nothing when it words them well enough.
std::optional<std::string> http2_failure_cause(CURLcode code, const ResponseSink& sink, std::string_view detail) {
    if (!sink.connection || !sink.connection->h2) return std::nullopt;
    if (const auto failure = nghttp2_failure(detail)) {
        // NGHTTP2_ERR_CALLBACK_FAILURE: libcurl refused a header over its cap.
        constexpr int kCallbackFailure = -902;
        if (failure->first == kCallbackFailure) {
            return std::string(sink.head_complete ? kTrailersTooLargeCause : kHeadersTooLargeCause);
        }
        return "HTTP/2 protocol error: " + std::string(failure->second);
    }
    // nghttp2 ended the session for a protocol error before the response:
    // libcurl takes the ended session for a closed connection with nothing
    // received, and says nothing of nghttp2's reason.
    if (code == CURLE_GOT_NOTHING) return std::string(kHttp2BrokenBeforeResponseCause);
    return std::nullopt;
}

HttpError classify_failure(CURLcode code, const ResponseSink& sink, long os_error, std::string_view detail,
                           const Url& url) {
    const bool head_complete = sink.head_complete;
    HttpError error;
    error.url = url.href_masked_password();
    if (os_error == EMFILE || os_error == ENFILE) {
        // libcurl says "Couldn't connect" when it could not even open a socket.
        error.kind = HttpErrorKind::request;
        error.cause = std::string(kTooManyOpenFilesCause);
        return error;
    }
    if (sink.connection && sink.connection->cut) {
        error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request;
        error.cause = std::string(kFloodCause);
        return error;
    }
    if (auto cause = http2_failure_cause(code, sink, detail)) {
        error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request;
        error.cause = *std::move(cause);
        return error;
    }
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request;
            error.cause = std::string(kTimedOutCause);
            return error;
        case CURLE_URL_MALFORMAT:
            error.kind = HttpErrorKind::builder;
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            // Only http and https are ever asked for: this is the reply (no
            // status line, HTTP/0.9, garbage, a broken head), not the request.
            error.kind = HttpErrorKind::request;
            error.cause = std::string(code == CURLE_UNSUPPORTED_PROTOCOL ? kNotHttpCause : kMalformedReplyCause);
            if (!detail.empty()) error.cause = *error.cause + " (" + std::string(detail) + ")";
            return error;
        case CURLE_WRITE_ERROR:
            if (sink.over_limit) {
                error.kind = HttpErrorKind::body;
                error.cause = body_over_limit_cause(*sink.max_body);
                return error;
            }
            if (!sink.out_of_memory) break;
            error.kind = HttpErrorKind::body;
            error.cause = std::string(kBodyTooLargeCause);
            return error;
        case CURLE_OUT_OF_MEMORY:
            // libcurl reports a head line over its 100 KB limit as out of memory.
            if (head_complete) break;
            error.kind = HttpErrorKind::request;
            error.cause = std::string(kHeadTooLargeCause);
            return error;
        case CURLE_BAD_CONTENT_ENCODING:
            error.kind = HttpErrorKind::decode;
            break;
        default:
            error.kind = head_complete ? HttpErrorKind::body : HttpErrorKind::request;
            break;
    }
    error.cause = detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail);
    return error;
}

// libcurl 7.88 ends a transfer with success when nghttp2 ends the HTTP/2
// session for a protocol error after the head, though the stream never saw
// its END_STREAM. What shows it: without a length to check the body against,
// libcurl closed the connection as the transfer ended, and not because the
// server said GOAWAY (a stream that ends well keeps its connection).
bool http2_stream_cut_short(const ResponseSink& sink) {
    const auto& connection = sink.connection;
    if (!connection || !connection->h2 || !connection->closed || connection->goaway_received) return false;
    return std::ranges::none_of(sink.headers, [](const auto& header) { return header.first == "content-length"; });
}

const char* method_name(HttpMethod method) { return method == HttpMethod::post ? "POST" : "GET"; }

// Which connection a finished (or failed) transfer had, on which loop and
// from which pool: what no report shows.
void log_transfer(CURL* handle, unsigned loop, bool pooled, const HopRequest& request,
                  CURLcode code, const HttpError* error) {
    long opened = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &opened);
    const char* peer = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &peer);
    long peer_port = 0;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &peer_port);
    long local_port = 0;
    curl_easy_getinfo(handle, CURLINFO_LOCAL_PORT, &local_port);
    const double took = static_cast<double>(microseconds_of(handle, CURLINFO_TOTAL_TIME_T)) / 1000.0;
    std::string connection = "no connection";
    if (peer != nullptr && *peer != '\0') {
        const std::string_view address(peer);
        const bool v6 = address.find(':') != std::string_view::npos;
        // The peer is the proxy when one was used.
        connection = fmt::format("connection {} to {}{}{}:{} from local port {}", opened > 0 ? "opened" : "reused",
                                 v6 ? "[" : "", address, v6 ? "]" : "", peer_port, local_port);
    }
    const char* pool = pooled ? "in the client's pool" : "outside the client's pool (another loop holds it)";
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        long version = 0;
        curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version);
        http_log().debug("loop {}: {} {}: {}, {}; HTTP/{} {} in {:.1f} ms", loop, method_name(request.method),
                         request.url.href_masked_password(), connection, pool, http_version_text(version), status,
                         took);
    } else {
        http_log().debug("loop {}: {} {}: {}, {}; failed in {:.1f} ms: {}", loop, method_name(request.method),
                         request.url.href_masked_password(), connection, pool, took,
                         error != nullptr ? error->message() : std::string(curl_easy_strerror(code)));
    }
}

}  // namespace

// The pool for one transfer, when no other thread holds it.
struct PoolUse {
    PoolUse(CurlShare& pool, const void* user) : pool(pool), granted(pool.enter(user)) {}
    ~PoolUse() {
        if (granted) pool.leave();
    }
    PoolUse(const PoolUse&) = delete;
    PoolUse& operator=(const PoolUse&) = delete;
    CurlShare& pool;
    const bool granted;
};

// Every libcurl setting of one exchange. Redirects are the caller's: each
// Location goes through the program's own URL parser.
struct Exchange {
    static asio::awaitable<std::expected<Hop, HttpError>> run(const HopRequest& request, CurlShare& pool,
                                                              const ProxySettings& proxies,
                                                              const std::string& trusted_roots_file) {
        CurlMultiDriver* driver = co_await CurlMultiDriver::of_current_executor();
        if (driver == nullptr) {
            co_return std::unexpected(HttpError{HttpErrorKind::builder, request.url.href_masked_password(),
                                                std::string("not running on an asio::io_context")});
        }
        // Declared before the handle, so the handle that points at the pool is
        // cleaned up before the pool is handed on to another thread.
        PoolUse pool_use(pool, driver);
        auto easy = CurlEasy::create();
        if (!easy) {
            co_return std::unexpected(HttpError{HttpErrorKind::builder, request.url.href_masked_password(), easy.error()});
        }
        CURL* handle = easy->get();
        const ProxyEntry& proxy = proxies.proxy_for(request.url.scheme());
        if (!proxy.problem.empty()) {
            // Never a direct connection instead of the one the user asked for.
            co_return std::unexpected(HttpError{HttpErrorKind::builder, request.url.href_masked_password(),
                                                "unusable proxy in " + proxy.variable + ": " + proxy.problem, {},
                                                FailureKind::proxy});
        }
        ResponseSink sink;
        sink.easy = handle;
        sink.max_body = request.max_body_bytes;
        const std::string target = request.url.href_without_credentials();

        bool headers_ok = easy->append_header("Expect:") && easy->append_header("Content-Type:");
        if (request.authorization) headers_ok = headers_ok && easy->append_header(*request.authorization);
        if (!headers_ok) {
            co_return std::unexpected(HttpError{HttpErrorKind::builder, request.url.href_masked_password(),
                                                std::string("out of memory")});
        }

        curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
        if (pool_use.granted) curl_easy_setopt(handle, CURLOPT_SHARE, pool.get());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!trusted_roots_file.empty()) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, trusted_roots_file.c_str());
            curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(handle, CURLOPT_PROXY_CAINFO, trusted_roots_file.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXY_CAPATH, nullptr);
        }
        curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
        // An empty proxy switches libcurl's own environment lookup off, and a
        // set no-proxy list keeps it from reading NO_PROXY itself.
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.url.c_str());
        curl_easy_setopt(handle, CURLOPT_NOPROXY, proxies.no_proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, easy->header_list());
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &ResponseSink::open_socket);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &sink);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ResponseSink::on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ResponseSink::on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
        if (request.url.scheme() == "https") {
            if (request.record_trace) {
                sink.tls_source = handle;
                sink.handshake = std::make_shared<HandshakeNotes>();
            }
            curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &watch_tls_context);
            curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &sink.handshake);
            curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &ResponseSink::before_request);
            curl_easy_setopt(handle, CURLOPT_PREREQDATA, &sink);
            // The verbose text goes to on_debug only, never to standard error.
            curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &ResponseSink::on_debug);
            curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &sink);
            curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        }
        if (request.time_limit) {
            // At least 1 (0 means none to libcurl), at most what a long holds.
            const auto limit = std::clamp<std::int64_t>(request.time_limit->count(), 1, std::numeric_limits<long>::max());
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit));
        }

        if (request.method == HttpMethod::post || request.body) {
            const std::string_view body = request.body ? std::string_view(*request.body) : std::string_view("");
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
            if (request.method == HttpMethod::get) curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }

        const CURLcode code = co_await driver->perform(handle);
        const bool via_proxy = !proxy.url.empty();
        if (code != CURLE_OK) {
            long os_error = 0;
            curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
            if (sink.socket_error != 0) os_error = sink.socket_error;
            const std::string detail = without_password(easy->error_text(), proxy);
            HttpError error = classify_failure(code, sink, os_error, detail, request.url);
            error.failure = failure_kind(handle, TransferFailure{code, os_error, sink.head_complete,
                                                                 sink.over_limit || sink.out_of_memory,
                                                                 sink.connection && sink.connection->cut,
                                                                 http2_failure_cause(code, sink, detail).has_value()});
            if (http_log().should_log(spdlog::level::debug)) {
                log_transfer(handle, driver->loop_number(), pool_use.granted, request, code, &error);
            }
            if (code == CURLE_OPERATION_TIMEDOUT && request.time_limit) {
                http_log().warn("time limit hit: {} {} had {} ms left", method_name(request.method),
                                request.url.href_masked_password(), request.time_limit->count());
            }
            if (request.record_trace) {
                HopTrace& failed = error.hops.emplace_back(trace_of(handle, request, sink, via_proxy));
                failed.error = error.message();
                // libcurl checks the name itself once OpenSSL has accepted the chain.
                if (code == CURLE_PEER_FAILED_VERIFICATION && failed.tls && failed.tls->verify_error.empty()) {
                    failed.tls->verify_error = error.cause.value_or(std::string());
                }
            }
            co_return std::unexpected(std::move(error));
        }

        if (http2_stream_cut_short(sink)) {
            HttpError error{HttpErrorKind::body, request.url.href_masked_password(),
                            std::string(kHttp2StreamUnfinishedCause), {}, FailureKind::protocol};
            if (request.record_trace) {
                HopTrace& failed = error.hops.emplace_back(trace_of(handle, request, sink, via_proxy));
                failed.error = error.message();
            }
            co_return std::unexpected(std::move(error));
        }

        if (http_log().should_log(spdlog::level::debug)) {
            log_transfer(handle, driver->loop_number(), pool_use.granted, request, code, nullptr);
        }
        Hop hop;
        if (request.record_trace) hop.trace = trace_of(handle, request, sink, via_proxy);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        hop.status_code = static_cast<std::uint16_t>(status);
        curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &hop.http_version);
        hop.headers = std::move(sink.headers);
        hop.body = std::move(sink.body);
        co_return hop;
    }
};

std::expected<std::unique_ptr<HttpClient>, std::string> HttpClient::create(ClientSettings settings,
                                                                      ConnectionSettings connection) {
    auto pool = CurlShare::create();
    if (!pool) return std::unexpected(pool.error());
    return std::unique_ptr<HttpClient>(new HttpClient(settings, std::move(connection), *std::move(pool)));
}

HttpClient::HttpClient(ClientSettings settings, ConnectionSettings connection, std::unique_ptr<CurlShare> pool)
    : settings_(settings), connection_(std::move(connection)), pool_(std::move(pool)) {}

HttpClient::~HttpClient() = default;

asio::awaitable<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) {
    return send(std::move(request), settings_);
}

asio::awaitable<std::expected<HttpResponse, HttpError>> HttpClient::send(HttpRequest request,
                                                                         ClientSettings settings) {
    std::optional<Clock::time_point> deadline;
    if (settings.time_limit) {
        // libcurl reads a zero limit as none: an exhausted limit fails here.
        if (settings.time_limit->count() <= 0) co_return std::unexpected(timed_out(request.url));
        deadline = Clock::now() + *settings.time_limit;
    }

    // Every hop's trace, when asked for; it goes with the answer or the error.
    std::vector<HopTrace> hops;
    const auto with_hops = [&hops](HttpError error) {
        hops.insert(hops.end(), std::make_move_iterator(error.hops.begin()), std::make_move_iterator(error.hops.end()));
        error.hops = std::move(hops);
        return error;
    };
    const UrlOrigin first_origin = request.url.origin();
    const std::optional<std::string> authorization = basic_authorization(request.url);
    bool credentials_allowed = true;
    Url current = request.url;
    HttpMethod method = request.method;
    std::optional<std::string> body = std::move(request.body);
    int redirects_seen = 0;

    for (;;) {
        // Credentials go to the first origin only, and never again once the
        // chain has left it.
        credentials_allowed = credentials_allowed && current.origin() == first_origin;
        std::optional<std::chrono::milliseconds> remaining;
        if (deadline) {
            remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (remaining->count() <= 0) {
                http_log().warn("time limit of {} ms hit before {} {}", settings.time_limit->count(), method_name(method),
                                current.href_masked_password());
                co_return std::unexpected(with_hops(timed_out(current)));
            }
        }
        const std::optional<std::string> no_authorization;
        HopRequest hop_request{current,   method, body, credentials_allowed ? authorization : no_authorization,
                               remaining, request.record_trace, settings.max_body_bytes};
        auto hop = co_await Exchange::run(hop_request, *pool_, connection_.proxies, connection_.trusted_roots_file);
        if (!hop) co_return std::unexpected(with_hops(std::move(hop.error())));
        if (hop->trace) hops.push_back(*std::move(hop->trace));

        std::optional<Url> next;
        if (settings.follow_redirects && is_redirect_status(hop->status_code)) {
            bool located = false;
            for (const auto& [name, value] : hop->headers) {
                if (name != "location") continue;
                located = true;
                // A Location that does not resolve to http(s) ends the chain:
                // the redirect itself is the answer.
                if (auto resolved = Url::parse(value, current)) next = without_credentials(*resolved);
                break;
            }
            if (!next) {
                // The Location itself is not quoted: it comes from the network
                // and may carry a password.
                http_log().warn("{} from {} not followed: {}", hop->status_code, current.href_masked_password(),
                                located ? "its Location is no http(s) URL" : "it has no Location");
            }
        } else if (is_redirect_status(hop->status_code)) {
            http_log().debug("{} from {} not followed: redirects are off", hop->status_code,
                             current.href_masked_password());
        }
        if (!next) {
            co_return HttpResponse{hop->status_code, current.href_without_credentials(), std::move(hop->headers),
                                   std::move(hop->body), hop->http_version, std::move(hops)};
        }
        if (++redirects_seen > kMaxRedirectsFollowed) {
            http_log().warn("{} from {} refused: {} redirects followed already, the most there may be",
                            hop->status_code, current.href_masked_password(), kMaxRedirectsFollowed);
            co_return std::unexpected(with_hops(HttpError{HttpErrorKind::redirect, current.href_masked_password(),
                                                          std::string(kTooManyRedirectsCause), {},
                                                          FailureKind::redirect}));
        }
        const HttpMethod method_before = method;
        rewrite_for_redirect(hop->status_code, method, body);
        if (http_log().should_log(spdlog::level::debug)) {
            const bool credentials_dropped =
                authorization && credentials_allowed && next->origin() != first_origin;
            http_log().debug("redirect {}: {} from {} to {}{}{}", redirects_seen, hop->status_code,
                             current.href_masked_password(), next->href_masked_password(),
                             method != method_before ? ", now as GET" : "",
                             credentials_dropped ? ", without the credentials (another origin)" : "");
        }
        current = *std::move(next);
    }
}

namespace {

std::chrono::milliseconds limit_of(const RequestOptions& options) {
    if (!options.timeout) return kDefaultTimeLimit;
    return std::chrono::seconds(std::min(*options.timeout, kLongestTimeLimitSeconds));
}

}  // namespace

std::expected<std::shared_ptr<HttpClient>, std::string> build_shared_client(ConnectionSettings connection) {
    auto client = HttpClient::create(ClientSettings{kDefaultTimeLimit, true}, std::move(connection));
    if (!client) return std::unexpected(client.error());
    return std::shared_ptr<HttpClient>(*std::move(client));
}

std::expected<std::unique_ptr<HttpClient>, std::string> build_request_client(const RequestOptions& options,
                                                                             ConnectionSettings connection) {
    auto client = HttpClient::create(request_settings(options), std::move(connection));
    if (!client) return std::unexpected("Failed to create temporary HTTP client: " + client.error());
    return *std::move(client);
}

ClientSettings request_settings(const RequestOptions& options) {
    return ClientSettings{limit_of(options), options.follow_redirects, options.max_body_bytes};
}

asio::awaitable<std::expected<HttpResponse, HttpError>> fetch_with_fresh_client(
    HttpRequest request, std::chrono::milliseconds time_limit, ConnectionSettings connection) {
    auto client = HttpClient::create(ClientSettings{time_limit, true}, std::move(connection));
    if (!client) {
        co_return std::unexpected(HttpError{HttpErrorKind::builder, request.url.href_masked_password(),
                                            "Failed to create HTTP client: " + client.error()});
    }
    co_return co_await (*client)->send(std::move(request));
}

}  // namespace sondo
