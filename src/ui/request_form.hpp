#pragma once

#include <vector>

#include "http_client/request_options.hpp"
#include "ui/app_state.hpp"

namespace sondo {

// The form row: URL field, "SSL", "Post", "Redirect", "All", "Trace" and the
// request button, 10 points apart and centred vertically in the row.
void draw_request_form(AppState& state);

// One record per target of the URL field as it stands ("www." variant when
// "All" is on), with the switches as they are now.
std::vector<RequestOptions> build_requests(const AppState& state);

// Starts a batch unless one is running: "Requesting..." in the result area,
// then the worker.
void start_request(AppState& state);

}  // namespace sondo
