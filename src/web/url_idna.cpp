/*
 * Converts a UTF-8 domain to its ASCII form with ICU's UTS #46 converter. Before that, characters
 * found in the overlay table are replaced, so ICU sees the text with the newer mappings already
 * applied. The result is written straight into the caller's string, which is enlarged for the call
 * and then cut to the real length, or to its old length on failure.
 */
#include "web/url_idna.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>

#include "web/url_idna_overlay.hpp"

namespace sondo {
namespace {

// One converter for the process; ICU allows concurrent use of a UIDNA.
const UIDNA* converter() {
    // Opened on first use; C++ runs this initialiser once even when threads race. A failed open is
    // remembered as null, so later conversions fail as well.
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return idna;
}

// Errors that only the options the URL standard turns off would raise.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The code point at text[i] and its length; text is valid UTF-8.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return {b0, 1};
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    // A sequence cut off by the end of the text counts as one replacement character of length 1,
    // so the caller still moves forward.
    if (i + length > text.size()) return {0xFFFD, 1};
    // Keeps the payload bits of the lead byte: the mask is 0x1F for length 2, 0x0F for 3 and 0x07
    // for 4.
    char32_t cp = b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return {cp, length};
}

// The binary search requires the table to be sorted by code_point.
const IdnaOverlayEntry* find_overlay(char32_t cp) {
    const auto entries = idna_overlay();
    const auto it = std::ranges::lower_bound(entries, cp, {}, &IdnaOverlayEntry::code_point);
    return it != entries.end() && it->code_point == cp ? &*it : nullptr;
}

// Applies the newer mappings ICU lacks. Returns false when nothing changed.
bool apply_overlay(std::string_view domain, std::string& mapped) {
    bool changed = false;
    for (std::size_t i = 0; i < domain.size();) {
        const auto [cp, length] = code_point_at(domain, i);
        const IdnaOverlayEntry* entry = cp >= 0x80 ? find_overlay(cp) : nullptr;
        // Nothing is copied until the first hit; then the untouched start is taken over in one go.
        // When there is no hit, mapped is left alone and the caller keeps its own view.
        if (entry != nullptr && !changed) {
            mapped.assign(domain.substr(0, i));
            changed = true;
        }
        if (entry != nullptr) {
            mapped += entry->mapped;
        } else if (changed) {
            mapped.append(domain.substr(i, length));
        }
        i += length;
    }
    return changed;
}

}  // namespace

std::expected<void, IdnaError> append_domain_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = converter();
    if (idna == nullptr) return std::unexpected(IdnaError::failed);
    std::string overlaid;
    // overlaid is declared outside the condition because domain may point into it until the
    // function returns.
    if (apply_overlay(domain, overlaid)) domain = overlaid;
    const auto length = static_cast<std::int32_t>(domain.size());
    // ICU takes 32-bit lengths; a size that does not survive the cast is refused.
    if (static_cast<std::size_t>(length) != domain.size()) return std::unexpected(IdnaError::failed);

    const std::size_t start = out.size();
    // Mapping seldom grows a domain much; retry once with the exact size if it does.
    std::size_t capacity = std::min<std::size_t>(domain.size() * 2 + 64, INT32_MAX);
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + capacity);
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data() + start,
                                                            static_cast<std::int32_t>(capacity), &info, &status);
        // On overflow ICU returns the length it needs, which becomes the capacity for the second
        // attempt.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = static_cast<std::size_t>(written);
            continue;
        }
        // ICU reports domain errors in info.errors even when status is a success, so both are
        // tested.
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) break;
        out.resize(start + static_cast<std::size_t>(written));
        return {};
    }
    // Reached after an error or a second overflow; removes the working space from the caller's
    // string.
    out.resize(start);
    return std::unexpected(IdnaError::failed);
}

}  // namespace sondo
