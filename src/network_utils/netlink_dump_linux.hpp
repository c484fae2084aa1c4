#pragma once

#include <cstdint>
#include <functional>

#include <linux/netlink.h>

namespace sondo {

// A kernel routing socket (NETLINK_ROUTE) for reading tables with dump
// requests, one after another. It keeps only its handle, never a reply: every
// dump asks the kernel afresh. Opened on first use and opened again after a
// failed or unfinished dump, so no stale reply is ever read.
class NetlinkRouteSocket {
public:
    NetlinkRouteSocket() = default;
    ~NetlinkRouteSocket();
    NetlinkRouteSocket(const NetlinkRouteSocket&) = delete;
    NetlinkRouteSocket& operator=(const NetlinkRouteSocket&) = delete;

    // The calling thread's socket: opening one per lookup costs about as
    // much as a dump.
    static NetlinkRouteSocket& for_this_thread();

    // Asks for every record of `type` (RTM_GETROUTE, RTM_GETADDR, ...) of one
    // address family and hands each reply message to `on_message`, in the
    // kernel's order. False when the dump could not be sent or read whole.
    bool dump(std::uint16_t type, std::uint8_t family, const std::function<void(const nlmsghdr&)>& on_message);

private:
    bool dump_open(std::uint16_t type, std::uint8_t family, const std::function<void(const nlmsghdr&)>& on_message);
    void close();

    int fd_ = -1;
    std::uint32_t sequence_ = 0;
    // Set while a dump runs; still set afterwards when it was left part-read
    // (by an exception from `on_message`), so its rest is thrown away with the socket.
    bool dumping_ = false;
};

}  // namespace sondo
