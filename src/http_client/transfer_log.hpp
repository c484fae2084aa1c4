#pragma once

// The client's records on the "http" log channel.

#include <curl/curl.h>
#include <spdlog/logger.h>

#include "http_client/hop.hpp"
#include "http_client/http_messages.hpp"

namespace sondo {

spdlog::logger& http_log();

const char* method_name(HttpMethod method);

// Which connection a finished (or failed) transfer had, on which loop and
// from which pool: what no report shows. `error` is the failure, or null
// when the transfer succeeded.
void log_transfer(CURL* handle, unsigned loop, bool pooled, const HopRequest& request, CURLcode code,
                  const HttpError* error);

}  // namespace sondo
