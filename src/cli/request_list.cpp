/*
 * Turns parsed command-line values into request records. append_targets makes the records of one
 * URL for both front ends. A request run plans its whole list up front and then hands it out,
 * while a batch expands one URL at a time as its source is called, so a long input does not have
 * all its records in memory at once.
 */
#include "cli/request_list.hpp"

#include <memory>

#include "cli/output_format.hpp"
#include "engine/targets.hpp"
#include "web/unicode_text.hpp"

namespace sondo {

namespace {

// Appends the record for a URL's target and, when asked and the rule allows,
// for its "www." variant, which takes the same TLS decision and options.
void append_targets(std::vector<RequestOptions>& list, const std::string& url, TlsPreference preference, bool all,
                    const RequestOptions& common) {
    // Normalising comes before expansion, so the TLS decision is made once per URL and copied to
    // each of its targets.
    const NormalizedTarget normalized = normalize_target(url, preference);
    for (std::string& target : expand_targets(normalized.target, all)) {
        RequestOptions options = common;
        options.url = std::move(target);
        options.use_tls = normalized.use_tls;
        list.push_back(std::move(options));
    }
}

std::vector<PlannedRequest> request_run_plan(const Cli& values) {
    const TlsPreference preference = values.ssl      ? TlsPreference::on
                                     : values.no_ssl ? TlsPreference::off
                                                     : TlsPreference::unspecified;
    RequestOptions common;
    common.timeout = values.timeout;
    common.data = values.data;
    common.is_post = to_upper(values.method) == "POST" || values.data.has_value();
    common.follow_redirects = values.follow_redirects;
    // The HAR form is built from the trace, so it is recorded for that format even without
    // verbose.
    common.record_trace = values.verbose || wants_har(values.format);
    common.max_body_bytes = values.max_body_size;
    common.controls = values.controls;
    common.each_address = values.each_address;

    std::vector<PlannedRequest> plan;
    for (std::size_t i = 0; i < values.urls.size(); ++i) {
        std::vector<RequestOptions> list;
        append_targets(list, values.urls[i], preference, values.all, common);
        // A list per URL makes j tell the URL itself from its variant. If the first of two URLs
        // has a variant, the plan holds positions 1, 1 and 2, with only the second record marked
        // as the variant.
        for (std::size_t j = 0; j < list.size(); ++j) plan.push_back({std::move(list[j]), i + 1, j > 0});
    }
    return plan;
}

}  // namespace

std::vector<RequestOptions> request_run_list(const Cli& values) {
    std::vector<RequestOptions> list;
    for (PlannedRequest& planned : request_run_plan(values)) list.push_back(std::move(planned.options));
    return list;
}

RequestSource request_run_source(const Cli& values) {
    // The plan is made now and owned by the callable, so values need not outlive it. Each record
    // is moved out once; after the last, every call returns nullopt.
    return [plan = request_run_plan(values), next = std::size_t{0}]() mutable -> std::optional<PlannedRequest> {
        if (next == plan.size()) return std::nullopt;
        return std::move(plan[next++]);
    };
}

RequestSource batch_request_source(std::vector<BatchUrl> urls, const Batch& batch) {
    // is_post and data keep their defaults, as a batch sets neither.
    RequestOptions common;
    common.timeout = batch.timeout;
    common.follow_redirects = batch.follow_redirects;
    common.record_trace = batch.verbose || wants_har(batch.format);
    common.max_body_bytes = batch.max_body_size;
    common.controls = batch.controls;
    common.each_address = batch.each_address;
    struct State {
        std::vector<BatchUrl> urls;
        std::size_t next_url = 0;
        std::vector<RequestOptions> pending;  // the current URL's records not yet handed out
        std::size_t handed = 0;
        std::size_t line = 0;  // the current URL's
    };
    // Copies of the returned callable share this state, so each goes on where another stopped and
    // the URL list is not duplicated.
    auto state = std::make_shared<State>(State{std::move(urls), 0, {}, 0, 0});
    return [state, common, all = batch.all]() -> std::optional<PlannedRequest> {
        // Both are 0 at the start, so the first call loads a URL as well. The code after this
        // block counts on each URL giving at least one record.
        if (state->handed == state->pending.size()) {
            if (state->next_url == state->urls.size()) return std::nullopt;
            state->pending.clear();
            state->handed = 0;
            BatchUrl& url = state->urls[state->next_url++];
            append_targets(state->pending, url.text, TlsPreference::unspecified, all, common);
            // Swapping with an empty string frees the buffer, where clear() could keep it. It has
            // to follow append_targets, which reads the text.
            std::string().swap(url.text);
            state->line = url.line;
        }
        const std::size_t index = state->handed++;
        return PlannedRequest{std::move(state->pending[index]), state->line, index > 0};
    };
}

// Has to run before the list is moved into batch_request_source. With all set it repeats that
// source's normalising and expansion so that the two agree; otherwise a URL counts as one record
// without being parsed.
std::size_t batch_request_count(const std::vector<BatchUrl>& urls, bool all) {
    std::size_t count = 0;
    for (const BatchUrl& url : urls) {
        if (!all) {
            ++count;
            continue;
        }
        count += expand_targets(normalize_target(url.text, TlsPreference::unspecified).target, true).size();
    }
    return count;
}

}  // namespace sondo
