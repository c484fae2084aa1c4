#pragma once

#include <cstdint>

#include <curl/curl.h>

#include "http_client/hop.hpp"
#include "http_client/hop_trace.hpp"
#include "http_client/response_sink.hpp"

namespace sondo {

// A libcurl time (CURLINFO_*_TIME_T) or size (CURLINFO_SIZE_*_T) of the
// transfer; 0 when libcurl has none.
std::int64_t microseconds_of(CURL* handle, CURLINFO info);

// What libcurl measured and saw of one finished (or failed) transfer. Takes
// the TLS session out of the sink.
HopTrace trace_of(CURL* handle, const HopRequest& request, ResponseSink& sink, bool via_proxy);

}  // namespace sondo
