#include "report/json_fields.hpp"

#include "report/result_fields.hpp"
#include "report/trace_fields.hpp"

namespace sondo {

namespace {

// nlohmann::json keeps object members in a std::map, which orders names byte
// by byte, so every object comes out sorted by name.
struct ToJson {
    nlohmann::json operator()(std::monostate) const { return ""; }  // object_of writes the blank
    nlohmann::json operator()(const std::string& text) const { return text; }
    // A lent text's slot (see result_json).
    nlohmann::json operator()(std::string_view) const { return ""; }
    nlohmann::json operator()(std::int64_t number) const { return number; }
    nlohmann::json operator()(double number) const { return number; }
    nlohmann::json operator()(bool yes) const { return yes; }
    nlohmann::json operator()(const std::vector<std::string>& entries) const { return entries; }
    nlohmann::json operator()(const NamedValues& pairs) const {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& [name, value] : pairs) array.push_back({name, value});
        return array;
    }
    nlohmann::json operator()(const NameMap& map) const {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [name, value] : map.entries) object[name] = value;
        return object;
    }
    nlohmann::json operator()(const HeadValues& heads) const {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& head : heads) {
            array.push_back(
                {{"status_code", head.status_code}, {"reason", head.reason}, {"headers", (*this)(head.headers)}});
        }
        return array;
    }
};

nlohmann::json blank_json(JsonBlank blank) {
    switch (blank) {
        case JsonBlank::integer: return 0;
        case JsonBlank::decimal: return 0.0;
        case JsonBlank::list: return nlohmann::json::array();
        case JsonBlank::boolean: return false;
        case JsonBlank::text: break;
    }
    return "";
}

template <class Record, class Fields, class FieldOf>
nlohmann::json object_of(const Record& record, const Fields& fields, FieldOf field_of) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& entry : fields) {
        const auto& field = field_of(entry);
        const FieldValue value = field.value(record);
        object[field.key] =
            std::holds_alternative<std::monostate>(value) ? blank_json(field.blank) : std::visit(ToJson{}, value);
    }
    return object;
}

}  // namespace

nlohmann::json result_json(const InspectionResult& result) {
    return object_of(
        result, result_fields(), [](const ResultField& entry) -> const auto& { return entry.field; });
}

nlohmann::json trace_json(const InspectionTrace& trace) {
    nlohmann::json hops = nlohmann::json::array();
    for (const auto& hop : trace.hops) {
        hops.push_back(object_of(
            hop, hop_fields(), [](const Field<HopTrace>& field) -> const auto& { return field; }));
    }
    return hops;
}

}  // namespace sondo
