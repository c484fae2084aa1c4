#pragma once

#include <span>

#include "engine/inspection_result.hpp"
#include "report/field.hpp"

namespace sondo {

// How the text report lays a result field out.
enum class ReportLayout {
    absent,           // JSON only
    line,             // label, a blank, the value
    line_if_changed,  // as line, only when the value differs from the field before;
                      // an empty line follows either way
    addresses,        // one entry on the label's line, several on lines below; then an empty line
    line_and_gap,     // a line, then an empty line
    pairs,            // the label alone, "name: value" lines, an empty line
    source,           // the label alone, then the text exactly; only when not blank
};

struct ResultField {
    Field<InspectionResult> field;
    ReportLayout layout;
};

// The fields of an InspectionResult in report order.
std::span<const ResultField> result_fields();

}  // namespace sondo
