/*
 * Puts one debug record on the "http" channel for a transfer that has ended. log_transfer reads
 * the connection's facts back from the handle, so the handle must still exist, and words them the
 * same way for success and failure. Only the end of the record depends on the result code. The URL
 * goes in with its password masked.
 */
#include "http_client/transfer_log.hpp"

#include <string>
#include <string_view>

#include "http_client/transfer_trace.hpp"
#include "io/log_channel.hpp"

namespace sondo {

spdlog::logger& http_log() {
    // The channel takes over the default logger's sinks when it is opened, so the first call has
    // to come after the program's entry has set that logger up.
    static spdlog::logger& channel = open_log_channel("http");
    return channel;
}

const char* method_name(HttpMethod method) { return method == HttpMethod::post ? "POST" : "GET"; }

void log_transfer(CURL* handle, unsigned loop, bool pooled, const HopRequest& request, CURLcode code,
                  const HttpError* error) {
    // A count of 0 is read as a reused connection, but only once a peer address is known.
    long opened = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &opened);
    const char* peer = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_IP, &peer);
    long peer_port = 0;
    curl_easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &peer_port);
    long local_port = 0;
    curl_easy_getinfo(handle, CURLINFO_LOCAL_PORT, &local_port);
    // Microseconds to milliseconds: 12345 becomes 12.345 and is printed as 12.3.
    const double took = static_cast<double>(microseconds_of(handle, CURLINFO_TOTAL_TIME_T)) / 1000.0;
    std::string connection = "no connection";
    if (peer != nullptr && *peer != '\0') {
        const std::string_view address(peer);
        // Only an IPv6 address has colons; the brackets part them from the port, as in
        // [2001:db8::1]:443.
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

}  // namespace sondo
