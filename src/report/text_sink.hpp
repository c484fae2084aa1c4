#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace sondo {

// Where a rendering goes piece by piece (standard output, the -o file, a
// string): a large body passes through in slices and is never copied whole.
using TextSink = std::function<void(std::string_view)>;

// The size of the slices a large text is escaped in.
inline constexpr std::size_t kTextSliceBytes = 64 * 1024;

// Calls `each` with consecutive slices of `text` of about `size` bytes, each
// cut before a byte that is not a UTF-8 continuation byte, so that no
// character (and no ill-formed sequence) is split between two slices. A
// fourth continuation byte in a row belongs to no sequence: cutting there
// splits none.
template <class Each>
void for_each_slice(std::string_view text, std::size_t size, Each&& each) {
    const auto continuation = [text](std::size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.size() - from <= size ? text.size() : from + size;
        std::size_t cut = end;
        for (int step = 0; step < 3 && cut > from && continuation(cut); ++step) --cut;
        if (cut == from || continuation(cut)) {
            // No character starts close enough behind: the next one ahead.
            cut = end;
            for (int step = 0; step < 3 && continuation(cut); ++step) ++cut;
        }
        each(text.substr(from, cut - from));
        from = cut;
    }
}

}  // namespace sondo
