// Decoders of the Chinese, Japanese and Korean multi-byte encodings. Each is
// the standard's state machine over the bytes; "restore to the queue" means
// reading the same input bytes again, so it moves the position back. The
// position `n` stands for the end of the queue.

#include <algorithm>
#include <cstdint>

#include "web/encoding_decoders.hpp"
#include "web/encoding_tables.hpp"

namespace sondo::decoders {
namespace {

namespace t = encoding_tables;

// Lies below any byte value, so it fails is_ascii and the byte range tests here, and a state
// machine can test it like any other byte.
constexpr int end_of_queue = -1;

// The lower bound keeps end_of_queue, which is also below 0x80, from counting as ASCII.
inline bool is_ascii(int byte) { return byte >= 0 && byte < 0x80; }

inline bool in_range(int byte, int lo, int hi) { return byte >= lo && byte <= hi; }

// Index lookups; 0 when the pointer has no code point.
inline char32_t lookup(const char16_t* index, std::size_t size, std::uint32_t pointer) {
    // A pointer past the end and an empty entry both give 0, so callers have one value to test.
    // The pointer must already be known not to be negative when it is cast to unsigned.
    return pointer < size ? index[pointer] : 0;
}

// Serves big5, whose index holds char32_t entries and so has room for code points above U+FFFF.
inline char32_t lookup(const char32_t* index, std::size_t size, std::uint32_t pointer) {
    return pointer < size ? index[pointer] : 0;
}

// Maps the pointer of a four-byte sequence. The table holds only the start of each run of
// consecutive code points; the offset within the run is added to the run's first code point.
// Returns 0 for a pointer outside the runs.
char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
    // The first test is the gap between the runs below U+10000 and the one that starts at 189000
    // with U+10000. The last pointer, 1237575, is 0xFFFFF further on and so gives U+10FFFF.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    // Bytes 0x81 0x35 0xF4 0x37 give this pointer: 5 * 1260 + 115 * 10 + 7. It is answered before
    // the search and never reaches the table.
    if (pointer == 7457) return 0xE7C7;
    // Finds the first run that starts after the pointer, so the run before it holds the pointer.
    // This needs the table sorted by pointer and its first run to start at 0; otherwise `it - 1`
    // could point before the table.
    const auto it = std::upper_bound(t::gb18030_ranges.begin(), t::gb18030_ranges.end(), pointer,
                                     [](std::uint32_t p, const t::Gb18030Range& r) { return p < r.pointer; });
    const auto& range = *(it - 1);
    return range.code_point + (pointer - range.pointer);
}

// The input bytes; the position `size` reads as the end of the queue.
struct Input {
    // Not owned: the caller's bytes must outlive the Input. Unsigned, so that bytes from 0x80 up
    // compare as 128..255 and not as negative numbers.
    const unsigned char* data;
    std::size_t size;

    int at(std::size_t i) const { return i < size ? data[i] : end_of_queue; }
};

Input input_of(std::string_view bytes) { return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}; }

// Copies the ASCII run at in.data[i..) to the sink; returns the new position.
inline std::size_t copy_ascii(const Input& in, std::size_t i, Utf8Sink& sink) {
    const std::size_t start = i;
    while (i < in.size && in.data[i] < 0x80) ++i;
    sink.append(reinterpret_cast<const char*>(in.data) + start, i - start);
    return i;
}

// Copies runs of ASCII and of well-formed two-byte sequences, the common
// case, without going through the state machine. `pair` gives the code point
// of a lead and a trail byte, or 0 where it leaves the bytes to the state
// machine; it is only called in the state machine's first state. Returns the
// position of the first byte left.
template <typename Pair>
inline std::size_t copy_simple_runs(const Input& in, std::size_t i, Utf8Sink& sink, Pair pair) {
    // Each round takes one ASCII run and then the pairs after it. Text that switches between the
    // two, such as markup around Chinese words, stays in this loop until a round consumes nothing.
    for (;;) {
        const std::size_t start = i;
        i = copy_ascii(in, i, sink);
        // A lead byte in the last position has no trail to pair with; it is left for the state
        // machine, which reports it as cut short.
        while (i + 1 < in.size) {
            const char32_t code_point = pair(in.data[i], in.data[i + 1]);
            // 0 does not have to mean malformed: the first two bytes of a four-byte gb18030
            // sequence end up here as well.
            if (code_point == 0) break;
            sink.put(code_point);
            i += 2;
        }
        if (i == start) return i;
    }
}

