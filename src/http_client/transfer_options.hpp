#pragma once

// Every libcurl setting of one transfer. Redirects are the caller's: each
// Location goes through the program's own URL parser.

#include <string>

#include <curl/curl.h>

#include "http_client/curl_handles.hpp"
#include "http_client/hop.hpp"
#include "http_client/proxy_settings.hpp"
#include "http_client/response_sink.hpp"

namespace sondo {

// Where a transfer goes and what it trusts on the way.
struct TransferRoute {
    CURLSH* pool;  // the client's pool; null when another loop holds it
    const ProxyEntry& proxy;
    const std::string& no_proxy;
    const std::string& trusted_roots_file;  // empty for the system store
};

// The header lines of the request besides libcurl's own (the user's replace
// the program's of the same name), and the user's --resolve and --connect-to
// entries; false when a list could not grow.
bool add_request_headers(CurlEasy& easy, const HopRequest& request);

// Sets up the handle for the request; the sink takes what comes back and
// must stay where it is until the transfer has ended.
void set_transfer_options(CurlEasy& easy, const HopRequest& request, ResponseSink& sink, const TransferRoute& route);

}  // namespace sondo
