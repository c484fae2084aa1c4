#pragma once

#include <cstdint>
#include <functional>

#include <linux/netlink.h>

namespace sondo {

// A kernel routing socket (NETLINK_ROUTE) for reading tables with dump
// requests, one after another. Made and closed per use: nothing is kept
// between callers.
class NetlinkRouteSocket {
public:
    NetlinkRouteSocket();
    ~NetlinkRouteSocket();
    NetlinkRouteSocket(const NetlinkRouteSocket&) = delete;
    NetlinkRouteSocket& operator=(const NetlinkRouteSocket&) = delete;

    bool is_open() const { return fd_ >= 0; }

    // Asks for every record of `type` (RTM_GETROUTE, RTM_GETADDR, ...) of one
    // address family and hands each reply message to `on_message`, in the
    // kernel's order. False when the dump could not be sent or read whole.
    bool dump(std::uint16_t type, std::uint8_t family, const std::function<void(const nlmsghdr&)>& on_message);

private:
    int fd_ = -1;
    std::uint32_t sequence_ = 0;
};

}  // namespace sondo
