/*
 * Cuts response bodies to a byte limit without splitting a UTF-8 character, and makes the lighter
 * copy of a batch that the history keeps. Batches are shared and const, so cutting builds a new
 * one and other holders keep theirs as it was.
 */
#include "ui/large_body.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace sondo {

std::string_view cut_at_character(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    const auto continuation = [text](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    std::size_t end = limit;
    // A UTF-8 character has at most three continuation bytes, so three steps reach its first byte.
    // For "abc" and a two-byte character with limit 4, end goes from 4 to 3 and "abc" is left.
    for (int back = 0; back < 3 && end > 0 && continuation(end); ++back) --end;
    // No character starts within three bytes: cutting at the limit splits none.
    if (continuation(end)) end = limit;
    return text.substr(0, end);
}

InspectionResult with_body_cut(const InspectionResult& result, std::size_t limit) {
    // Every member named, so a new one cannot be left out unnoticed
    // (-Wmissing-field-initializers).
    return InspectionResult{
        result.status_code, result.status_text, result.headers,       std::string(cut_at_character(result.body, limit)),
        result.client_ips,  result.server_ips,  result.requested_url, result.final_url};
}

std::shared_ptr<const ShownBatch> kept_for_history(std::shared_ptr<const ShownBatch> batch) {
    const auto too_large = [](const InspectionOutcome& outcome) {
        return outcome.result && outcome.result->body.size() > kShownBodyLimit;
    };
    // A body of exactly the limit is not too large. A null batch comes back as null.
    if (!batch || std::none_of(batch->outcomes.begin(), batch->outcomes.end(), too_large)) return batch;
    auto kept = std::make_shared<ShownBatch>();
    kept->time = batch->time;
    kept->view_traces = batch->view_traces;
    kept->received_body_sizes.resize(batch->outcomes.size());
    for (std::size_t i = 0; i < batch->outcomes.size(); ++i) {
        const InspectionOutcome& outcome = batch->outcomes[i];
        // A size noted earlier wins, because the body here may be cut already; a failure without
        // one counts as 0.
        kept->received_body_sizes[i] = i < batch->received_body_sizes.size()
                                           ? batch->received_body_sizes[i]
                                           : (outcome.result ? outcome.result->body.size() : 0);
        if (!too_large(outcome)) {
            kept->outcomes.push_back(outcome);
            continue;
        }
        kept->outcomes.push_back(InspectionOutcome{outcome.options, with_body_cut(*outcome.result, kShownBodyLimit),
                                                   outcome.position, outcome.www_variant, outcome.trace});
    }
    return kept;
}

}  // namespace sondo