// Each lead byte has 190 trail values, 63 in 0x40..0x7E and 127 in 0x80..0xFE. Subtracting 0x41 in
// the upper part closes the hole at 0x7F: 0x7E gives 62 and 0x80 gives 63. A digit as trail gives
// 0, since it starts a four-byte sequence.
char32_t gb18030_pair(int lead, int trail) {
    if (!in_range(lead, 0x81, 0xFE) || !(in_range(trail, 0x40, 0x7E) || in_range(trail, 0x80, 0xFE))) {
        return 0;
    }
    return lookup(t::gb18030, t::gb18030_size,
                  static_cast<std::uint32_t>((lead - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41)));
}

// -1 when the bytes are not a lead and a trail byte.
int big5_pointer(int lead, int trail) {
    // There are 157 trail values for each lead, 63 and then 94; 0xA1 - 0x62 is 63, the value after
    // that of 0x7E. Bytes 0x88 0x62 give 7 * 157 + 34 = 1133. Failure is -1 because 0 is a valid
    // pointer.
    if (!in_range(lead, 0x81, 0xFE) || !(in_range(trail, 0x40, 0x7E) || in_range(trail, 0xA1, 0xFE))) {
        return -1;
    }
    return (lead - 0x81) * 157 + trail - (trail < 0x7F ? 0x40 : 0x62);
}

char32_t big5_pair(int lead, int trail) {
    const int pointer = big5_pointer(lead, trail);
    // The pointers that stand for two code points are left to the state machine.
    if (pointer < 0 || pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) return 0;
    return lookup(t::big5, t::big5_size, static_cast<std::uint32_t>(pointer));
}

char32_t euc_jp_pair(int lead, int trail) {
    // The prefixes 0x8E and 0x8F lie below 0xA1, so their sequences are left to the state machine.
    // Bytes 0xA4 0xA2 give 3 * 94 + 1 = 283, which is U+3042.
    if (!in_range(lead, 0xA1, 0xFE) || !in_range(trail, 0xA1, 0xFE)) return 0;
    return lookup(t::jis0208, t::jis0208_size, static_cast<std::uint32_t>((lead - 0xA1) * 94 + trail - 0xA1));
}

char32_t shift_jis_pair(int lead, int trail) {
    if (!(in_range(lead, 0x81, 0x9F) || in_range(lead, 0xE0, 0xFC)) ||
        !(in_range(trail, 0x40, 0x7E) || in_range(trail, 0x80, 0xFC))) {
        return 0;
    }
    // Two holes are closed here. Lead 0x9F gives 30 and 0xE0 gives 31; trail 0x7E gives 62 and
    // 0x80 gives 63. Bytes 0x82 0xA0 give 188 + 95 = 283, the same jis0208 pointer that EUC-JP
    // reaches with 0xA4 0xA2.
    const int pointer = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
    // Leads 0xF0..0xF9 map by arithmetic to the private use code points U+E000..U+E757, without
    // the index.
    if (in_range(pointer, 8836, 10715)) return static_cast<char32_t>(0xE000 - 8836 + pointer);
    return lookup(t::jis0208, t::jis0208_size, static_cast<std::uint32_t>(pointer));
}

char32_t euc_kr_pair(int lead, int trail) {
    // The trail range has no hole, so one offset is enough. Bytes 0xB0 0xA1 give 47 * 190 + 96 =
    // 9026, which is U+AC00.
    if (!in_range(lead, 0x81, 0xFE) || !in_range(trail, 0x41, 0xFE)) return 0;
    return lookup(t::euc_kr, t::euc_kr_size, static_cast<std::uint32_t>((lead - 0x81) * 190 + trail - 0x41));
}

// Puts the code point a lead and a trail byte gave, or U+FFFD when they gave
// none; an ASCII trail byte is then restored to the queue.
inline void put_pair(Utf8Sink& sink, char32_t code_point, int trail, std::size_t& i) {
    if (code_point != 0) {
        sink.put(code_point);
        return;
    }
    // `i` is already past the trail byte, so one step back makes it the next byte read. A stray
    // lead before "<" thus costs one U+FFFD and keeps the "<"; a trail byte from 0x80 up is
    // swallowed together with the lead.
    if (is_ascii(trail)) --i;
    sink.put_replacement();
}

}  // namespace

