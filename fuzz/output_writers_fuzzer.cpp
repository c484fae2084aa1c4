// The text report and the JSON document fed with hostile records: the JSON
// writer never fails and writes a document that reads back, and the report
// holds well-formed UTF-8 with no control byte but tab and line layout.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "report/json_document.hpp"
#include "report/text_report.hpp"
#include "web/unicode_text.hpp"

namespace {

// Cuts the input into fields, each led by its length byte; the last field
// takes what is left.
class Fields {
public:
    explicit Fields(std::string_view input) : rest_(input) {}

    std::string next() {
        if (rest_.empty()) return {};
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(rest_.front()), rest_.size() - 1);
        std::string field(rest_.substr(1, length));
        rest_.remove_prefix(1 + length);
        return field;
    }
    std::string rest() { return std::string(std::exchange(rest_, {})); }
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// True when a C1 control (C2 80..C2 9F) or a control byte other than tab and
// line layout is left in well-formed UTF-8 text.
bool has_shown_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return true;
        if (c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fields fields(std::string_view(reinterpret_cast<const char*>(data), size));
    sondo::InspectionResult result;
    const std::string code = fields.next();
    result.status_code = static_cast<std::uint16_t>(code.empty() ? 200 : static_cast<unsigned char>(code[0]) * 3);
    result.status_text = fields.next();
    result.requested_url = fields.next();
    result.final_url = fields.next();
    result.client_ips = {fields.next(), fields.next()};
    result.server_ips = {fields.next()};
    for (int i = 0; i < 4 && !fields.empty(); ++i) {
        std::string name = fields.next();
        result.headers[std::move(name)] = fields.next();
    }
    result.body = fields.rest();

    const std::string report = sondo::format_report(result);
    FUZZ_CHECK(sondo::is_valid_utf8(report));
    FUZZ_CHECK(!has_shown_control(report));

    sondo::RequestOptions options;
    options.url = result.requested_url;
    std::vector<sondo::InspectionOutcome> outcomes;
    outcomes.push_back({options, result});
    outcomes.push_back({options, std::unexpected(sondo::InspectionError{.cause = result.status_text})});
    const std::string document = sondo::json_document(outcomes);
    const auto parsed = nlohmann::json::parse(document, nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded());
    FUZZ_CHECK(parsed.is_array() && parsed.size() == 2);
    // Written without a tree, yet byte for byte what the tree's writer gives.
    FUZZ_CHECK(parsed.dump(2) == document);
    FUZZ_CHECK(parsed[0]["response"]["headers"].size() <= result.headers.size());
    // Well-formed text is written exactly.
    if (sondo::is_valid_utf8(result.body)) FUZZ_CHECK(parsed[0]["response"]["body"] == result.body);
    return 0;
}
