#include "http_client/tls_session.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "http_client/certificate_names.hpp"

namespace sondo {

namespace {

std::string name_text(const X509_NAME* name) {
    if (name == nullptr) return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::chrono::sys_seconds time_of(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return {};
    using namespace std::chrono;
    const sys_days day = year_month_day{year(parts.tm_year + 1900), month(static_cast<unsigned>(parts.tm_mon + 1)),
                                        std::chrono::day(static_cast<unsigned>(parts.tm_mday))};
    return day + hours(parts.tm_hour) + minutes(parts.tm_min) + seconds(parts.tm_sec);
}

std::vector<std::string> alt_names_of(X509* certificate) {
    std::vector<std::string> names;
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (general == nullptr) return names;
    for (int i = 0; i < sk_GENERAL_NAME_num(general); ++i) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(general, i);
        if (entry->type == GEN_DNS) {
            const ASN1_STRING* text = entry->d.dNSName;
            names.push_back("DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                                 static_cast<std::size_t>(ASN1_STRING_length(text))));
        } else if (entry->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* octets = entry->d.iPAddress;
            if (auto name =
                    ip_alt_name({ASN1_STRING_get0_data(octets), static_cast<std::size_t>(ASN1_STRING_length(octets))}))
                names.push_back(std::move(*name));
        }
    }
    GENERAL_NAMES_free(general);
    return names;
}

std::string fingerprint_of(const X509* certificate) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest.data(), &size) != 1) return {};
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

ServerCertificate certificate_of(X509* certificate) {
    ServerCertificate shown;
    shown.subject = name_text(X509_get_subject_name(certificate));
    shown.alt_names = alt_names_of(certificate);
    shown.issuer = name_text(X509_get_issuer_name(certificate));
    shown.not_before = time_of(X509_get0_notBefore(certificate));
    shown.not_after = time_of(X509_get0_notAfter(certificate));
    shown.sha256_fingerprint = fingerprint_of(certificate);
    return shown;
}

// Version, cipher and ALPN as far as the handshake has chosen them. A
// handshake that failed may not have made its cipher current yet: the one
// it was negotiating is the one it chose.
void read_choices(const SSL* ssl, TlsSession& session) {
    session.version = SSL_get_version(ssl);
    const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
    if (cipher == nullptr) cipher = SSL_get_pending_cipher(ssl);
    session.cipher = cipher != nullptr ? SSL_CIPHER_get_name(cipher) : "";
    const unsigned char* alpn = nullptr;
    unsigned alpn_length = 0;
    SSL_get0_alpn_selected(ssl, &alpn, &alpn_length);
    session.alpn.assign(alpn != nullptr ? reinterpret_cast<const char*>(alpn) : "", alpn != nullptr ? alpn_length : 0);
}

TlsSession session_of(const SSL* ssl, X509* certificate) {
    TlsSession session;
    read_choices(ssl, session);
    if (certificate != nullptr) session.certificate = certificate_of(certificate);
    return session;
}

using NotesHandle = std::shared_ptr<HandshakeNotes>;

// The context owns a handle on the notes, dropped with the context: a pooled
// connection may outlive the transfer that opened it.
void free_notes(void*, void* notes, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<NotesHandle*>(notes); }

int notes_index() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &free_notes);
    return index;
}

HandshakeNotes* notes_of(const SSL* ssl) {
    auto* handle = static_cast<NotesHandle*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), notes_index()));
    return handle == nullptr ? nullptr : handle->get();
}

// Called by OpenSSL for each certificate of the chain, the server's own last;
// it only watches and returns OpenSSL's verdict unchanged. The certificate is
// all it notes: what the handshake chooses is read once it has ended.
int on_verify(int verified, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    HandshakeNotes* notes = ssl == nullptr ? nullptr : notes_of(ssl);
    if (notes == nullptr) return verified;
    try {
        if (!notes->session) notes->session.emplace();
        TlsSession& session = *notes->session;
        if (verified == 0 && session.verify_error.empty()) {
            session.verify_error = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
        }
        if (X509* certificate = X509_STORE_CTX_get0_cert(store); certificate != nullptr) {
            session.certificate = certificate_of(certificate);
        }
    } catch (const std::exception&) {
        // No exception may cross OpenSSL; the notes stay as they were.
    }
    return verified;
}