void decode_gb18030(std::string_view bytes, std::string& out) {
    const Input in = input_of(bytes);
    // Two input bytes commonly become three of UTF-8, hence the half on top. It is only an
    // estimate: a lone 0x80 becomes three bytes, and the string can still grow.
    out.reserve(out.size() + in.size + in.size / 2);
    Utf8Sink sink(out);
    // The pending bytes are the state. Zero can mean "none" because a stored byte is at least
    // 0x30, and a later one is set only while the earlier ones are, so the tests below go from
    // third to first.
    int first = 0;
    int second = 0;
    int third = 0;
    std::size_t i = 0;
    for (;;) {
        // Only with nothing pending, since the fast path would take a trail byte for the start of
        // a character. It also consumes all ASCII, which the branches for a first byte rely on.
        if (first == 0) i = copy_simple_runs(in, i, sink, gb18030_pair);
        const int byte = in.at(i++);
        if (byte == end_of_queue) {
            // However many bytes are pending, a sequence cut short gives one U+FFFD.
            if (first != 0 || second != 0 || third != 0) sink.put_replacement();
            return;
        }
        if (third != 0) {
            if (!in_range(byte, 0x30, 0x39)) {
                // Only the first byte is lost to the error. For 0x81 0x30 0x81 0x20 the position
                // goes from 4 to 1, and the output is U+FFFD, "0", U+FFFD, space.
                i -= 3;  // second, third and byte are read again
                first = second = third = 0;
                sink.put_replacement();
                continue;
            }
            // A mixed-radix number: the second and fourth bytes have 10 values, the third has 126.
            // Bytes 0x90 0x30 0x81 0x30 give 15 * 12600 = 189000, which is U+10000.
            const std::uint32_t pointer = (static_cast<std::uint32_t>(first - 0x81) * (10 * 126 * 10)) +
                                          (static_cast<std::uint32_t>(second - 0x30) * (10 * 126)) +
                                          (static_cast<std::uint32_t>(third - 0x81) * 10) +
                                          static_cast<std::uint32_t>(byte - 0x30);
            first = second = third = 0;
            const char32_t code_point = gb18030_ranges_code_point(pointer);
            if (code_point == 0) {
                sink.put_replacement();
            } else {
                sink.put(code_point);
            }
            continue;
        }
        if (second != 0) {
            if (in_range(byte, 0x81, 0xFE)) {
                third = byte;
                continue;
            }
            i -= 2;  // second and byte are read again
            first = second = 0;
            sink.put_replacement();
            continue;
        }
        if (first != 0) {
            if (in_range(byte, 0x30, 0x39)) {
                second = byte;
                continue;
            }
            put_pair(sink, gb18030_pair(first, byte), byte, i);
            first = 0;
            continue;
        }
        if (byte == 0x80) {
            sink.put(0x20AC);
        } else if (in_range(byte, 0x81, 0xFE)) {
            first = byte;
        } else {
            // Just 0xFF gets here, as ASCII was taken by copy_simple_runs.
            sink.put_replacement();
        }
    }
}

void decode_big5(std::string_view bytes, std::string& out) {
    const Input in = input_of(bytes);
    out.reserve(out.size() + in.size + in.size / 2);
    Utf8Sink sink(out);
    int lead = 0;
    std::size_t i = 0;
    for (;;) {
        if (lead == 0) i = copy_simple_runs(in, i, sink, big5_pair);
        const int byte = in.at(i++);
        if (byte == end_of_queue) {
            if (lead != 0) sink.put_replacement();
            return;
        }
        if (lead != 0) {
            const int pointer = big5_pointer(lead, byte);
            // Cleared before the switch, because its cases go straight on to the next byte and
            // must leave no lead pending.
            lead = 0;
            // Four pointers stand for a letter with a combining mark.
            switch (pointer) {
                case 1133:
                    sink.put(0xCA);
                    sink.put(0x304);
                    continue;
                case 1135:
                    sink.put(0xCA);
                    sink.put(0x30C);
                    continue;
                case 1164:
                    sink.put(0xEA);
                    sink.put(0x304);
                    continue;
                case 1166:
                    sink.put(0xEA);
                    sink.put(0x30C);
                    continue;
                default: break;
            }
            put_pair(sink, pointer < 0 ? 0 : lookup(t::big5, t::big5_size, static_cast<std::uint32_t>(pointer)), byte,
                     i);
            continue;
        }
        if (in_range(byte, 0x81, 0xFE)) {
            lead = byte;
        } else {
            // Reached by 0x80 and 0xFF. An ASCII byte would be replaced here too, so
            // copy_simple_runs has to run before each read without a lead.
            sink.put_replacement();
        }
    }
}

