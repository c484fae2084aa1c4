#include "engine/inspect.hpp"

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "engine/inspection_result.hpp"
#include "engine/targets.hpp"
#include "engine/too_large.hpp"
#include "http_client/client_builders.hpp"
#include "network_utils/client_addresses.hpp"
#include "network_utils/server_addresses.hpp"
#include "web/encoding.hpp"
#include "web/mime_type.hpp"
#include "web/unicode_text.hpp"
#include "web/url.hpp"

namespace sondo {

using namespace asio::experimental::awaitable_operators;

namespace {

// The charset source: the first Content-Type, when its value is plain text.
std::optional<std::string_view> content_type_of(const HttpResponse& response) {
    auto value = response.header("content-type");
    if (!value || !is_visible_header_value(*value)) return std::nullopt;
    return value;
}

// Whether a Content-Type names text, which its charset decodes: text/*,
// JSON, XML, script and form types.
bool names_text(std::optional<std::string_view> content_type) {
    if (!content_type) return false;
    const auto type = parse_mime_type(*content_type);
    if (!type) return false;
    if (type->type == "text" || type->subtype.ends_with("+json") || type->subtype.ends_with("+xml")) return true;
    return type->type == "application" &&
           (type->subtype == "json" || type->subtype == "xml" || type->subtype == "javascript" ||
            type->subtype == "ecmascript" || type->subtype == "x-www-form-urlencoded");
}

// What an --each-address comparison looked up once for all its inspections.
struct KnownAddresses {
    std::vector<std::string> client_ips;
    ServerAddresses server_ips;
};

asio::awaitable<TracedInspection> inspect_once(RequestOptions options, std::shared_ptr<HttpClient> shared_client,
                                               std::shared_ptr<const EngineSettings> settings,
                                               const KnownAddresses* known) {
    const auto started = std::chrono::steady_clock::now();
    const auto started_at = std::chrono::system_clock::now();
    // The scheme goes back in front of the target.
    auto url = Url::parse(target_url(options.url, options.use_tls));
    if (!url) {
        co_return TracedInspection{
            std::unexpected(InspectionError{.kind = FailureKind::url, .cause = std::string(message(url.error()))}),
            InspectionTrace{.started = started_at}};
    }

    InspectionResult result;
    result.requested_url = url->href_masked_password();
    // Named: GCC 12 destroys a temporary argument of a coroutine called inside
    // co_await twice.
    std::string host(url->host());
    std::string lookup_host = host;  // the host stays for the trace's warnings

    // Every inspection of a run goes through the run's pool; its own limit
    // and redirect choice travel with the transfer. Reuse shows in no output.
    std::unique_ptr<HttpClient> request_client;
    HttpClient* client = shared_client.get();
    if (client == nullptr) {
        auto built = build_request_client(options, settings->connection);
        if (!built)
            co_return TracedInspection{std::unexpected(InspectionError{.cause = std::move(built.error())}),
                                       InspectionTrace{.started = started_at}};
        request_client = *std::move(built);
        client = request_client.get();
    }
    const ClientSettings transfer = request_settings(options);
    HttpRequest request{options.is_post ? HttpMethod::post : HttpMethod::get, *std::move(url), std::move(options.data),
                        options.record_trace, options.controls};

    // The client addresses, the server addresses and the exchange need
    // nothing from each other: they run at once, and the record is made when
    // the slowest has ended.
    std::vector<std::string> client_ips;
    ServerAddresses server_ips = std::unexpected(ResolutionFailed{});
    std::expected<HttpResponse, HttpError> response = std::unexpected(HttpError{});
    if (known) {
        client_ips = known->client_ips;
        server_ips = known->server_ips;
        response = co_await client->send(std::move(request), transfer);
    } else {
        auto client_step = discover_client_addresses(settings->network.echo_urls, settings->connection);
        auto server_step =
            resolve_server_addresses(std::move(lookup_host), DnsConfig{.servers = settings->network.dns_servers});
        auto exchange = client->send(std::move(request), transfer);
        std::tie(client_ips, server_ips, response) =
            co_await (std::move(client_step) && std::move(server_step) && std::move(exchange));
    }
    TracedInspection traced{InspectionResult{}, {}};
    traced.trace.elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    traced.trace.started = started_at;
    if (response) traced.trace.http_version = http_version_text(response->http_version);
    std::vector<HopTrace>& hops = response ? response->hops : response.error().hops;
    if (!hops.empty()) {
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        for (auto& warning : trace_warnings(hops, host, server_ips, now, options.controls)) {
            hops[warning.hop].warnings.push_back(std::move(warning.text));
        }
        mark_shared_certificates(hops);
        traced.trace.hops = std::move(hops);
    }
    if (!response) {
        traced.outcome = std::unexpected(inspection_error(response.error()));
        co_return traced;
    }
    result.client_ips = std::move(client_ips);
    result.server_ips = server_address_lines(std::move(server_ips));

    result.status_code = response->status_code;
    result.status_text = make_status_text(response->status_code);
    result.final_url = std::move(response->url);
    for (auto& [name, value] : response->headers) store_header(result.headers, name, value);

    try {
        // With a trace, bytes that no text holds are kept as received.
        if (options.record_trace && !names_text(content_type_of(*response)) && !is_valid_utf8(response->body)) {
            traced.trace.body_bytes = response->body;
        }
        result.body = decode_body(std::move(response->body), content_type_of(*response));
    } catch (const std::bad_alloc&) {
        traced.outcome = std::unexpected(body_too_large(result));
        co_return traced;
    }

    traced.outcome = std::move(result);
    co_return traced;
}

// The pin for one address: host:port:address, an IPv6 address in brackets.
std::string pinned_to(std::string_view host, std::uint16_t port, const std::string& address) {
    const bool ipv6 = address.find(':') != std::string::npos;
    return std::string(host) + ":" + std::to_string(port) + ":" + (ipv6 ? "[" + address + "]" : address);
}

// The URL once per address public DNS gives its host, one after another (so
// they hold one slot of a run's bound, as one inspection does), each
// connection pinned to its address by a resolve entry of its own, the last
// and so the one that counts. URL, Host, SNI and the certificate check stay
// as they are. Client and server addresses are looked up once for all.
asio::awaitable<TracedInspection> inspect_each_address(RequestOptions options,
                                                       std::shared_ptr<HttpClient> shared_client,
                                                       std::shared_ptr<const EngineSettings> settings) {
    const auto started = std::chrono::steady_clock::now();
    const auto started_at = std::chrono::system_clock::now();
    auto url = Url::parse(target_url(options.url, options.use_tls));
    if (!url)
        co_return co_await inspect_once(std::move(options), std::move(shared_client), std::move(settings), nullptr);
    std::string host(url->host());
    const std::uint16_t port = url->port_or_default();
    const bool literal = url->host_kind() != HostKind::domain;

    std::string lookup_host = host;
    auto client_step = discover_client_addresses(settings->network.echo_urls, settings->connection);
    auto server_step =
        resolve_server_addresses(std::move(lookup_host), DnsConfig{.servers = settings->network.dns_servers});
    // Named, not bound: GCC 12 destroys a structured binding of a coroutine twice.
    std::vector<std::string> client_ips;
    ServerAddresses server_ips = std::unexpected(ResolutionFailed{});
    std::tie(client_ips, server_ips) = co_await (std::move(client_step) && std::move(server_step));

    TracedInspection traced{InspectionResult{}, InspectionTrace{.started = started_at}};
    if (!server_ips) {
        traced.outcome = std::unexpected(InspectionError{
            .kind = FailureKind::name_resolution,
            .cause = "No address for " + host + " in public DNS: nothing to inspect with --each-address"});
        co_return traced;
    }
    const KnownAddresses known{std::move(client_ips), std::move(server_ips)};
    for (const std::string& address : *known.server_ips) {
        RequestOptions pinned = options;
        pinned.each_address = false;
        pinned.record_trace = true;
        pinned.controls.own_connection = true;
        // An address literal is connected to as it is.
        if (!literal) pinned.controls.resolve.push_back(pinned_to(host, port, address));
        TracedInspection one = co_await inspect_once(std::move(pinned), shared_client, settings, &known);
        traced.addresses.push_back({address, std::move(one.outcome), std::move(one.trace)});
    }
    InspectionResult& result = *traced.outcome;
    result.requested_url = url->href_masked_password();
    result.client_ips = known.client_ips;
    result.server_ips = server_address_lines(known.server_ips);
    traced.trace.elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    co_return traced;
}

}  // namespace

asio::awaitable<TracedInspection> inspect_traced(RequestOptions options, std::shared_ptr<HttpClient> shared_client,
                                                 std::shared_ptr<const EngineSettings> settings) {
    if (options.each_address) {
        co_return co_await inspect_each_address(std::move(options), std::move(shared_client), std::move(settings));
    }
    co_return co_await inspect_once(std::move(options), std::move(shared_client), std::move(settings), nullptr);
}

asio::awaitable<std::expected<InspectionResult, InspectionError>> inspect(
    RequestOptions options, std::shared_ptr<HttpClient> shared_client, std::shared_ptr<const EngineSettings> settings) {
    options.record_trace = false;
    co_return (co_await inspect_traced(std::move(options), std::move(shared_client), std::move(settings))).outcome;
}

}  // namespace sondo
