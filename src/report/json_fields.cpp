/*
 * Turns results and traces into JSON objects by walking field tables. Each public function sorts
 * its table by key on first use and keeps that order; `write_object` then asks each field for its
 * value in the record, and `ToJson` writes it according to the type it holds. A field without a
 * value gets its blank, so objects made from one table share the same members.
 */
#include "report/json_fields.hpp"

#include <algorithm>
#include <span>

#include "report/result_fields.hpp"
#include "report/trace_fields.hpp"

namespace sondo {

namespace {

// Writes a field's value; objects come out with their names sorted byte by
// byte, as everywhere in the document.
struct ToJson {
    JsonWriter& writer;

    // `write_object` deals with an absent value before visiting; this overload is here because
    // `std::visit` needs a call for every alternative.
    void operator()(std::monostate) const { writer.string(""); }
    void operator()(const std::string& text) const { writer.string(text); }
    // A lent text's slot (see write_result_json).
    void operator()(std::string_view) const { writer.string(""); }
    void operator()(std::int64_t number) const { writer.integer(number); }
    void operator()(double number) const { writer.decimal(number); }
    void operator()(bool yes) const { writer.boolean(yes); }
    void operator()(const std::vector<std::string>& entries) const {
        writer.begin_array();
        for (const auto& entry : entries) writer.string(entry);
        writer.end_array();
    }
    // Pairs stay in their given order and repeated names are kept: a=1, a=2 becomes
    // [["a","1"],["a","2"]].
    void operator()(const NamedValues& pairs) const {
        writer.begin_array();
        for (const auto& [name, value] : pairs) {
            writer.begin_array();
            writer.string(name);
            writer.string(value);
            writer.end_array();
        }
        writer.end_array();
    }
    void operator()(const NameMap& map) const {
        // One member per name: a repeated name keeps its last value.
        std::vector<const std::pair<std::string, std::string>*> sorted;
        sorted.reserve(map.entries.size());
        for (const auto& entry : map.entries) sorted.push_back(&entry);
        // Stability matters: entries with equal names keep their input order, so the last of a
        // group is the last one given.
        std::ranges::stable_sort(sorted, {}, [](const auto* entry) -> const std::string& { return entry->first; });
        writer.begin_object();
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            // With a=1, b=2, a=3 the sorted order is a=1, a=3, b=2; a=1 is passed over because the
            // next entry has the same name.
            if (i + 1 < sorted.size() && sorted[i + 1]->first == sorted[i]->first) continue;
            writer.key(sorted[i]->first);
            writer.string(sorted[i]->second);
        }
        writer.end_object();
    }
    // The writer does not sort members, so the calls below must stay in name order: headers,
    // reason, status_code.
    void operator()(const HeadValues& heads) const {
        writer.begin_array();
        for (const auto& head : heads) {
            writer.begin_object();
            writer.key("headers");
            (*this)(head.headers);
            writer.key("reason");
            writer.string(head.reason);
            writer.key("status_code");
            writer.integer(head.status_code);
            writer.end_object();
        }
        writer.end_array();
    }
};

void write_blank(JsonWriter& writer, JsonBlank blank) {
    switch (blank) {
        case JsonBlank::integer: writer.integer(0); return;
        case JsonBlank::decimal: writer.decimal(0.0); return;
        case JsonBlank::list:
            writer.begin_array();
            writer.end_array();
            return;
        case JsonBlank::boolean: writer.boolean(false); return;
        case JsonBlank::text: break;
    }
    writer.string("");
}

// A table's fields in the order of their names, worked out once.
template <class Record>
std::vector<const Field<Record>*> sorted_by_key(std::span<const Field<Record>* const> fields) {
    // Only pointers are sorted; the fields stay in their table, which must outlive the returned
    // list. The callers keep that list for the rest of the program.
    std::vector<const Field<Record>*> sorted(fields.begin(), fields.end());
    std::ranges::sort(sorted, {}, [](const Field<Record>* field) { return field->key; });
    return sorted;
}

template <class Record>
void write_object(JsonWriter& writer, const Record& record, const std::vector<const Field<Record>*>& fields) {
    writer.begin_object();
    for (const Field<Record>* field : fields) {
        writer.key(field->key);
        const FieldValue value = field->value(record);
        if (std::holds_alternative<std::monostate>(value)) {
            write_blank(writer, field->blank);
        } else {
            std::visit(ToJson{writer}, value);
        }
    }
    writer.end_object();
}

}  // namespace

void write_result_json(JsonWriter& writer, const InspectionResult& result) {
    static const auto fields = [] {
        std::vector<const Field<InspectionResult>*> all;
        // The reference is essential: a copy of the entry would end with the loop step and leave a
        // dangling pointer in the list.
        for (const ResultField& entry : result_fields()) all.push_back(&entry.field);
        return sorted_by_key<InspectionResult>(all);
    }();
    write_object(writer, result, fields);
}

void write_trace_json(JsonWriter& writer, const InspectionTrace& trace) {
    static const auto fields = [] {
        std::vector<const Field<HopTrace>*> all;
        for (const Field<HopTrace>& field : hop_fields()) all.push_back(&field);
        return sorted_by_key<HopTrace>(all);
    }();
    writer.begin_array();
    // Hops are written in trace order; a trace without hops gives an empty array.
    for (const auto& hop : trace.hops) write_object(writer, hop, fields);
    writer.end_array();
}

}  // namespace sondo
