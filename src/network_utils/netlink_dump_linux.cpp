#include "network_utils/netlink_dump_linux.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <linux/rtnetlink.h>

namespace sondo {

namespace {

// Large enough for the biggest message batch the kernel sends in one dump
// step, so that nothing is cut off.
constexpr std::size_t kReceiveBytes = 32768;

}  // namespace

NetlinkRouteSocket::~NetlinkRouteSocket() { close(); }

NetlinkRouteSocket& NetlinkRouteSocket::for_this_thread() {
    thread_local NetlinkRouteSocket socket;
    return socket;
}

void NetlinkRouteSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    dumping_ = false;
}

bool NetlinkRouteSocket::dump(std::uint16_t type, std::uint8_t family,
                              const std::function<void(const nlmsghdr&)>& on_message) {
    if (dumping_) close();
    if (fd_ < 0) fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd_ < 0) return false;
    dumping_ = true;
    if (!dump_open(type, family, on_message)) {
        // The socket may hold the rest of a reply or be broken: start over next time.
        close();
        return false;
    }
    dumping_ = false;
    return true;
}

bool NetlinkRouteSocket::dump_open(std::uint16_t type, std::uint8_t family,
                                   const std::function<void(const nlmsghdr&)>& on_message) {
    // rtgenmsg is the common head of every dump request's body; the kernel
    // reads only the family from it.
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence_;
    request.body.rtgen_family = family;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = 0;
    do {
        sent = ::sendto(fd_, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                        sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(request.header.nlmsg_len)) return false;

    alignas(nlmsghdr) char buffer[kReceiveBytes];
    for (;;) {
        const ssize_t received = ::recv(fd_, buffer, sizeof buffer, 0);
        if (received < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (received == 0) return false;
        auto remaining = static_cast<unsigned int>(received);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
            if (message->nlmsg_type == NLMSG_DONE) {
                // A dump the kernel had to give up ends with its error here.
                int status = 0;
                if (message->nlmsg_len >= NLMSG_LENGTH(sizeof status)) {
                    std::memcpy(&status, NLMSG_DATA(message), sizeof status);
                }
                return status == 0;
            }
            if (message->nlmsg_type == NLMSG_ERROR) return false;
            on_message(*message);
        }
    }
}

}  // namespace sondo
