#pragma once

// The classification of a failed libcurl transfer: for the client's own use.

#include <curl/curl.h>

#include "http_client/http_failure.hpp"

namespace sondo {

// What else classifying a failed transfer needs besides libcurl's own record.
struct TransferFailure {
    CURLcode code = CURLE_OK;
    long os_error = 0;            // the socket's errno, when libcurl kept one
    bool head_complete = false;   // the final response's head had ended
    bool refused_by_sink = false;  // the body went over --max-body-size or over memory
    bool connection_cut = false;  // cut for a flood of frames
    bool http2_broken = false;    // nghttp2 ended the session for the server's error
};

// The kind of a failed transfer of `handle`.
FailureKind failure_kind(CURL* handle, const TransferFailure& failure);

}  // namespace sondo
