#include "cli/batch_input.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace sondo {
namespace {

using Urls = std::vector<std::string>;

Urls texts(const std::vector<BatchUrl>& urls) {
    Urls out;
    for (const BatchUrl& url : urls) out.push_back(url.text);
    return out;
}

Urls collect(std::string_view input, std::size_t piece) {
    BatchUrlCollector collector;
    for (std::size_t i = 0; i < input.size(); i += piece) collector.feed(input.substr(i, piece));
    return texts(collector.finish());
}

struct InputCase {
    const char* name;
    std::string input;
    Urls expected;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class BatchInput : public testing::TestWithParam<InputCase> {};

// Every case is fed whole and in pieces of 1 and 3 bytes, so that line ends
// and multi-byte characters split across reads are covered.
TEST_P(BatchInput, Urls) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
        EXPECT_EQ(collect(GetParam().input, piece), GetParam().expected) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchInput,
    testing::Values(
        InputCase{"lf", "a.example\nb.example\n", {"a.example", "b.example"}},
        InputCase{"crlf", "a.example\r\nb.example\r\n", {"a.example", "b.example"}},
        InputCase{"last_line_without_lf", "a.example\nb.example", {"a.example", "b.example"}},
        InputCase{"lone_cr_does_not_end_a_line", "a.example\rb.example\n", {"a.example\rb.example"}},
        InputCase{"surrounding_blanks_and_tabs", "  a.example\t \n\t b.example  \r\n", {"a.example", "b.example"}},
        InputCase{"blank_lines_left_out", "\n \n\t\r\n\na.example\n\n", {"a.example"}},
        InputCase{"unicode_white_space_stripped",
                  "\xE3\x80\x80\xC2\xA0"
                  "a.example\xE2\x80\xA8\xC2\x85\n",
                  {"a.example"}},
        InputCase{"invalid_utf8_line_skipped",
                  "a.example\n\xff"
                  "b.example\nc.\xC3\n\xC3\xA9.example\n",
                  {"a.example", "\xC3\xA9.example"}},
        InputCase{"byte_order_mark_dropped",
                  "\xEF\xBB\xBF"
                  "a.example\nb.example\n",
                  {"a.example", "b.example"}},
        InputCase{"only_the_first_byte_order_mark",
                  "\xEF\xBB\xBF\xEF\xBB\xBF"
                  "a.example\n\xEF\xBB\xBF"
                  "b.example\n",
                  {"\xEF\xBB\xBF"
                   "a.example",
                   "\xEF\xBB\xBF"
                   "b.example"}},
        InputCase{"start_of_a_mark_is_text",
                  "\xEF\xBB"
                  "a.example\n\xEF"
                  "b.example\n",
                  {}},
        InputCase{"byte_order_mark_alone", "\xEF\xBB\xBF", {}}, InputCase{"two_bytes_of_a_mark_alone", "\xEF\xBB", {}},
        InputCase{"inner_blank_kept", "a.example/x y\n", {"a.example/x y"}},
        InputCase{"only_white_space", " \n\t\n\r\n", {}}, InputCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadBatchUrls, ReadsAFileAcrossItsBuffer) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Urls expected;
    for (int i = 0; i < 20000; ++i) {
        expected.push_back("host" + std::to_string(i) + ".example");
        std::fputs((" " + expected.back() + "\r\n").c_str(), file);
    }
    std::rewind(file);
    const auto read = read_batch_urls(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(texts(read->urls), expected);
    EXPECT_TRUE(read->warnings.empty());
    std::fclose(file);
}

TEST(ReadBatchInput, MissingFileGivesTheSystemReason) {
    const auto urls = read_batch_input(std::string("/nonexistent/urls.txt"));
    ASSERT_FALSE(urls);
    EXPECT_EQ(urls.error(), "Failed to open file: No such file or directory (os error 2): /nonexistent/urls.txt");
}

TEST(ReadBatchInput, DirectoryIsAReadError) {
    const auto urls = read_batch_input(std::string("/"));
    ASSERT_FALSE(urls);
    EXPECT_EQ(urls.error(), "Failed to read file: Is a directory (os error 21): /");
}

TEST(BatchInputLimits, LinesOverOneMebibyteAreSkippedWithTheirNumbers) {
    const std::string longest(BatchUrlCollector::kLongestBatchLine, 'a');
    const std::string input = "a.example\n" + longest + "x\r\nb.example\n" + longest + "\n" + longest + "yz";
    for (std::size_t piece : {std::size_t{1000}, std::size_t{1} << 16, input.size()}) {
        BatchUrlCollector collector;
        for (std::size_t i = 0; i < input.size(); i += piece) collector.feed(std::string_view(input).substr(i, piece));
        EXPECT_EQ(texts(collector.finish()), (Urls{"a.example", "b.example", longest})) << piece;
        EXPECT_EQ(collector.skipped_lines(), (std::vector<SkippedBatchLine>{{2, SkippedBatchLine::Reason::too_long},
                                                                            {5, SkippedBatchLine::Reason::too_long}}))
            << piece;
    }
}

TEST(ReadBatchUrls, EndlessLineCostsNoMemoryAndWarns) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string zeros(64 * 1024, '\0');
    for (int i = 0; i < 48; ++i) std::fwrite(zeros.data(), 1, zeros.size(), file);  // 3 MiB, one line
    std::fputs("\nc.example\n", file);
    std::rewind(file);
    const auto read = read_batch_urls(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(texts(read->urls), Urls{"c.example"});
    EXPECT_EQ(read->warnings,
              std::vector<std::string>{"Warning: line 1 of the batch input is longer than 1 MiB and was skipped"});
    std::fclose(file);
}

// Every line counts, kept or not: a URL keeps the number of its line, and a
// line skipped for its bytes is named.
TEST(ReadBatchUrls, UrlsKeepTheirLineNumbersAndSkippedLinesAreNamed) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs(
        "\xEF\xBB\xBF"
        "a.example\n\n  \nb.\xE9xample\r\nc.example\rx\nd.example",
        file);
    std::rewind(file);
    const auto read = read_batch_urls(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->urls, (std::vector<BatchUrl>{{"a.example", 1}, {"c.example\rx", 5}, {"d.example", 6}}));
    EXPECT_EQ(read->warnings,
              std::vector<std::string>{"Warning: line 4 of the batch input is not valid UTF-8 and was skipped"});
    std::fclose(file);
}

// A binary file given by mistake: the first skipped lines are named, the
// rest counted in one line.
TEST(ReadBatchUrls, ManySkippedLinesAreCountedNotListed) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 100000; ++i) std::fputs("\xFF\n", file);
    std::fputs("a.example\n", file);
    std::rewind(file);
    const auto read = read_batch_urls(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->urls, (std::vector<BatchUrl>{{"a.example", 100001}}));
    ASSERT_EQ(read->warnings.size(), BatchUrlCollector::kMostNamedSkips + 1);
    EXPECT_EQ(read->warnings.front(), "Warning: line 1 of the batch input is not valid UTF-8 and was skipped");
    EXPECT_EQ(read->warnings.back(),
              "Warning: 99980 more lines of the batch input could not be read as URLs and were skipped");
    std::fclose(file);
}

}  // namespace
}  // namespace sondo
