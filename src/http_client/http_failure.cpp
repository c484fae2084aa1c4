#include "http_client/transfer_failure.hpp"

#include <cerrno>

namespace sondo {

namespace {

// The socket errors libcurl keeps (CURLINFO_OS_ERRNO): errno values, or on
// Windows the Winsock ones.
#ifdef _WIN32
constexpr long kRefused = 10061;          // WSAECONNREFUSED
constexpr long kTimedOut = 10060;         // WSAETIMEDOUT
constexpr long kNetUnreachable = 10051;   // WSAENETUNREACH
constexpr long kHostUnreachable = 10065;  // WSAEHOSTUNREACH
#else
constexpr long kRefused = ECONNREFUSED;
constexpr long kTimedOut = ETIMEDOUT;
constexpr long kNetUnreachable = ENETUNREACH;
constexpr long kHostUnreachable = EHOSTUNREACH;
#endif

bool is_too_many_files(long os_error) {
#ifdef _WIN32
    constexpr long kNoMoreSockets = 10024;  // WSAEMFILE
    if (os_error == kNoMoreSockets) return true;
#endif
    return os_error == EMFILE || os_error == ENFILE;
}

// To the server or to a proxy: libcurl 7.88 does not say which it tried
// (a proxy may be set and the host left out by NO_PROXY).
FailureKind connect_failure(long os_error) {
    switch (os_error) {
        case kTimedOut: return FailureKind::connect_timed_out;
        case kNetUnreachable:
        case kHostUnreachable: return FailureKind::unreachable;
        // A refusal, or no socket error kept: a refusal is by far the likeliest.
        case kRefused:
        default: return FailureKind::connect_refused;
    }
}

bool reached(CURL* handle, CURLINFO step) {
    curl_off_t time = 0;
    curl_easy_getinfo(handle, step, &time);
    return time > 0;
}

// The only limit set is the request's own: it ran out during the lookup,
// the connect, or after.
FailureKind timed_out(CURL* handle) {
    if (!reached(handle, CURLINFO_NAMELOOKUP_TIME_T)) return FailureKind::name_resolution;
    if (!reached(handle, CURLINFO_CONNECT_TIME_T)) return FailureKind::connect_timed_out;
    return FailureKind::time_limit;
}

// Set only when a CONNECT went to a proxy.
bool proxy_refused_tunnel(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &status);
    return status != 0 && (status < 200 || status > 299);
}

}  // namespace

std::string_view failure_kind_name(FailureKind kind) {
    switch (kind) {
        case FailureKind::name_resolution: return "name_resolution";
        case FailureKind::connect_refused: return "connect_refused";
        case FailureKind::connect_timed_out: return "connect_timed_out";
        case FailureKind::unreachable: return "unreachable";
        case FailureKind::time_limit: return "time_limit";
        case FailureKind::tls_handshake: return "tls_handshake";
        case FailureKind::certificate: return "certificate";
        case FailureKind::protocol: return "protocol";
        case FailureKind::connection_lost: return "connection_lost";
        case FailureKind::too_large: return "too_large";
        case FailureKind::redirect: return "redirect";
        case FailureKind::proxy: return "proxy";
        case FailureKind::url: return "url";
        case FailureKind::local_io: return "local_io";
        case FailureKind::other: break;
    }
    return "other";
}

FailureKind failure_kind(CURL* handle, const TransferFailure& failure) {
    // libcurl says "Couldn't connect" when it could not even open a socket.
    if (is_too_many_files(failure.os_error)) return FailureKind::local_io;
    if (failure.refused_by_sink) return FailureKind::too_large;
    // libcurl words these as a lost connection or says nothing.
    if (failure.connection_cut || failure.http2_broken) return FailureKind::protocol;
    if (proxy_refused_tunnel(handle)) return FailureKind::proxy;
    switch (failure.code) {
        case CURLE_COULDNT_RESOLVE_HOST: return FailureKind::name_resolution;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY: return FailureKind::proxy;
        case CURLE_COULDNT_CONNECT: return connect_failure(failure.os_error);
        case CURLE_OPERATION_TIMEDOUT: return timed_out(handle);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED: return FailureKind::tls_handshake;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return FailureKind::certificate;
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_CERTPROBLEM: return FailureKind::local_io;
        case CURLE_UNSUPPORTED_PROTOCOL:  // only http and https are asked for: the reply is not HTTP
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING: return FailureKind::protocol;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR: return FailureKind::connection_lost;
        case CURLE_FILESIZE_EXCEEDED: return FailureKind::too_large;
        case CURLE_OUT_OF_MEMORY:
            // libcurl reports a head line over its 100 KB limit as out of memory.
            return failure.head_complete ? FailureKind::other : FailureKind::too_large;
        case CURLE_URL_MALFORMAT: return FailureKind::url;
        default: return FailureKind::other;
    }
}

}  // namespace sondo
