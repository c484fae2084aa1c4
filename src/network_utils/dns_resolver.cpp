#include "network_utils/dns_resolver.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include <ares.h>
#if defined(_WIN32)
#include <winsock2.h>  // hostent
#else
#include <netdb.h>  // hostent
#endif

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "io/borrowed_socket.hpp"
#include "io/log_channel.hpp"

namespace sondo {
namespace {

using QueryResult = std::expected<std::vector<asio::ip::address>, std::string>;

spdlog::logger& dns_log() {
    static spdlog::logger& channel = open_log_channel("dns");
    return channel;
}

std::string server_text(const NameServer& server) {
    const std::string address = server.address.to_string();
    return (server.address.is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(server.port);
}

constexpr int dns_class_in = 1;
constexpr int dns_type_a = 1;
constexpr int dns_type_aaaa = 28;

bool library_ready() {
    static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    return ready;
}

// A socket of c-ares seen by the reactor. The descriptor never owns the
// socket: c-ares closes it, after telling us to let go.
struct SocketWatch {
    SocketWatch(const asio::any_io_executor& executor, ares_socket_t socket) : fd(socket), descriptor(executor) {}
    ~SocketWatch() { let_go(); }

    void let_go() {
        closed = true;
        descriptor.let_go();
    }

    ares_socket_t fd;
    BorrowedSocket descriptor;
    std::string server;  // the peer, once connected; for the log
    bool want_read = false;
    bool want_write = false;
    bool reading = false;
    bool writing = false;
    bool closed = false;
};

QueryResult read_answer(DnsRecordType type, const unsigned char* answer, int length) {
    hostent* host = nullptr;
    // Both parsers follow the CNAME chain and keep only the final addresses.
    const int status = type == DnsRecordType::a ? ares_parse_a_reply(answer, length, &host, nullptr, nullptr)
                                                : ares_parse_aaaa_reply(answer, length, &host, nullptr, nullptr);
    if (status != ARES_SUCCESS) {
        return std::unexpected(std::string(ares_strerror(status)));
    }
    std::vector<asio::ip::address> addresses;
    for (char** entry = host->h_addr_list; entry != nullptr && *entry != nullptr; ++entry) {
        if (host->h_addrtype == AF_INET) {
            asio::ip::address_v4::bytes_type bytes;
            std::memcpy(bytes.data(), *entry, bytes.size());
            addresses.emplace_back(asio::ip::address_v4(bytes));
        } else if (host->h_addrtype == AF_INET6) {
            asio::ip::address_v6::bytes_type bytes;
            std::memcpy(bytes.data(), *entry, bytes.size());
            addresses.emplace_back(asio::ip::address_v6(bytes));
        }
    }
    ares_free_hostent(host);
    return addresses;
}

}  // namespace

struct DnsResolver::Channel : std::enable_shared_from_this<DnsResolver::Channel> {
    Channel(const asio::any_io_executor& ex, std::chrono::milliseconds limit)
        : executor(ex), timer(ex), deadline(ex), query_limit(limit) {}

    ~Channel() {
        if (handle != nullptr) {
            // Fails pending queries with ARES_EDESTRUCTION and closes the
            // sockets, reporting each through on_socket_state first.
            ares_destroy(handle);
        }
        for (auto& [fd, watch] : watches) {
            watch->let_go();
        }
    }

    static void on_socket_state(void* data, ares_socket_t fd, int readable, int writable) {
        static_cast<Channel*>(data)->update_watch(fd, readable != 0, writable != 0);
    }

    void update_watch(ares_socket_t fd, bool readable, bool writable) {
        auto found = watches.find(fd);
        if (!readable && !writable) {
            // The socket is about to be closed; its number may come back for a
            // new socket in the same breath.
            if (found != watches.end()) {
                found->second->let_go();
                watches.erase(found);
            }
            return;
        }
        if (found == watches.end()) {
            auto watch = std::make_shared<SocketWatch>(executor, fd);
            if (!watch->descriptor.assign(static_cast<NativeSocket>(fd))) {
                // Without a watch the query still ends through its time-out.
                return;
            }
            found = watches.emplace(fd, std::move(watch)).first;
        }
        found->second->want_read = readable;
        found->second->want_write = writable;
        arm(found->second);
    }

    void arm(const std::shared_ptr<SocketWatch>& watch) {
        if (watch->want_read && !watch->reading) {
            watch->reading = true;
            watch->descriptor.async_wait(SocketDirection::read,
                                         [self = weak_from_this(), watch](const asio::error_code& error) {
                                             watch->reading = false;
                                             on_ready(self, watch, error, watch->fd, ARES_SOCKET_BAD);
                                         });
        }
        if (watch->want_write && !watch->writing) {
            watch->writing = true;
            watch->descriptor.async_wait(SocketDirection::write,
                                         [self = weak_from_this(), watch](const asio::error_code& error) {
                                             watch->writing = false;
                                             on_ready(self, watch, error, ARES_SOCKET_BAD, watch->fd);
                                         });
        }
    }

