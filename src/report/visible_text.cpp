/*
 * Copies network text into a report, with control bytes and malformed UTF-8 made visible when the
 * mode asks for it. append_network_text and put_network_text choose between a plain copy and
 * append_visible, which does the scanning; the latter delivers through a sink.
 */
#include "report/visible_text.hpp"

#include "web/utf8_sequence.hpp"

namespace sondo {

namespace {

bool kept_ascii(unsigned char c, TextLayout layout) {
    if (c >= 0x20 && c != 0x7F) return true;
    if (c == '\t') return true;
    return layout == TextLayout::lines && (c == '\n' || c == '\v' || c == '\f' || c == '\r');
}

void append_escaped_byte(std::string& out, unsigned char c) {
    constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0x0F];
}

}  // namespace

void append_network_text(std::string& out, std::string_view text, TextLayout layout, NetworkText mode) {
    if (mode == NetworkText::verbatim) {
        out += text;
    } else {
        append_visible(out, text, layout);
    }
}

void put_network_text(std::string_view text, TextLayout layout, NetworkText mode, const TextSink& put) {
    if (mode == NetworkText::verbatim) {
        put(text);
        return;
    }
    // One buffer serves all slices, so the view passed to put holds only until put returns.
    std::string slice;
    for_each_slice(text, kTextSliceBytes, [&](std::string_view piece) {
        slice.clear();
        append_visible(slice, piece, layout);
        put(slice);
    });
}

void append_visible(std::string& out, std::string_view text, TextLayout layout) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t clean_from = 0;  // start of the run not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = bytes[i];
        std::size_t length = 1;
        bool escape = false;
        if (c < 0x80) {
            escape = !kept_ascii(c, layout);
        } else {
            // Zero means malformed, and then one byte is escaped and the scan resumes at the next.
            // Testing for zero first is what makes reading bytes[i + 1] valid.
            length = utf8_sequence_length(text, i);
            // C1 controls are C2 80..C2 9F; a terminal may act on them as on ESC.
            escape = length == 0 || (c == 0xC2 && bytes[i + 1] < 0xA0);
            if (length == 0) length = 1;
        }
        if (escape) {
            // Flushes the clean run before the escape: for a, 0x1B, b it copies a, writes \x1b and
            // starts the next run at b.
            out.append(text, clean_from, i - clean_from);
            for (std::size_t k = i; k < i + length; ++k) append_escaped_byte(out, bytes[k]);
            clean_from = i + length;
        }
        i += length;
    }
    out.append(text, clean_from, text.size() - clean_from);
}

}  // namespace sondo
