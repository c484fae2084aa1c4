#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scheduler.hpp"
#include "ui/status_badge.hpp"

namespace sondo {

// The list's table columns, in the order shown.
enum class ListColumn : std::uint8_t { position, badge, url, final_url, http_version, time, size, failure };
inline constexpr std::array<const char*, 8> kListColumnNames{"#",    "Status", "URL",  "Final URL",
                                                             "HTTP", "Time",   "Size", "Failure"};

// What one outcome shows in the table, made once when it arrives.
struct ListRow {
    std::size_t position = 0;  // in the pasted list, from 1
    StatusClass status = StatusClass::failure;
    std::uint16_t status_code = 0;
    std::string badge;
    std::string url;
    std::string final_url;  // empty for a failure
    std::string http_version;
    std::int64_t time_us = 0;
    std::int64_t size = -1;  // body bytes; -1 for a failure
    std::string failure;     // the failure's kind in a word; empty for a response
    std::string time_text;
    std::string size_text;
};

ListRow list_row(const InspectionOutcome& outcome);

// The rows of `rows` whose URL, final URL, badge or failure holds `filter`
// (letters without case), in the order of `order`.
std::vector<std::size_t> filtered_rows(const std::vector<ListRow>& rows, const std::vector<std::size_t>& order,
                                       std::string_view filter);

// Orders `order` (indices into `rows`) by the column, rows equal on it kept
// in list order; descending reverses the column's order only.
void sort_rows(std::vector<std::size_t>& order, const std::vector<ListRow>& rows, ListColumn column, bool descending);

// How many outcomes fell in each status class.
struct StatusCounts {
    std::size_t success = 0, redirect = 0, client_error = 0, server_error = 0, other = 0, failure = 0;
    void add(StatusClass status);
};

// Counts of the times of the rows that got a response, in `bins` equal
// ranges from 0 to the slowest; `slowest_us` is set to that time.
std::vector<float> latency_histogram(const std::vector<ListRow>& rows, std::size_t bins, std::int64_t& slowest_us);

// The pasted text as targets: one a line, blanks at either end dropped,
// empty lines and "#" comments skipped.
std::vector<std::string> list_targets(std::string_view text);

}  // namespace sondo
