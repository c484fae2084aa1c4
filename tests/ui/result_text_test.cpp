#include "ui/result_view.hpp"

#include <gtest/gtest.h>

#include "cli/report.hpp"

namespace sondo {
namespace {

InspectionResult result_for(const std::string& url, const std::string& body) {
    InspectionResult result;
    result.status_code = 200;
    result.requested_url = url;
    result.final_url = url;
    result.client_ips = {"Local: 192.0.2.77"};
    result.body = body;
    return result;
}

TEST(ComposeResultText, ErrorTextShowsAsItIs) {
    EXPECT_EQ(compose_result_text(WorkerErrorText{"Error: All requests failed"}), "Error: All requests failed");
}

TEST(ComposeResultText, OneResultIsItsReportAlone) {
    const InspectionResult result = result_for("https://example.com/", "Hello\n");
    const std::string text = compose_result_text(WorkerResults{{result}});
    EXPECT_EQ(text, format_report(result));
    EXPECT_TRUE(text.starts_with("Your requested address is: https://example.com/\n"));
}

TEST(ComposeResultText, SeveralResultsAreNumberedBlocks) {
    const InspectionResult first = result_for("https://example.com/", "one\n");
    const InspectionResult second = result_for("https://www.example.com/", "two");
    const InspectionResult third = result_for("https://example.org/", "");
    EXPECT_EQ(compose_result_text(WorkerResults{{first, second, third}}),
              "========== Request 1 ==========\n\n" + format_report(first) + "\n\n" +
                  "========== Request 2 ==========\n\n" + format_report(second) + "\n\n" +
                  "========== Request 3 ==========\n\n" + format_report(third));
}

}  // namespace
}  // namespace sondo
