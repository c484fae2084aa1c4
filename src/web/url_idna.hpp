#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sondo {

enum class IdnaError { failed };

// UTS #46 ToASCII of a UTF-8 domain with the URL standard's options:
// non-transitional, CheckBidi and CheckJoiners on, UseSTD3ASCIIRules,
// CheckHyphens and VerifyDnsLength off. Appends the result to out.
// The domain must be valid UTF-8. Callers lower-case pure ASCII domains
// themselves; those are never validated.
std::expected<void, IdnaError> append_domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace sondo
