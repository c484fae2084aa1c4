/*
 * Checks how a host name becomes a list of server addresses, using a stub DNS server and, in one
 * test, sockets that never reply. The fixture class ties together a query log, the stub process
 * and a DnsConfig that points at the stub. A test resolves a name and compares the printed lines,
 * then often reads the log to see which queries went out, over which transport and in what order.
 * Failure shows up as the single line "Resolution failed", so good and bad outcomes are compared
 * in the same way.
 */
#include "network_utils/server_addresses.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "fixture_process.hpp"
#include "run_on_loop.hpp"

namespace sondo {
namespace {

using test::FixtureProcess;
using test::run_on_loop;
using test::ScratchFile;
using Lines = std::vector<std::string>;

constexpr const char* kZone = R"({
  "both.test": {"A": ["192.0.2.10", "192.0.2.11"], "AAAA": ["2001:db8::10", "2001:db8::11"]},
  "www.alias.test": {"CNAME": "middle.alias.test"},
  "middle.alias.test": {"CNAME": "both.test"},
  "v4only.test": {"A": ["192.0.2.20"]},
  "a-name-too-long-for-short-string-storage.test": {"CNAME": "v4only.test"},
  "v6only.test": {"AAAA": ["2001:db8::20"]},
  "big.test": {"truncate": true,
               "A": ["192.0.2.101", "192.0.2.102", "192.0.2.103", "192.0.2.104"],
               "AAAA": ["2001:db8::101"]},
  "silent.test": {"silent": true}
})";

class ServerAddresses : public ::testing::Test {
protected:
    // Timeout and tries keep the defaults of DnsConfig; a test that needs other values changes
    // config_ before it resolves.
    static DnsConfig config_for(const FixtureProcess& stub, const char* host = "127.0.0.1") {
        DnsConfig config;
        config.servers.push_back({asio::ip::make_address(host), stub.port()});
        return config;
    }

    // Reads config_ at the time of the call, so changes a test makes beforehand take effect.
    Lines resolve(const std::string& host) {
        return server_address_lines(run_on_loop(resolve_server_addresses(host, config_)));
    }

    // The order of these three members matters: the stub's arguments use the log's path, and the
    // configuration needs the port of the running stub.
    ScratchFile log_{"dns-stub-queries"};
    FixtureProcess stub_{"dns_stub.py", {"--zone-json", kZone, "--log", log_.path().string()}};
    DnsConfig config_ = config_for(stub_);
};

TEST_F(ServerAddresses, AnswersInQueryOrderAThenAaaa) {
    EXPECT_EQ(resolve("both.test"), (Lines{"192.0.2.10", "192.0.2.11", "2001:db8::10", "2001:db8::11"}));
    EXPECT_EQ(log_.lines(), (Lines{R"({"transport": "udp", "name": "both.test", "type": "A"})",
                                   R"({"transport": "udp", "name": "both.test", "type": "AAAA"})"}));
}

TEST_F(ServerAddresses, FollowsAliasesAndListsOnlyTheFinalAddresses) {
    EXPECT_EQ(resolve("www.alias.test"), (Lines{"192.0.2.10", "192.0.2.11", "2001:db8::10", "2001:db8::11"}));
}

TEST_F(ServerAddresses, OneFamilyMissingIsNoError) {
    // One address family is enough for success; the family without records adds no line and no
    // error.
    EXPECT_EQ(resolve("v4only.test"), (Lines{"192.0.2.20"}));
    EXPECT_EQ(resolve("v6only.test"), (Lines{"2001:db8::20"}));
    // This name is too long for the inline buffer of common std::string implementations, so its
    // text lives on the heap and must stay valid until the lookup ends.
    EXPECT_EQ(resolve("a-name-too-long-for-short-string-storage.test"), (Lines{"192.0.2.20"}));
}

TEST_F(ServerAddresses, NameThatDoesNotExistFails) {
    EXPECT_EQ(resolve("missing.test"), (Lines{"Resolution failed"}));
    EXPECT_EQ(log_.lines().size(), 2u);  // asked once for A, once for AAAA
}

TEST_F(ServerAddresses, TruncatedUdpAnswerIsFetchedAgainOverTcp) {
    EXPECT_EQ(resolve("big.test"),
              (Lines{"192.0.2.101", "192.0.2.102", "192.0.2.103", "192.0.2.104", "2001:db8::101"}));
    // The TCP repeat of the A query comes before the first AAAA query, so the two types are asked
    // one after the other and each is repeated on its own.
    EXPECT_EQ(log_.lines(), (Lines{R"({"transport": "udp", "name": "big.test", "type": "A"})",
                                   R"({"transport": "tcp", "name": "big.test", "type": "A"})",
                                   R"({"transport": "udp", "name": "big.test", "type": "AAAA"})",
                                   R"({"transport": "tcp", "name": "big.test", "type": "AAAA"})"}));
}

