#include "engine/inspection_trace.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace sondo {

namespace {

// Both ends of a connection: while it is open no other has them.
using ConnectionEnds = std::tuple<std::string, std::uint16_t, std::string, std::uint16_t>;

bool same_certificate(const HopTrace& a, const HopTrace& b) {
    const auto& x = a.tls->certificate;
    const auto& y = b.tls->certificate;
    return x->subject == y->subject && x->issuer == y->issuer && x->alt_names == y->alt_names &&
           x->not_before == y->not_before && x->not_after == y->not_after;
}

}  // namespace

void mark_shared_certificates(std::vector<HopTrace>& hops) {
    // The hop that shows each connection's certificate, by the connection's ends.
    std::map<ConnectionEnds, std::size_t> shown_by;
    for (std::size_t i = 0; i < hops.size(); ++i) {
        HopTrace& hop = hops[i];
        if (!hop.tls || !hop.tls->certificate || hop.local_port == 0 || !hop.new_connection) continue;
        const ConnectionEnds ends{hop.local_address, hop.local_port, hop.remote_address, hop.remote_port};
        const auto earlier = shown_by.find(ends);
        // A new connection shows its own, even on ends a closed one had.
        if (!*hop.new_connection && earlier != shown_by.end() && same_certificate(hops[earlier->second], hop)) {
            hop.certificate_shown_by = earlier->second + 1;
        } else {
            shown_by.insert_or_assign(ends, i);
        }
    }
}

}  // namespace sondo
