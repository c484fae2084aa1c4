#include "cli/request_list.hpp"

#include "http_client/targets.hpp"
#include "web/unicode_text.hpp"

namespace sondo {

namespace {

// Appends the record for a URL's target and, when asked and the rule allows,
// for its "www." variant, which takes the same TLS decision and options.
void append_targets(std::vector<RequestOptions>& list, const std::string& url,
                    TlsPreference preference, bool all, const RequestOptions& common) {
    const NormalizedTarget normalized = normalize_target(url, preference);
    for (std::string& target : expand_targets(normalized.target, all)) {
        RequestOptions options = common;
        options.url = std::move(target);
        options.use_tls = normalized.use_tls;
        list.push_back(std::move(options));
    }
}

}  // namespace

std::vector<RequestOptions> request_run_list(const Cli& values) {
    const TlsPreference preference = values.ssl      ? TlsPreference::on
                                     : values.no_ssl ? TlsPreference::off
                                                     : TlsPreference::unspecified;
    RequestOptions common;
    common.timeout = values.timeout;
    common.data = values.data;
    common.is_post = to_upper(values.method) == "POST" || values.data.has_value();
    common.follow_redirects = values.follow_redirects;

    std::vector<RequestOptions> list;
    for (const std::string& url : values.urls) {
        append_targets(list, url, preference, values.all, common);
    }
    return list;
}

std::vector<RequestOptions> batch_run_list(const std::vector<std::string>& urls, const Batch& batch) {
    RequestOptions common;
    common.timeout = batch.timeout;
    common.follow_redirects = batch.follow_redirects;

    std::vector<RequestOptions> list;
    list.reserve(urls.size());
    for (const std::string& url : urls) {
        append_targets(list, url, TlsPreference::unspecified, batch.all, common);
    }
    return list;
}

}  // namespace sondo
