#pragma once

// Runs one coroutine to its end on a fresh io_context, as a front end does.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

namespace sondo::test {

template <typename T>
T run_on_loop(asio::awaitable<T> task) {
    asio::io_context context;
    auto future = asio::co_spawn(context, std::move(task), asio::use_future);
    context.run();
    return future.get();
}

}  // namespace sondo::test
