#include "http_client/response_sink.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#if !defined(_WIN32)
#include <sys/socket.h>
#endif

#include "http_client/content_codings.hpp"
#include "http_client/credentials.hpp"
#include "web/ascii_case.hpp"

namespace sondo {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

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
    const std::size_t bytes = size * count;
    sink->delivered += bytes;
    const auto over = [sink](std::uint64_t length) { return sink->max_body && length > *sink->max_body; };
    // No exception may cross libcurl: a failed allocation stops the transfer.
    try {
        if (sink->body.empty()) {
            // One block of the announced size rather than doublings that
            // need the old and the new block at once. A coded body's length
            // is not the decoded one: no reason to refuse it, only a start.
            curl_off_t announced = -1;
            curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && !sink->body_decoded() && over(static_cast<std::uint64_t>(announced))) {
                // Announced too long: no byte of it is kept.
                sink->over_limit = true;
                return 0;
            }
            if (announced > 0 && !over(static_cast<std::uint64_t>(announced)) &&
                static_cast<std::uint64_t>(announced) < sink->body.max_size()) {
                try {
                    sink->body.reserve(static_cast<std::size_t>(announced));
                } catch (const std::bad_alloc&) {
                    // An announcement is no promise: grow as the bytes come.
                }
            }
        }
        if (over(sink->body.size() + bytes)) {
            sink->over_limit = true;
            sink->body = std::string();
            return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
        }
        sink->make_room(bytes);
        sink->body.append(data, bytes);
    } catch (const std::exception&) {
        sink->out_of_memory = true;
        sink->body = std::string();
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    return bytes;
}

bool ResponseSink::body_decoded() const { return decoding && !content_coding_of(headers).empty(); }

// Under a limit the body never needs a block of more than the limit, and it
// moves to that block while it is at most half of it: the old block and the
// new one together stay within the limit plus half of it, not the three
// times a doubling to just past it would cost (a decoded bomb reaches any
// limit).
void ResponseSink::make_room(std::size_t bytes) {
    const std::size_t needed = body.size() + bytes;
    if (!max_body || needed <= body.capacity()) return;
    const std::uint64_t limit = *max_body;
    std::uint64_t grown = std::max<std::uint64_t>(needed, std::uint64_t{body.capacity()} * 2);
    if (grown > limit / 2) grown = limit;
    if (grown >= body.max_size()) return;  // append says what it cannot hold
    body.reserve(static_cast<std::size_t>(grown));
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
    if (type == CURLINFO_HEADER_OUT && sink->record_trace) {
        // No exception may cross libcurl: the trace goes without the head.
        try {
            sink->take_request_text(std::string_view(data, size));
        } catch (const std::exception&) {
            sink->sending = nullptr;
        }
    }
    if (type == CURLINFO_TEXT && sink->connection &&
        std::string_view(data, size).find("GOAWAY") != std::string_view::npos) {
        sink->connection->goaway_received = true;
    }
    return 0;
}

// libcurl hands each request head it sends to the debug function whole, as
// HTTP/1 text ("GET /path HTTP/2" and header lines also over HTTP/2); a
// head may come in pieces all the same.
void ResponseSink::take_request_text(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!request_head_open) {
            if (line.empty()) continue;
            // "METHOD target HTTP/x": a CONNECT opens a tunnel through a proxy.
            const std::size_t first = line.find(' ');
            const std::size_t last = line.rfind(' ');
            const bool tunnel = line.substr(0, first) == "CONNECT";
            std::optional<RequestHead>& head = tunnel ? tunnel_request : request;
            head.emplace();
            if (first != std::string_view::npos) {
                head->target = line.substr(first + 1, last > first ? last - first - 1 : std::string_view::npos);
            }
            sending = &*head;
            request_head_open = true;
            continue;
        }
        if (line.empty()) {
            request_head_open = false;
            sending = nullptr;
            continue;
        }
        if (sending == nullptr) continue;
        const std::size_t colon = line.find(':');
        const std::string_view name = trim_blanks(line.substr(0, colon));
        const std::string_view value =
            colon == std::string_view::npos ? std::string_view() : trim_blanks(line.substr(colon + 1));
        sending->headers.emplace_back(std::string(name), masked_header_value(name, value));
    }
}

void ResponseSink::take_header_line(std::string_view line) {
    if (tls_source != nullptr) {
        tls = read_tls_session(tls_source);
        tls_source = nullptr;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (head_complete) {
        // Trailers after the body are not headers of the response; the trace keeps them.
        const std::size_t colon = line.find(':');
        if (record_trace && colon != std::string_view::npos) {
            // No exception may cross libcurl: a trailer that does not fit is left out.
            try {
                trailers.emplace_back(ascii_lower(trim_blanks(line.substr(0, colon))),
                                      std::string(trim_blanks(line.substr(colon + 1))));
            } catch (const std::exception&) {
            }
        }
        return;
    }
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
        if (current_status >= 200 || current_status == 0) {
            head_complete = true;
        } else if (record_trace) {
            keep_interim();
        }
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
    headers.emplace_back(ascii_lower(trim_blanks(line.substr(0, colon))),
                         std::string(trim_blanks(line.substr(colon + 1))));
}

// A 1xx head has ended: the trace keeps it, the headers of the final head
// start afresh.
void ResponseSink::keep_interim() {
    if (interim.size() >= kMaxInterimKept) {
        ++interim_dropped;
        return;
    }
    // No exception may cross libcurl: an interim head that does not fit is counted.
    try {
        interim.push_back(InterimResponse{static_cast<std::uint16_t>(current_status), reason, headers});
    } catch (const std::exception&) {
        ++interim_dropped;
    }
}

}  // namespace sondo
