// The HTTP client when the process has no descriptor left: the failure says
// so, instead of libcurl's "Couldn't connect" that reads as a dead server.

#include <gtest/gtest.h>

#include <expected>
#include <future>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "fixture_process.hpp"
#include "http_client/http_client.hpp"
#include "open_file_limit.hpp"

namespace sondo {
namespace {

using namespace std::chrono_literals;

TEST(OpenFileLimit, NoDescriptorLeftIsSaidAsSuch) {
    if (test::kSanitized) GTEST_SKIP() << "the sanitizers need descriptors of their own";
    test::FixtureProcess server("http_fixture.py");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/echo";
    asio::io_context context;
    const auto send_on_context = [&context, &url](HttpClient& client) {
        auto response =
            asio::co_spawn(context, client.send(HttpRequest{HttpMethod::get, *Url::parse(url), {}}), asio::use_future);
        context.restart();
        context.run();
        return response.get();
    };
    // The loop and its libcurl driver are made while descriptors remain.
    auto warm = HttpClient::create({30s, true}, {});
    ASSERT_TRUE(warm && send_on_context(**warm));
    auto fresh = HttpClient::create({30s, true}, {});  // no pooled connection to reuse
    ASSERT_TRUE(fresh);
    std::expected<HttpResponse, HttpError> response = std::unexpected(HttpError{});
    {
        test::OpenFileLimit none(0);
        response = send_on_context(**fresh);
    }
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(),
              "error sending request for url (" + url + "): too many open files (the process's limit is reached)");
}

}  // namespace
}  // namespace sondo