// Called by OpenSSL as the handshake goes; each time a step of it returns,
// the last time when it has ended (done or failed), the notes take what it
// has chosen by then.
void on_handshake_step(const SSL* ssl, int where, int) {
    if ((where & SSL_CB_CONNECT_EXIT) == 0) return;
    HandshakeNotes* notes = notes_of(ssl);
    if (notes == nullptr) return;
    try {
        if (!notes->session) notes->session.emplace();
        read_choices(ssl, *notes->session);
    } catch (const std::exception&) {
        // No exception may cross OpenSSL; the notes stay as they were.
    }
}

using ConnectionHandle = std::shared_ptr<ConnectionNotes>;

// Dropped when libcurl frees the context, which it does as it closes the
// connection (one context per connection).
void free_connection_notes(void*, void* notes, CRYPTO_EX_DATA*, int, long, void*) {
    auto* handle = static_cast<ConnectionHandle*>(notes);
    if (handle == nullptr) return;
    (*handle)->closed = true;
    delete handle;
}

int connection_index() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &free_connection_notes);
    return index;
}

// Called by OpenSSL for each record header it reads, inside libcurl's
// receive loop. A shutdown marked as received makes the read end at once.
void on_record(int write_p, int, int content_type, const void*, std::size_t, SSL* ssl, void*) {
    if (write_p != 0 || content_type != SSL3_RT_HEADER) return;
    const int index = connection_index();
    auto* notes =
        index < 0 ? nullptr : static_cast<ConnectionHandle*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), index));
    if (notes != nullptr && reading_too_long((*notes)->reads)) {
        (*notes)->cut = true;
        SSL_set_shutdown(ssl, SSL_get_shutdown(ssl) | SSL_RECEIVED_SHUTDOWN);
    }
}

SSL* ssl_of(CURL* handle) {
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || info == nullptr ||
        info->backend != CURLSSLBACKEND_OPENSSL || info->internals == nullptr) {
        return nullptr;
    }
    return static_cast<SSL*>(info->internals);
}

}  // namespace

std::shared_ptr<ConnectionNotes> connection_notes(CURL* handle) {
    SSL* ssl = ssl_of(handle);
    const int index = connection_index();
    if (ssl == nullptr || index < 0) return nullptr;
    auto* notes = static_cast<ConnectionHandle*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), index));
    if (notes == nullptr) return nullptr;
    const unsigned char* alpn = nullptr;
    unsigned int alpn_length = 0;
    SSL_get0_alpn_selected(ssl, &alpn, &alpn_length);
    (*notes)->h2 = std::string_view(reinterpret_cast<const char*>(alpn), alpn_length) == "h2";
    return *notes;
}

std::optional<TlsSession> read_tls_session(CURL* handle) {
    SSL* ssl = ssl_of(handle);
    if (ssl == nullptr) return std::nullopt;
    return session_of(ssl, SSL_get0_peer_certificate(ssl));
}

CURLcode watch_tls_context(CURL*, void* ssl_context, void* notes) {
    auto* context = static_cast<SSL_CTX*>(ssl_context);
    SSL_CTX_set_msg_callback(context, &on_record);
    if (const int index = connection_index(); index >= 0) {
        auto* connection = new (std::nothrow) ConnectionHandle(std::make_shared<ConnectionNotes>());
        if (connection != nullptr && SSL_CTX_set_ex_data(context, index, connection) != 1) delete connection;
    }
    const int index = notes_index();
    if (index < 0 || notes == nullptr || !*static_cast<const NotesHandle*>(notes)) return CURLE_OK;
    auto* handle = new (std::nothrow) NotesHandle(*static_cast<const NotesHandle*>(notes));
    if (handle == nullptr) return CURLE_OK;
    delete static_cast<NotesHandle*>(SSL_CTX_get_ex_data(context, index));
    if (SSL_CTX_set_ex_data(context, index, handle) != 1) {
        delete handle;
        return CURLE_OK;
    }
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &on_verify);
    SSL_CTX_set_info_callback(context, &on_handshake_step);
    return CURLE_OK;
}

}  // namespace sondo
