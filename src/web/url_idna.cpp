#include "web/url_idna.hpp"

#include <unicode/uidna.h>

#include <cstdint>

namespace sondo {
namespace {

// One converter for the process; ICU allows concurrent use of a UIDNA.
const UIDNA* converter() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                            UIDNA_NONTRANSITIONAL_TO_ASCII |
                                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                        &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return idna;
}

// Errors that only the options the URL standard turns off would raise.
constexpr std::uint32_t ignored_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::expected<void, IdnaError> append_domain_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = converter();
    if (idna == nullptr) return std::unexpected(IdnaError::failed);
    const auto length = static_cast<std::int32_t>(domain.size());
    if (static_cast<std::size_t>(length) != domain.size()) return std::unexpected(IdnaError::failed);

    const std::size_t start = out.size();
    // Mapping seldom grows a domain much; retry once with the exact size if it does.
    std::size_t capacity = domain.size() * 2 + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + capacity);
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t written =
            uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data() + start,
                                   static_cast<std::int32_t>(capacity), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = static_cast<std::size_t>(written);
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) break;
        out.resize(start + static_cast<std::size_t>(written));
        return {};
    }
    out.resize(start);
    return std::unexpected(IdnaError::failed);
}

}  // namespace sondo
