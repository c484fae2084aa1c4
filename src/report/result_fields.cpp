/*
 * Holds the one table that ties each result field to its label, JSON name, reader function and
 * text layout. The text report follows the rows as they stand, while the JSON writer sorts them by
 * name, so moving a row changes only the text.
 */
#include "report/result_fields.hpp"

#include <array>

namespace sondo {

namespace {

// The map's own order, unsorted: the JSON writer sorts names itself.
NameMap headers_of(const InspectionResult& result) { return NameMap{{result.headers.begin(), result.headers.end()}}; }

// Row order carries meaning: `line_if_changed` compares with the row just before, so the final URL
// must directly follow the requested one. The body's reader lends a view into the record, valid
// only while that result lives unchanged.
constexpr std::array<ResultField, 8> kResultFields{{
    {{"Your requested address is:", "requested_url",
      [](const InspectionResult& r) -> FieldValue { return r.requested_url; }},
     ReportLayout::line},
    {{"Final URL (after redirects):", "final_url", [](const InspectionResult& r) -> FieldValue { return r.final_url; }},
     ReportLayout::line_if_changed},
    {{"Your IP(s):", "client_ips", [](const InspectionResult& r) -> FieldValue { return r.client_ips; }},
     ReportLayout::addresses},
    {{"Responded IP(s):", "server_ips", [](const InspectionResult& r) -> FieldValue { return r.server_ips; }},
     ReportLayout::addresses},
    {{"Responded status code:", "status_code",
      [](const InspectionResult& r) -> FieldValue { return std::int64_t{r.status_code}; }},
     ReportLayout::line_and_gap},
    {{"", "status_text", [](const InspectionResult& r) -> FieldValue { return r.status_text; }}, ReportLayout::absent},
    {{"Responded headers:", "headers", [](const InspectionResult& r) -> FieldValue { return headers_of(r); }},
     ReportLayout::pairs},
    {{"Responded source code:", "body",
      [](const InspectionResult& r) -> FieldValue { return std::string_view(r.body); }},
     ReportLayout::source},
}};

}  // namespace

std::span<const ResultField> result_fields() { return kResultFields; }

}  // namespace sondo
