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

// A value as the writers see it. std::monostate: the record has none, so the
// field is left out (of the text and of the JSON object).
using FieldValue = std::variant<std::monostate, std::string, std::int64_t, double, bool, std::vector<std::string>,
                                NamedValues, NameMap>;

template <class Record>
struct Field {
    std::string_view label;  // in the text forms
    std::string_view key;    // the JSON member name
    FieldValue (*value)(const Record&);
};

}  // namespace sondo
