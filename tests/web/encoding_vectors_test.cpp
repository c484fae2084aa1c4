// Replays the reference vectors of data/encoding_vectors.bin (made by
// tools/encoding/make_vectors.mjs from a faithful implementation of the
// Encoding Standard): label lookups and decodes for every encoding.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "web/encoding.hpp"

namespace sondo {
namespace {

struct Vector {
    std::string input;
    std::string output;
};

struct Section {
    std::string name;
    std::vector<Vector> vectors;
};

class Reader {
public:
    explicit Reader(std::string data) : data_(std::move(data)) {}

    bool done() const { return pos_ >= data_.size(); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(data_.at(pos_++)); }
    std::string bytes(std::size_t n) {
        std::string s = data_.substr(pos_, n);
        if (s.size() != n) throw std::runtime_error("truncated vector file");
        pos_ += n;
        return s;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{byte()} << (8 * i);
        return v;
    }
    std::size_t varint() {
        std::size_t v = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = byte();
            v |= std::size_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) return v;
        }
    }

private:
    std::string data_;
    std::size_t pos_ = 0;
};

std::vector<Section> load_vectors() {
    std::ifstream file(SONDO_ENCODING_VECTORS, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Reader r(std::move(data));
    if (r.bytes(4) != "SEV1") throw std::runtime_error("not a vector file");
    std::vector<Section> sections;
    while (!r.done()) {
        Section section;
        section.name = r.bytes(r.byte());
        const std::uint32_t records = r.u32();
        for (std::uint32_t i = 0; i < records; ++i) {
            if (r.byte() == 1) {
                Vector v;
                v.input = r.bytes(r.varint());
                v.output = r.bytes(r.varint());
                section.vectors.push_back(std::move(v));
                continue;
            }
            const std::string prefix = r.bytes(r.byte());
            const int lo = r.byte();
            const int hi = r.byte();
            for (int b = lo; b <= hi; ++b) {
                Vector v{prefix + static_cast<char>(b), r.bytes(r.varint())};
                section.vectors.push_back(std::move(v));
            }
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

const std::vector<Section>& vectors() {
    static const std::vector<Section> sections = load_vectors();
    return sections;
}

std::string hex(std::string_view s) {
    std::ostringstream out;
    for (const char c : s) {
        static const char digits[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(c);
        out << digits[b >> 4] << digits[b & 15] << ' ';
    }
    return out.str();
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool starts_with_bom(std::string_view s) {
    return s.starts_with("\xEF\xBB\xBF") || s.starts_with("\xFE\xFF") || s.starts_with("\xFF\xFE");
}

TEST(EncodingVectors, LabelsMatchTheReference) {
    std::size_t count = 0;
    for (const Section& section : vectors()) {
        if (section.name != "#labels") continue;
        for (const Vector& v : section.vectors) {
            const auto encoding = encoding_for_label(v.input);
            const std::string got = encoding ? lower(encoding_name(*encoding)) : "";
            EXPECT_EQ(got, v.output) << "label \"" << v.input << "\" (" << hex(v.input) << ")";
            ++count;
        }
    }
    std::cout << "label vectors: " << count << "\n";
    EXPECT_GT(count, 1000u);
}

TEST(EncodingVectors, DecodesMatchTheReference) {
    std::size_t total = 0;
    std::size_t encodings = 0;
    for (const Section& section : vectors()) {
        if (section.name == "#labels") continue;
        const auto encoding = encoding_for_label(section.name);
        ASSERT_TRUE(encoding) << section.name;
        ++encodings;
        std::size_t failures = 0;
        for (const Vector& v : section.vectors) {
            const std::string got = decode(v.input, *encoding);
            if (got != v.output && ++failures <= 10) {
                ADD_FAILURE() << section.name << " input " << hex(v.input) << "\n  expected " << hex(v.output)
                              << "\n  got      " << hex(got);
            }
        }
        EXPECT_EQ(failures, 0u) << section.name << ": " << failures << " of " << section.vectors.size()
                                << " vectors differ";
        std::cout << section.name << ": " << section.vectors.size() << " vectors\n";
        total += section.vectors.size();
    }
    std::cout << "decode vectors: " << total << " over " << encodings << " encodings\n";
    EXPECT_EQ(encodings, 40u);
}

// The same vectors behind a run of ASCII, so that the word-at-a-time paths see
// every case at many alignments: ASCII leaves each decoder in its first state.
// (ASCII after a case could complete a sequence, so none is added there.)
TEST(EncodingVectors, DecodesAfterAnAsciiRunMatchTheReference) {
    std::size_t failures = 0;
    for (const Section& section : vectors()) {
        if (section.name == "#labels" || section.name.starts_with("utf-16") || section.name == "replacement") {
            continue;
        }
        const Encoding encoding = *encoding_for_label(section.name);
        for (const Vector& v : section.vectors) {
            if (starts_with_bom(v.input)) continue;
            const std::string pad(17 + v.input.size() % 16, 'a');
            const std::string got = decode(pad + v.input, encoding);
            if (got != pad + v.output && ++failures <= 10) {
                ADD_FAILURE() << section.name << " input " << hex(v.input) << " behind ASCII";
            }
        }
    }
    EXPECT_EQ(failures, 0u);
}

}  // namespace
}  // namespace sondo