    static void on_ready(const std::weak_ptr<Channel>& weak, const std::shared_ptr<SocketWatch>& watch,
                         const asio::error_code& error, ares_socket_t read_fd, ares_socket_t write_fd) {
        auto channel = weak.lock();
        if (!channel || watch->closed || error) {
            return;
        }
        // Which server an answer came from: c-ares does not say.
        if (read_fd != ARES_SOCKET_BAD && watch->server.empty() && dns_log().should_log(spdlog::level::debug)) {
            watch->server = BorrowedSocket::peer_name(static_cast<NativeSocket>(watch->fd));
        }
        channel->reading = read_fd;
        ares_process_fd(channel->handle, read_fd, write_fd);
        channel->reading = ARES_SOCKET_BAD;
        if (!watch->closed) {
            channel->arm(watch);
        }
        channel->arm_timer();
    }

    // Keeps one timer wait for c-ares's next deadline (retry or give up).
    void arm_timer() {
        timeval left{};
        if (ares_timeout(handle, nullptr, &left) == nullptr) {
            timer.cancel();
            return;
        }
        timer.expires_after(std::chrono::seconds(left.tv_sec) + std::chrono::microseconds(left.tv_usec));
        timer.async_wait([self = weak_from_this()](const asio::error_code& error) {
            auto channel = self.lock();
            if (!channel || error) {
                return;
            }
            ares_process_fd(channel->handle, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            channel->arm_timer();
        });
    }

    asio::any_io_executor executor;
    asio::steady_timer timer;
    asio::steady_timer deadline;  // ends the query in flight at query_limit
    std::chrono::milliseconds query_limit;
    // The server whose socket ares_process_fd is reading, for the log.
    std::string reading_server() const {
        const auto found = watches.find(reading);
        return found == watches.end() ? std::string() : found->second->server;
    }

    ares_channel handle = nullptr;
    bool has_servers = false;
    ares_socket_t reading = ARES_SOCKET_BAD;
    std::string servers_text;  // the servers in order, for the log
    std::unordered_map<ares_socket_t, std::shared_ptr<SocketWatch>> watches;
};

namespace {

// One query in flight; c-ares owns it (as the callback's argument) until the
// callback runs, which happens exactly once, also when the channel is destroyed.
// What the log says of a query beyond its result.
struct QueryNotes {
    int retries = 0;        // c-ares's time-outs: each one sent the query again
    std::string server;     // who answered, when known
    bool answered = false;  // a server answered, if with no address
    bool cut_off = false;   // ended by the query's own limit
    std::function<std::string()> answering_server;
};

template <typename Handler>
struct PendingQuery {
    static void on_answer(void* arg, int status, int timeouts, unsigned char* answer, int length) {
        std::unique_ptr<PendingQuery> query(static_cast<PendingQuery*>(arg));
        query->notes->retries = timeouts;
        query->notes->answered = status == ARES_SUCCESS || status == ARES_ENODATA || status == ARES_ENOTFOUND;
        if (status != ARES_EDESTRUCTION) query->notes->server = query->notes->answering_server();
        QueryResult result = status == ARES_SUCCESS ? read_answer(query->type, answer, length)
                                                    : std::unexpected(std::string(ares_strerror(status)));
        // Never resume the caller inside ares_process_fd: it may destroy the channel.
        auto executor = asio::get_associated_executor(query->handler, query->executor);
        asio::post(executor, [handler = std::move(query->handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
        });
    }

    Handler handler;
    asio::any_io_executor executor;
    DnsRecordType type;
    std::shared_ptr<QueryNotes> notes;
};

}  // namespace

DnsResolver::DnsResolver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
DnsResolver::DnsResolver(DnsResolver&&) noexcept = default;
DnsResolver& DnsResolver::operator=(DnsResolver&&) noexcept = default;
DnsResolver::~DnsResolver() = default;

std::expected<DnsResolver, std::string> DnsResolver::create(const asio::any_io_executor& executor,
                                                            const DnsConfig& config) {
    if (!library_ready()) {
        return std::unexpected(std::string("c-ares could not be initialised"));
    }
    auto channel = std::make_shared<Channel>(executor, config.timeout * std::max(config.tries, 1));
    // Every server is tried within the first round, however many there are.
    const auto server_count = static_cast<std::int64_t>(std::max<std::size_t>(config.servers.size(), 1));
    const auto per_server = std::max<std::int64_t>(config.timeout.count() / server_count, 1);

    // Every item that c-ares would otherwise take from resolv.conf, the
    // environment or the host name is given here, so it reads none of them.
    static char dns_only[] = "b";
    ares_options options{};
    options.flags = ARES_FLAG_NOSEARCH;  // recursion desired, TCP after a truncated answer
    options.timeout = static_cast<int>(per_server);
    options.tries = config.tries;
    options.ndots = 1;
    options.servers = nullptr;
    options.nservers = 0;  // the real list follows below, with ports and IPv6
    options.domains = nullptr;
    options.ndomains = 0;
    options.lookups = dns_only;
    options.sortlist = nullptr;
    options.nsort = 0;
    options.sock_state_cb = &Channel::on_socket_state;
    options.sock_state_cb_data = channel.get();
    const int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_NDOTS | ARES_OPT_SERVERS |
                     ARES_OPT_DOMAINS | ARES_OPT_LOOKUPS | ARES_OPT_SORTLIST | ARES_OPT_NOROTATE |
                     ARES_OPT_SOCK_STATE_CB;
    if (int status = ares_init_options(&channel->handle, &options, mask); status != ARES_SUCCESS) {
        channel->handle = nullptr;
        return std::unexpected(std::string(ares_strerror(status)));
    }

    std::vector<ares_addr_port_node> nodes(config.servers.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& server = config.servers[i];
        auto& node = nodes[i];
        node.next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
        node.udp_port = server.port;
        node.tcp_port = server.port;
        if (server.address.is_v4()) {
            node.family = AF_INET;
            const auto bytes = server.address.to_v4().to_bytes();
            std::memcpy(&node.addr.addr4, bytes.data(), bytes.size());
        } else {
            node.family = AF_INET6;
            const auto bytes = server.address.to_v6().to_bytes();
            std::memcpy(&node.addr.addr6, bytes.data(), bytes.size());
        }
    }
    if (int status = ares_set_servers_ports(channel->handle, nodes.empty() ? nullptr : nodes.data());
        status != ARES_SUCCESS) {
        return std::unexpected(std::string(ares_strerror(status)));
    }
    channel->has_servers = !nodes.empty();
    for (const auto& server : config.servers) {
        if (!channel->servers_text.empty()) channel->servers_text += ", ";
        channel->servers_text += server_text(server);
    }
    return DnsResolver(std::move(channel));
}

asio::awaitable<QueryResult> DnsResolver::query(std::string name, DnsRecordType type) {
    const char* type_name = type == DnsRecordType::a ? "A" : "AAAA";
    // c-ares 1.18 leaks the query buffer when it has no server to send it to.
    if (!channel_->has_servers) {
        dns_log().warn("{} {}: no name server to ask", type_name, name);
        co_return std::unexpected(std::string(ares_strerror(ARES_ESERVFAIL)));
    }
    dns_log().debug("{} {}: asking {} (limit {} ms)", type_name, name, channel_->servers_text,
                    channel_->query_limit.count());
    const auto started = std::chrono::steady_clock::now();
    auto notes = std::make_shared<QueryNotes>();
    // A named initiation, not a temporary: GCC 12 destroys a temporary
    // argument of a coroutine called inside co_await twice.
    auto initiation = [channel = channel_, &name, type, notes](auto handler) {
        using Query = PendingQuery<decltype(handler)>;
        // The channel is alive whenever c-ares calls back.
        notes->answering_server = [raw = channel.get()] { return raw->reading_server(); };
        auto* query = new Query{std::move(handler), channel->executor, type, notes};
        ares_query(channel->handle, name.c_str(), dns_class_in, type == DnsRecordType::a ? dns_type_a : dns_type_aaaa,
                   &Query::on_answer, query);
        channel->arm_timer();
    };
    // c-ares's own time-outs add up per server; this one bounds the query.
    channel_->deadline.expires_after(channel_->query_limit);
    channel_->deadline.async_wait([self = std::weak_ptr<Channel>(channel_), notes](const asio::error_code& error) {
        auto channel = self.lock();
        if (!channel || error) {
            return;
        }
        notes->cut_off = true;
        // Fails the pending query with ARES_ECANCELLED; its handler is posted.
        ares_cancel(channel->handle);
    });
    QueryResult result = co_await asio::async_initiate<decltype(asio::use_awaitable), void(QueryResult)>(
        std::move(initiation), asio::use_awaitable);
    channel_->deadline.cancel();
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (result) {
        dns_log().debug("{} {}: {} answer{} from {} in {:.1f} ms, {} retr{}", type_name, name, result->size(),
                        result->size() == 1 ? "" : "s", notes->server.empty() ? channel_->servers_text : notes->server,
                        took, notes->retries, notes->retries == 1 ? "y" : "ies");
    } else if (notes->answered) {
        dns_log().debug("{} {}: {} from {} in {:.1f} ms, {} retr{}", type_name, name, result.error(),
                        notes->server.empty() ? channel_->servers_text : notes->server, took, notes->retries,
                        notes->retries == 1 ? "y" : "ies");
    } else if (notes->cut_off) {
        dns_log().warn("{} {}: no answer within the limit of {} ms, {} retr{}", type_name, name,
                       channel_->query_limit.count(), notes->retries, notes->retries == 1 ? "y" : "ies");
    } else {
        dns_log().warn("{} {}: {} after {:.1f} ms, {} retr{}", type_name, name, result.error(), took, notes->retries,
                       notes->retries == 1 ? "y" : "ies");
    }
    co_return result;
}

}  // namespace sondo
