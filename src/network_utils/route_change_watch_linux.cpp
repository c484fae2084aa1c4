#include "network_utils/route_change_watch_linux.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace sondo {

RouteChangeWatch::~RouteChangeWatch() { close(); }

void RouteChangeWatch::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RouteChangeWatch::changed() {
    if (fd_ < 0) {
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (fd_ < 0) return true;
        sockaddr_nl groups{};
        groups.nl_family = AF_NETLINK;
        groups.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
            close();
            return true;
        }
        // Subscribed before the caller's first read: nothing after it is missed.
        return true;
    }
    // Only whether something arrived matters, not what: a small buffer, the
    // rest of each datagram is dropped by the kernel.
    bool arrived = false;
    char buffer[256];
    for (;;) {
        const ssize_t received = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received >= 0) {
            arrived = true;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return arrived;
        // ENOBUFS: notifications were lost, which is a change too. Any other
        // error: start over with a new socket.
        if (errno != ENOBUFS) close();
        return true;
    }
}

}  // namespace sondo
