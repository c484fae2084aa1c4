/*
 * Appends JSON text to the caller's string, working out commas and line breaks from a stack with
 * one flag per open container. Keys and values alike start with `before_value`, which places the
 * separator, and `close` pops the stack. Nothing checks the order of calls: each begin needs its
 * end, and inside an object each key needs exactly one value after it.
 */
#include "report/json_writer.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "web/unicode_text.hpp"

namespace sondo {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
    const auto plain = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte != '"' && byte != '\\';
    };
    bool ascii = true;
    // Pure ASCII is valid UTF-8 already, so only texts with a high byte pay for the validity
    // check.
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii && !is_valid_utf8(text)) {
        // Where each replacement character goes is the tree writer's rule:
        // let it say.
        const std::string escaped = nlohmann::json(std::string(text)).dump(-1, ' ', false, kReplace);
        // The dump comes with its own quotation marks; the first and last characters are dropped
        // because the caller writes them.
        out.append(escaped, 1, escaped.size() - 2);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    while (!text.empty()) {
        // Plain characters are copied a run at a time. For a"b the run is 1: a is copied, \" is
        // written, two characters are dropped, and b is the next run.
        const auto run = static_cast<std::size_t>(std::ranges::find_if_not(text, plain) - text.begin());
        out.append(text.substr(0, run));
        if (run == text.size()) return;
        switch (const char c = text[run]) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
        }
        text.remove_prefix(run + 1);
    }
}

JsonWriter::JsonWriter(std::string& out, Layout layout, std::size_t margin)
    : out_(out), layout_(layout), margin_(margin) {}

void JsonWriter::new_line(std::size_t depth) {
    out_ += '\n';
    out_.append(margin_ + 2 * depth, ' ');
}

void JsonWriter::before_value() {
    // A value after its key belongs on the key's line and takes no comma; the key has already
    // placed the separator for both.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    if (layout_ == Layout::indented) new_line(empty_.size());
}

void JsonWriter::key(std::string_view name) {
    before_value();
    out_ += '"';
    append_json_escaped(out_, name);
    out_ += layout_ == Layout::indented ? "\": " : "\":";
    after_key_ = true;
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    empty_.push_back(true);
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
    // An empty container closes on its opening line, as [] or {}, in the indented layout too.
    // Otherwise the bracket is indented by the depth left after the pop, which is that of the
    // container itself.
    const bool was_empty = empty_.back();
    empty_.pop_back();
    if (!was_empty && layout_ == Layout::indented) new_line(empty_.size());
    out_ += bracket;
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::end_array() { close(']'); }

void JsonWriter::string(std::string_view text) {
    before_value();
    out_ += '"';
    append_json_escaped(out_, text);
    out_ += '"';
}

void JsonWriter::integer(std::int64_t number) {
    before_value();
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // always fits and its error code needs no look.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out_.append(digits, end);
}

void JsonWriter::decimal(double number) {
    before_value();
    // Few per element (the trace's milliseconds): the tree writer's own
    // shortest form, "1.0" for whole numbers included.
    out_ += nlohmann::json(number).dump();
}

void JsonWriter::boolean(bool yes) {
    before_value();
    out_ += yes ? "true" : "false";
}

}  // namespace sondo
