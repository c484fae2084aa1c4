/*
 * Builds the record of one hop from two sources: libcurl's figures on the handle, and what the
 * sink collected while the transfer ran. trace_of moves much of the sink's content into the trace,
 * so it belongs after the transfer has ended and works once per transfer. The response headers are
 * copied and stay in the sink.
 */
#include "http_client/transfer_trace.hpp"

#include <utility>

namespace sondo {

std::int64_t microseconds_of(CURL* handle, CURLINFO info) {
    // The info must be one that libcurl writes as a curl_off_t, as the pointer is passed on
    // unconverted.
    curl_off_t value = 0;
    curl_easy_getinfo(handle, info, &value);
    return static_cast<std::int64_t>(value);
}

HopTrace trace_of(CURL* handle, const HopRequest& request, ResponseSink& sink, bool via_proxy) {
    HopTrace trace;
    trace.method = request.method == HttpMethod::post ? "POST" : "GET";
    trace.url = request.url.href_masked_password();
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    trace.status_code = static_cast<std::uint16_t>(status);
    // Status 0 means that no response came, so there is no reason to record.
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
    // The pointer still holds the remote address here; checking the result first keeps that from
    // being recorded as the local one.
    if (curl_easy_getinfo(handle, CURLINFO_LOCAL_IP, &address) == CURLE_OK && address != nullptr) {
        trace.local_address = address;
    }
    long local_port = 0;
    curl_easy_getinfo(handle, CURLINFO_LOCAL_PORT, &local_port);
    trace.local_port = static_cast<std::uint16_t>(local_port);
    long connects = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
    // A hop that sent a request, or got as far as a TCP connection, had one.
    const std::int64_t connect_us = microseconds_of(handle, CURLINFO_CONNECT_TIME_T);
    // With no sign of a connection the field stays unset, which differs from false: a reused
    // connection has a count of 0 but a request, and gives false.
    if (connects > 0 || connect_us > 0 || sink.request || sink.tunnel_request) trace.new_connection = connects > 0;
    trace.via_proxy = via_proxy;
    if (request.body) trace.request_body_bytes = request.body->size();
    long header_bytes = 0;
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &header_bytes);
    trace.response_header_bytes = static_cast<std::uint64_t>(header_bytes);
    trace.response_body_bytes = static_cast<std::uint64_t>(microseconds_of(handle, CURLINFO_SIZE_DOWNLOAD_T));
    // libcurl counts each time from the start of the transfer: a lookup at 5000 and a connect at
    // 20000 mean 15000 microseconds of connecting.
    trace.timings = HopTimings{
        microseconds_of(handle, CURLINFO_NAMELOOKUP_TIME_T), microseconds_of(handle, CURLINFO_CONNECT_TIME_T),
        microseconds_of(handle, CURLINFO_APPCONNECT_TIME_T), microseconds_of(handle, CURLINFO_STARTTRANSFER_TIME_T),
        microseconds_of(handle, CURLINFO_TOTAL_TIME_T)};
    trace.request = std::move(sink.request);
    trace.tunnel_request = std::move(sink.tunnel_request);
    trace.interim = std::move(sink.interim);
    trace.interim_dropped = sink.interim_dropped;
    trace.headers = sink.headers;
    trace.trailers = std::move(sink.trailers);
    if (sink.body_decoded()) trace.decoded_body_bytes = sink.delivered;
    trace.tls = std::move(sink.tls);
    // The handshake's notes serve only when the sink has no session of its own; watch_tls makes
    // them for traced hops only, hence the null test.
    if (!trace.tls && sink.handshake) trace.tls = sink.handshake->session;
    return trace;
}

}  // namespace sondo
