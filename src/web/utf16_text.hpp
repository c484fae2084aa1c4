#pragma once

// Text from the operating system's UTF-16 interfaces (Windows), as UTF-8.

#include <string>
#include <string_view>

namespace sondo {

// Every code unit as the Encoding Standard's UTF-16LE decoder reads it: an
// unpaired surrogate becomes U+FFFD; no byte order mark is looked for.
std::string utf8_from_utf16(std::u16string_view text);

}  // namespace sondo
