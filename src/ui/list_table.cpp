/*
 * Turns outcomes into table rows and works out what the list page shows from them: order, filter,
 * counts, latency histogram; it also reads the targets from the pasted text. Sorting and filtering
 * leave the rows where they are and work on vectors of indices into them. An outcome's failure is
 * marked in its row by status code 0 and size -1, and the sort and the histogram rely on those
 * marks.
 */
#include "ui/list_table.hpp"

#include <algorithm>

#include "ui/result_summary.hpp"
#include "ui/result_view.hpp"
#include "web/ascii_case.hpp"

namespace sondo {

ListRow list_row(const InspectionOutcome& outcome) {
    ListRow row;
    row.position = outcome.position;
    row.status = status_class(outcome);
    row.badge = badge_text(outcome);
    row.url = outcome.result ? outcome.result->requested_url : masked_requested_url(outcome);
    row.http_version = outcome.trace.http_version.empty() ? "" : "HTTP/" + outcome.trace.http_version;
    row.time_us = outcome.trace.elapsed.count();
    // A time of 0 gives an empty cell, while sorting by time still sees the 0.
    row.time_text = row.time_us > 0 ? elapsed_text(outcome.trace.elapsed) : "";
    if (outcome.result) {
        row.status_code = outcome.result->status_code;
        row.final_url = outcome.result->final_url;
        // An empty body gives 0, which is still a response; a failure keeps the default -1.
        row.size = static_cast<std::int64_t>(outcome.result->body.size());
        row.size_text = size_text(outcome.result->body.size());
    } else {
        row.failure = std::string(failure_word(outcome.result.error().kind));
    }
    return row;
}

namespace {

bool holds(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return ascii_lower(a) == ascii_lower(b); }) != text.end();
}

}  // namespace

std::vector<std::size_t> filtered_rows(const std::vector<ListRow>& rows, const std::vector<std::size_t>& order,
                                       std::string_view filter) {
    if (filter.empty()) return order;
    std::vector<std::size_t> kept;
    // Walking `order` rather than `rows` keeps the sort, so a changed order has to be filtered
    // again.
    for (const std::size_t i : order) {
        const ListRow& row = rows[i];
        if (holds(row.url, filter) || holds(row.final_url, filter) || holds(row.badge, filter) ||
            holds(row.failure, filter))
            kept.push_back(i);
    }
    return kept;
}

void sort_rows(std::vector<std::size_t>& order, const std::vector<ListRow>& rows, ListColumn column, bool descending) {
    // -1 before, 0 equal, 1 after, by the column alone.
    const auto compare = [column](const ListRow& a, const ListRow& b) -> int {
        // Needs only operator<, so the same lambda serves numbers and strings.
        const auto three_way = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (column) {
            case ListColumn::position: return three_way(a.position, b.position);
            case ListColumn::badge:
                // Responses by code, failures after them by their word.
                if (a.status_code != b.status_code) {
                    // Code 0 is a failure and goes after any response: 404, 0, 200 become 200,
                    // 404, 0. Descending turns the whole column round, so failures then come
                    // first.
                    if (a.status_code == 0) return 1;
                    if (b.status_code == 0) return -1;
                    return three_way(a.status_code, b.status_code);
                }
                return three_way(a.badge, b.badge);
            case ListColumn::url: return three_way(a.url, b.url);
            case ListColumn::final_url: return three_way(a.final_url, b.final_url);
            case ListColumn::http_version: return three_way(a.http_version, b.http_version);
            case ListColumn::time: return three_way(a.time_us, b.time_us);
            // Failures have size -1 and so come before empty bodies when ascending.
            case ListColumn::size: return three_way(a.size, b.size);
            case ListColumn::failure: return three_way(a.failure, b.failure);
        }
        return 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        const int by_column = compare(rows[x], rows[y]);
        if (by_column != 0) return descending ? by_column > 0 : by_column < 0;
        // Ties go by list position in both directions: rows 3 and 7 with the same status stay 3, 7
        // when descending.
        return rows[x].position < rows[y].position;
    });
}

void StatusCounts::add(StatusClass status) {
    switch (status) {
        case StatusClass::success: ++success; break;
        case StatusClass::redirect: ++redirect; break;
        case StatusClass::client_error: ++client_error; break;
        case StatusClass::server_error: ++server_error; break;
        case StatusClass::other: ++other; break;
        case StatusClass::failure: ++failure; break;
    }
}

std::vector<float> latency_histogram(const std::vector<ListRow>& rows, std::size_t bins, std::int64_t& slowest_us) {
    // At least one bin, so that counts.size() - 1 below cannot wrap round.
    std::vector<float> counts(std::max<std::size_t>(bins, 1), 0.0F);
    slowest_us = 0;
    for (const ListRow& row : rows)
        if (row.size >= 0) slowest_us = std::max(slowest_us, row.time_us);
    // Without a time above 0 there is nothing to spread, and the division below would be by zero.
    if (slowest_us <= 0) return counts;
    for (const ListRow& row : rows) {
        if (row.size < 0) continue;
        // Multiplying before dividing keeps the fraction: with 24 bins and a slowest time of 1200,
        // a time of 600 gives 600 * 24 / 1200 = 12. The slowest itself gives 24, one past the end,
        // and is put in the last bin, 23.
        auto bin = static_cast<std::size_t>(row.time_us * static_cast<std::int64_t>(counts.size()) / slowest_us);
        counts[std::min(bin, counts.size() - 1)] += 1.0F;
    }
    return counts;
}

std::vector<std::string> list_targets(std::string_view text) {
    std::vector<std::string> targets;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text shrinks by a line each turn; a last line without a newline leaves it empty and
        // ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // '\r' counts as blank so that lines ending in CRLF lose it.
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        // Only a "#" that starts the trimmed line makes a comment; one further on, as in
        // "host/#top", stays part of the target.
        if (line.empty() || line.front() == '#') continue;
        targets.emplace_back(line);
    }
    return targets;
}

}  // namespace sondo