void decode_euc_jp(std::string_view bytes, std::string& out) {
    const Input in = input_of(bytes);
    out.reserve(out.size() + in.size + in.size / 2);
    Utf8Sink sink(out);
    int lead = 0;
    // Set while the trail byte of a three-byte sequence is awaited; it selects the index for that
    // one character.
    bool jis0212 = false;
    std::size_t i = 0;
    for (;;) {
        if (lead == 0) i = copy_simple_runs(in, i, sink, euc_jp_pair);
        const int byte = in.at(i++);
        if (byte == end_of_queue) {
            if (lead != 0) sink.put_replacement();
            return;
        }
        // Half-width katakana: 0x8E 0xB1 gives U+FF71.
        if (lead == 0x8E && in_range(byte, 0xA1, 0xDF)) {
            lead = 0;
            sink.put(static_cast<char32_t>(0xFF61 - 0xA1 + byte));
            continue;
        }
        if (lead == 0x8F && in_range(byte, 0xA1, 0xFE)) {
            jis0212 = true;
            // The second byte takes the place of the 0x8F prefix as lead. Being at least 0xA1, it
            // cannot match the two prefix tests again, and being nonzero it keeps the fast path,
            // which knows only jis0208, from running.
            lead = byte;
            continue;
        }
        if (lead != 0) {
            const int l = lead;
            lead = 0;
            char32_t code_point = 0;
            // `l` may still be 0x8E or 0x8F when a wrong byte followed the prefix; the code point
            // then stays 0 and put_pair reports the error.
            if (in_range(l, 0xA1, 0xFE) && in_range(byte, 0xA1, 0xFE)) {
                const auto pointer = static_cast<std::uint32_t>((l - 0xA1) * 94 + byte - 0xA1);
                code_point = jis0212 ? lookup(t::jis0212, t::jis0212_size, pointer)
                                     : lookup(t::jis0208, t::jis0208_size, pointer);
            }
            // Reset on failure as well, or the next two-byte character would be looked up in
            // jis0212.
            jis0212 = false;
            put_pair(sink, code_point, byte, i);
            continue;
        }
        if (byte == 0x8E || byte == 0x8F || in_range(byte, 0xA1, 0xFE)) {
            lead = byte;
        } else {
            sink.put_replacement();
        }
    }
}

