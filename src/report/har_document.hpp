#pragma once

// The HTTP Archive (HAR 1.2) form of a run, made from the trace: one page per
// inspection and one entry per hop. It is written in pieces so that a batch
// keeps nothing but each page's small record until its end: the entries go
// out as they come, the pages after them (members in name order: "creator",
// "entries", "pages", "version").

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scheduler.hpp"
#include "report/text_sink.hpp"

namespace sondo {

// What a page keeps until the end of the document.
struct HarPage {
    std::string title;  // the requested URL, its password masked
    std::chrono::system_clock::time_point started{};
};

// "page_1" for the first inspection written.
std::string har_page_id(std::size_t number);

// "2026-12-17T04:05:06.789Z".
std::string har_time(std::chrono::system_clock::time_point time);

HarPage har_page(const InspectionOutcome& outcome);

// The entries of an outcome, one per hop of its trace in order; a failure
// that never reached a server is one entry with status 0. A failure's
// message is the last entry's "comment", its kind "_error". Only the final
// hop of a result carries the body. With `without_body` the body is left out
// and the entry says why (its output did not fit in memory).
std::vector<nlohmann::json> har_entries(const InspectionOutcome& outcome, std::string_view page_id,
                                        bool without_body = false);

// The document up to the first entry's place: `creator_version` is the
// program's version.
std::string har_opening(std::string_view creator_version);
// What goes between two entries.
std::string_view har_entry_separator();
// One entry as it stands in the "entries" array.
std::string har_entry_text(const nlohmann::json& entry);
// The rest of the document after the last entry (no line feed after its
// closing brace), from the pages in the order of their numbers.
void write_har_closing(const std::vector<HarPage>& pages, const TextSink& put);

}  // namespace sondo