TEST_F(ServerAddresses, LiteralsAndLocalhostNeedNoQuery) {
    // Brackets are removed and the address is printed in its short form, so 2001:DB8:0:0:0:0:0:1
    // comes out as 2001:db8::1. An IPv4-mapped address stays IPv6.
    const struct {
        const char* host;
        Lines expected;
    } cases[] = {
        {"127.0.0.1", {"127.0.0.1"}},
        {"[::1]", {"::1"}},
        {"[2001:DB8:0:0:0:0:0:1]", {"2001:db8::1"}},
        {"[::ffff:192.0.2.1]", {"::ffff:192.0.2.1"}},
        {"localhost", {"127.0.0.1", "::1"}},
        {"localhost.", {"127.0.0.1", "::1"}},
        {"api.dev.localhost", {"127.0.0.1", "::1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve(c.host), c.expected) << c.host;
    }
    // Checked once after the loop, so a query from any of the cases would show up here.
    EXPECT_EQ(log_.lines(), Lines{});
}

TEST_F(ServerAddresses, NamesThatOnlyLookLikeLocalhostAreAsked) {
    // The first name ends in the right letters but has no dot before them, and the second has
    // localhost as its first label. Neither is in the zone, so two names with an A and an AAAA
    // query each make four log lines.
    EXPECT_EQ(resolve("notlocalhost"), (Lines{"Resolution failed"}));
    EXPECT_EQ(resolve("localhost.test"), (Lines{"Resolution failed"}));
    EXPECT_EQ(log_.lines().size(), 4u);
}

TEST_F(ServerAddresses, SilentServerGivesUpAfterTwoRounds) {
    // Shortened because the test has to wait out two rounds for A and two more for AAAA.
    config_.timeout = std::chrono::milliseconds(200);
    EXPECT_EQ(resolve("silent.test"), (Lines{"Resolution failed"}));
    const auto queries = log_.lines();
    EXPECT_EQ(queries, (Lines{R"({"transport": "udp", "name": "silent.test", "type": "A"})",
                              R"({"transport": "udp", "name": "silent.test", "type": "A"})",
                              R"({"transport": "udp", "name": "silent.test", "type": "AAAA"})",
                              R"({"transport": "udp", "name": "silent.test", "type": "AAAA"})"}));
}

TEST(ServerAddressesSilent, EachQueryEndsWithinItsLimitWhateverTheNumberOfServers) {
    // Four name servers that take every datagram and never answer, as behind
    // a firewall that drops them.
    asio::io_context sockets;
    std::vector<asio::ip::udp::socket> silent;
    DnsConfig config;
    // With 500 ms and two tries a query may last 1 s, so A and AAAA together may last 2 s, which
    // leaves room below the 5 s bound.
    config.timeout = std::chrono::milliseconds(500);
    config.tries = 2;
    for (int i = 0; i < 4; ++i) {
        // Port 0 lets the system pick a free port, which is read back on the next line. The socket
        // has to stay open in the vector: a closed port would refuse the datagram instead of
        // staying silent.
        auto& socket = silent.emplace_back(sockets, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        config.servers.push_back({socket.local_endpoint().address(), socket.local_endpoint().port()});
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server_address_lines(run_on_loop(resolve_server_addresses("firewalled.test", config))),
              (Lines{"Resolution failed"}));
    const auto took = std::chrono::steady_clock::now() - start;
    // Two queries of at most 0.5 s x 2 each; c-ares alone would take 12 s.
    EXPECT_LT(took, std::chrono::seconds(5));
    // Every server had its turn within the first round of each query.
    for (auto& socket : silent) {
        // Nothing reads from these sockets, so bytes still waiting prove that at least one query
        // arrived at this server.
        EXPECT_GE(socket.available(), 1u) << socket.local_endpoint();
    }
}

TEST_F(ServerAddresses, UnreachableFirstServerFallsBackToTheNext) {
    // Nothing listens on the discard port of loopback: the refusal moves the
    // query on to the stub at once.
    config_.servers.insert(config_.servers.begin(), {asio::ip::make_address("127.0.0.1"), 9});
    EXPECT_EQ(resolve("v4only.test"), (Lines{"192.0.2.20"}));
}

TEST_F(ServerAddresses, NoServersMeansNoAnswer) {
    config_.servers.clear();
    EXPECT_EQ(resolve("both.test"), (Lines{"Resolution failed"}));
    EXPECT_EQ(log_.lines(), Lines{});
}

TEST(ServerAddressesIpv6, ServerOnIpv6Loopback) {
    // The fixture class starts its stub without a --host, so this test builds its own. The query
    // travels over IPv6 while the answer is an A record: the transport does not limit the kind of
    // address returned.
    ScratchFile log("dns-stub-queries");
    FixtureProcess stub("dns_stub.py", {"--zone-json", kZone, "--host", "::1", "--log", log.path().string()});
    DnsConfig config;
    config.servers.push_back({asio::ip::make_address("::1"), stub.port()});
    EXPECT_EQ(server_address_lines(run_on_loop(resolve_server_addresses("v4only.test", config))),
              (Lines{"192.0.2.20"}));
}

TEST_F(ServerAddresses, ManyLookupsShareOneLoop) {
    // Inspections run side by side on one io_context, each with its own channel.
    asio::io_context context;
    const Lines hosts{"both.test", "big.test", "v4only.test", "missing.test", "www.alias.test"};
    // Five hosts four times over make twenty lookups. The vector gets its full size first, because
    // the coroutines write into its elements by index and must not see it move.
    std::vector<Lines> results(hosts.size() * 4);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value since the loop has moved on by the time a coroutine runs.
        // Passing the lambda itself, not the awaitable it returns, lets co_spawn keep the captures
        // alive.
        asio::co_spawn(
            context,
            [&, i]() -> asio::awaitable<void> {
                results[i] = server_address_lines(co_await resolve_server_addresses(hosts[i % hosts.size()], config_));
            },
            asio::detached);
    }
    context.run();
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The reference is the same name resolved alone on a loop of its own, so an answer that
        // reached the wrong lookup would differ.
        EXPECT_EQ(results[i], resolve(hosts[i % hosts.size()])) << hosts[i % hosts.size()];
    }
}

}  // namespace
}  // namespace sondo
