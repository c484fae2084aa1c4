#include "http_client/tls_session.hpp"

#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "http_client/certificate_names.hpp"
#include "http_client/sha256.hpp"
#include "web/utf16_text.hpp"

namespace sondo {

namespace {

std::string utf8(const wchar_t* text) {
    return text == nullptr ? std::string() : utf8_from_utf16(reinterpret_cast<const char16_t*>(text));
}

// The names OpenSSL gives the versions, so that the trace reads the same.
std::string version_name(DWORD protocol) {
    if ((protocol & SP_PROT_TLS1_3) != 0) return "TLSv1.3";
    if ((protocol & SP_PROT_TLS1_2) != 0) return "TLSv1.2";
    if ((protocol & SP_PROT_TLS1_1) != 0) return "TLSv1.1";
    if ((protocol & SP_PROT_TLS1_0) != 0) return "TLSv1";
    return {};
}

// Most specific part first, as RFC 2253 writes a name.
std::string name_text(CERT_NAME_BLOB* name) {
    constexpr DWORD kStyle = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    const DWORD size = CertNameToStrW(X509_ASN_ENCODING, name, kStyle, nullptr, 0);
    if (size <= 1) return {};
    std::wstring text(size, L'\0');
    CertNameToStrW(X509_ASN_ENCODING, name, kStyle, text.data(), size);
    return utf8(text.c_str());
}

std::chrono::sys_seconds time_of(const FILETIME& time) {
    // 100-nanosecond steps since 1601-01-01.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    if (ticks < kUnixEpoch) return {};
    return std::chrono::sys_seconds(std::chrono::seconds((ticks - kUnixEpoch) / 10000000ULL));
}

std::vector<std::string> alt_names_of(const CERT_INFO& info) {
    std::vector<std::string> names;
    const CERT_EXTENSION* extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
    if (extension == nullptr) return names;
    CERT_ALT_NAME_INFO* decoded = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData, extension->Value.cbData,
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size)) {
        return names;
    }
    for (DWORD i = 0; i < decoded->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = decoded->rgAltEntry[i];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
            names.push_back("DNS:" + utf8(entry.pwszDNSName));
        } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
            if (auto name = ip_alt_name({entry.IPAddress.pbData, entry.IPAddress.cbData}))
                names.push_back(std::move(*name));
        }
    }
    LocalFree(decoded);
    return names;
}

}  // namespace

// libcurl's Schannel backend hands out the security context of the
// connection; each attribute is asked for on its own, and one the system
// does not know is left empty.
std::optional<TlsSession> read_tls_session(CURL* handle) {
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || info == nullptr ||
        info->backend != CURLSSLBACKEND_SCHANNEL || info->internals == nullptr) {
        return std::nullopt;
    }
    auto* context = static_cast<CtxtHandle*>(info->internals);
    TlsSession session;
    SecPkgContext_ConnectionInfo connection{};
    if (QueryContextAttributesW(context, SECPKG_ATTR_CONNECTION_INFO, &connection) == SEC_E_OK) {
        session.version = version_name(connection.dwProtocol);
    }
    SecPkgContext_CipherInfo cipher{};
    cipher.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
    if (QueryContextAttributesW(context, SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK) {
        session.cipher = utf8(cipher.szCipherSuite);
    }
    SecPkgContext_ApplicationProtocol alpn{};
    if (QueryContextAttributesW(context, SECPKG_ATTR_APPLICATION_PROTOCOL, &alpn) == SEC_E_OK &&
        alpn.ProtoNegoStatus == SecApplicationProtocolNegotiationStatus_Success) {
        session.alpn.assign(reinterpret_cast<const char*>(alpn.ProtocolId), alpn.ProtocolIdSize);
    }
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) == SEC_E_OK &&
        certificate != nullptr) {
        CERT_INFO& details = *certificate->pCertInfo;
        ServerCertificate shown;
        shown.subject = name_text(&details.Subject);
        shown.alt_names = alt_names_of(details);
        shown.issuer = name_text(&details.Issuer);
        shown.not_before = time_of(details.NotBefore);
        shown.not_after = time_of(details.NotAfter);
        // The DER form is at hand: the same digest as the OpenSSL build's.
        shown.sha256_fingerprint =
            sha256_hex(std::span<const std::uint8_t>(certificate->pbCertEncoded, certificate->cbCertEncoded));
        session.certificate = std::move(shown);
        CertFreeCertificateContext(certificate);
    }
    return session;
}

// Schannel has no context to hand out before the handshake (libcurl answers
// CURLE_NOT_BUILT_IN to the option): a failed handshake keeps its error only.
// Schannel gives no hook inside libcurl's reads, and no context to keep notes on.
CURLcode watch_tls_context(CURL*, void*, void*) { return CURLE_OK; }

std::shared_ptr<ConnectionNotes> connection_notes(CURL*) { return nullptr; }

}  // namespace sondo