void decode_iso_2022_jp(std::string_view bytes, std::string& out) {
    enum class State { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
    const Input in = input_of(bytes);
    out.reserve(out.size() + in.size + in.size / 2);
    Utf8Sink sink(out);
    // There is no fast path in this decoder, because the meaning of a byte below 0x80 depends on
    // the character set in force. `state` is the step the machine is at; `output_state` remembers
    // the set last selected, to return to after a bad escape sequence.
    State state = State::ascii;
    State output_state = State::ascii;
    int lead = 0;
    // True from a recognised escape sequence until the next byte that is read as text or a failed
    // escape sequence.
    bool output = false;
    std::size_t i = 0;
    for (;;) {
        const int byte = in.at(i++);
        switch (state) {
            case State::ascii:
            case State::roman:
            case State::katakana:
            case State::lead_byte:
                // Tested before `output` is cleared, so that an escape sequence directly after
                // another can still be noticed.
                if (byte == 0x1B) {
                    state = State::escape_start;
                    continue;
                }
                if (byte == end_of_queue) return;
                output = false;
                if (state == State::ascii) {
                    // The shift controls 0x0E and 0x0F are errors although they are ASCII; 0x1B
                    // was handled above.
                    if (is_ascii(byte) && byte != 0x0E && byte != 0x0F) {
                        sink.put(static_cast<char32_t>(byte));
                    } else {
                        sink.put_replacement();
                    }
                } else if (state == State::roman) {
                    if (byte == 0x5C) {
                        sink.put(0xA5);
                    } else if (byte == 0x7E) {
                        sink.put(0x203E);
                    } else if (is_ascii(byte) && byte != 0x0E && byte != 0x0F) {
                        sink.put(static_cast<char32_t>(byte));
                    } else {
                        sink.put_replacement();
                    }
                } else if (state == State::katakana) {
                    if (in_range(byte, 0x21, 0x5F)) {
                        sink.put(static_cast<char32_t>(0xFF61 - 0x21 + byte));
                    } else {
                        sink.put_replacement();
                    }
                } else if (in_range(byte, 0x21, 0x7E)) {
                    lead = byte;
                    state = State::trail_byte;
                } else {
                    sink.put_replacement();
                }
                continue;
            case State::trail_byte:
                // An escape in the middle of a pair drops the lead with one U+FFFD, and the escape
                // sequence itself is still honoured.
                if (byte == 0x1B) {
                    state = State::escape_start;
                    sink.put_replacement();
                    continue;
                }
                state = State::lead_byte;
                if (in_range(byte, 0x21, 0x7E)) {
                    // The same 94 by 94 grid as in EUC-JP, but based at 0x21: bytes 0x24 0x22 give
                    // 283, U+3042.
                    const auto pointer = static_cast<std::uint32_t>((lead - 0x21) * 94 + byte - 0x21);
                    const char32_t code_point = lookup(t::jis0208, t::jis0208_size, pointer);
                    if (code_point != 0) {
                        sink.put(code_point);
                    } else {
                        sink.put_replacement();
                    }
                    continue;
                }
                // The state is lead_byte by now, so the end is read again there and finishes the
                // decoding after this one U+FFFD. Any other bad trail byte is consumed with its
                // lead, even an ASCII one.
                if (byte == end_of_queue) --i;
                sink.put_replacement();
                continue;
            case State::escape_start:
                if (byte == 0x24 || byte == 0x28) {
                    // `lead` is free at this point and holds the middle byte of the escape
                    // sequence.
                    lead = byte;
                    state = State::escape;
                    continue;
                }
                // Only the 0x1B becomes U+FFFD; what follows it is decoded in the character set
                // that was in force before.
                --i;  // the byte, or the end of the queue, is read again
                output = false;
                state = output_state;
                sink.put_replacement();
                continue;
            case State::escape: {
                const int l = lead;
                lead = 0;
                bool matched = true;
                // The end of the queue needs no test of its own: it matches none of these and
                // takes the failure path below.
                if (l == 0x28 && byte == 0x42) {
                    state = State::ascii;
                } else if (l == 0x28 && byte == 0x4A) {
                    state = State::roman;
                } else if (l == 0x28 && byte == 0x49) {
                    state = State::katakana;
                } else if (l == 0x24 && (byte == 0x40 || byte == 0x42)) {
                    state = State::lead_byte;
                } else {
                    matched = false;
                }
                if (matched) {
                    output_state = state;
                    const bool had_output = output;
                    // For 0x1B 0x24 0x42 0x1B 0x28 0x42 the second sequence finds the flag set and
                    // adds a U+FFFD, yet still switches to ASCII. The first sequence of the input
                    // adds none, as the flag starts false.
                    output = true;
                    // Two escape sequences in a row with nothing between are an error.
                    if (had_output) sink.put_replacement();
                    continue;
                }
                i -= 2;  // lead and byte (or lead and the end of the queue) are read again
                output = false;
                state = output_state;
                sink.put_replacement();
                continue;
            }
        }
    }
}

void decode_shift_jis(std::string_view bytes, std::string& out) {
    const Input in = input_of(bytes);
    out.reserve(out.size() + in.size + in.size / 2);
    Utf8Sink sink(out);
    int lead = 0;
    std::size_t i = 0;
    for (;;) {
        if (lead == 0) i = copy_simple_runs(in, i, sink, shift_jis_pair);
        const int byte = in.at(i++);
        if (byte == end_of_queue) {
            if (lead != 0) sink.put_replacement();
            return;
        }
        if (lead != 0) {
            // The lead is passed on before it is cleared; put_pair may move `i` back, and the next
            // round then starts at that byte with the fast path.
            put_pair(sink, shift_jis_pair(lead, byte), byte, i);
            lead = 0;
            continue;
        }
        if (byte == 0x80) {
            sink.put(0x80);
        } else if (in_range(byte, 0xA1, 0xDF)) {
            // One-byte half-width katakana, 0xB1 giving U+FF71. shift_jis_pair does not accept
            // these values as leads, so they always come through here.
            sink.put(static_cast<char32_t>(0xFF61 - 0xA1 + byte));
        } else if (in_range(byte, 0x81, 0x9F) || in_range(byte, 0xE0, 0xFC)) {
            lead = byte;
        } else {
            // Left over are 0xA0 and 0xFD..0xFF.
            sink.put_replacement();
        }
    }
}

void decode_euc_kr(std::string_view bytes, std::string& out) {
    const Input in = input_of(bytes);
    out.reserve(out.size() + in.size + in.size / 2);
    Utf8Sink sink(out);
    int lead = 0;
    std::size_t i = 0;
    for (;;) {
        if (lead == 0) i = copy_simple_runs(in, i, sink, euc_kr_pair);
        const int byte = in.at(i++);
        if (byte == end_of_queue) {
            // A lone lead at the end of the input is one error.
            if (lead != 0) sink.put_replacement();
            return;
        }
        if (lead != 0) {
            put_pair(sink, euc_kr_pair(lead, byte), byte, i);
            lead = 0;
            continue;
        }
        if (in_range(byte, 0x81, 0xFE)) {
            lead = byte;
        } else {
            // Reached by 0x80 and 0xFF, which are no lead bytes.
            sink.put_replacement();
        }
    }
}

}  // namespace sondo::decoders
