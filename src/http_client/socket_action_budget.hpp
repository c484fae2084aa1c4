#pragma once

// libcurl 7.88 reads HTTP/2 frames inside one socket action for as long as
// they keep coming without data for the stream: a peer that sends empty
// frames without pause holds the action, and with it the event loop, its
// timers and every other transfer on it, past any time limit. The driver
// marks each action; a callback that runs inside that loop (the TLS record
// watch) asks whether its connection has been read for too long within one
// action and then cuts the connection.

#include <chrono>
#include <cstdint>

namespace sondo {

// No healthy connection is read for anywhere near this long in one action
// without giving anything of a response.
inline constexpr std::chrono::milliseconds kLongestReadInOneAction{1000};

// When one connection began to be read in the current action without
// giving anything of a response.
struct ConnectionReads {
    std::uint64_t action = 0;
    std::chrono::steady_clock::time_point since{};

    // Part of a response came through: the clock starts again, so that a
    // connection busy with healthy responses is never cut.
    void delivered() { action = 0; }
};

// One libcurl socket action on this thread, from construction to destruction.
class SocketActionScope {
public:
    SocketActionScope();
    ~SocketActionScope();
    SocketActionScope(const SocketActionScope&) = delete;
    SocketActionScope& operator=(const SocketActionScope&) = delete;

private:
    friend bool reading_too_long(ConnectionReads& reads);
    std::uint64_t number_;
    SocketActionScope* outer_;
};

// Called for each read of one connection: true when, inside a socket action
// of this thread, the connection has been read for longer than
// kLongestReadInOneAction without delivering anything: the caller then
// cuts it. False outside any action.
bool reading_too_long(ConnectionReads& reads);

}  // namespace sondo
