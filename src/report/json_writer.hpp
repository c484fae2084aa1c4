#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sondo {

// Writes JSON text straight into a string, with the bytes nlohmann::json's
// dump gives for the same tree (compact, or indented by two spaces), but
// without building the tree: a run writes one element per inspection, and
// the tree's maps and copies cost more than the rest of the writer. Members
// are written in the order given, so callers give them sorted by name, as
// the tree would hold them. Texts that are not UTF-8 get the replacement
// characters the tree's writer puts in their place.
class JsonWriter {
public:
    enum class Layout : std::uint8_t { compact, indented };

    // `margin`: spaces before every line after the first (an element inside
    // an outer document's array).
    JsonWriter(std::string& out, Layout layout, std::size_t margin = 0);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t number);
    void decimal(double number);
    void boolean(bool yes);

    std::string& out() { return out_; }

private:
    void before_value();
    void new_line(std::size_t depth);
    void close(char bracket);

    std::string& out_;
    Layout layout_;
    std::size_t margin_;
    std::vector<bool> empty_;  // one per open container: nothing written in it yet
    bool after_key_ = false;
};

// `text` as the writer escapes it inside quotation marks, appended to `out`.
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace sondo
