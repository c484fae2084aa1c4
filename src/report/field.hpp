#pragma once

// One description of a record's fields, read by every rendering of it (the
// text report, the trace section, the JSON document, the window): in the
// manner of curl's own -w table, a field is its label, its JSON member name
// and the reading of its value; the writers only lay values out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sondo {

// Name and value pairs kept in order, repeats included (a JSON array of
// pairs).
using NamedValues = std::vector<std::pair<std::string, std::string>>;

// One value per name (a JSON object, names sorted).
struct NameMap {
    NamedValues entries;
    bool operator==(const NameMap&) const = default;
};

// A response head that came before the final one (a JSON object of
// "status_code", "reason" and "headers").
struct HeadValue {
    std::int64_t status_code = 0;
    std::string reason;
    NamedValues headers;
    bool operator==(const HeadValue&) const = default;
};
using HeadValues = std::vector<HeadValue>;

// A value as the writers see it. std::monostate: the record has none, so the
// text leaves the line out and the JSON object writes the field's blank.
// std::string_view: a text of the record that may be most of the process's
// memory (the body), lent rather than copied; the writers pass it through in
// slices.
using FieldValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, std::vector<std::string>,
                                NamedValues, NameMap, std::string_view, HeadValues>;

// What the JSON object writes for a field that has no value: every member is
// always there and never null, so a missing text is "", a missing number 0
// (0.0 for milliseconds), a missing list [], a missing yes/no false.
enum class JsonBlank : std::uint8_t { text, integer, decimal, list, boolean };

template <class Record>
struct Field {
    std::string_view label;  // in the text forms; empty: the field is JSON's alone
    std::string_view key;    // the JSON member name
    FieldValue (*value)(const Record&);
    JsonBlank blank = JsonBlank::text;
};

}  // namespace sondo
