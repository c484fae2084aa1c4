#include "cli/batch_resume.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sondo {
namespace {

class ResumeFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("sondo-resume-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl"))
                    .string();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    void write(const std::string& text) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string path_;
    // Line 2 is blank in the input: the URLs sit on lines 1, 3 and 4.
    const std::vector<BatchUrl> urls_ = {{"http://a.test/x", 1}, {"b.test", 3}, {"u:pw@c.test", 4}};
};

TEST_F(ResumeFile, AbsentOrEmptyMeansNothingDone) {
    auto point = read_resume_point(path_, urls_, false);
    ASSERT_TRUE(point) << point.error();
    EXPECT_EQ(point->count(), 0u);
    write("");
    point = read_resume_point(path_, urls_, false);
    ASSERT_TRUE(point) << point.error();
    EXPECT_EQ(point->count(), 0u);
}

TEST_F(ResumeFile, MarksWhatIsThereAndDropsALineCutShort) {
    const std::string whole = R"({"index":3,"requested_url":"b.test","response":{}})"
                              "\n"
                              R"({"error":"x","index":4,"requested_url":"u:***@c.test"})"
                              "\n"
                              R"({"index":1,"requested_url":"a.test/x","response":{}})"
                              "\n";
    write(whole + R"({"index":1,"requested_url":"a.te)");
    auto point = read_resume_point(path_, urls_, false);
    ASSERT_TRUE(point) << point.error();
    EXPECT_EQ(point->count(), 3u);
    EXPECT_EQ(point->failures(), 1u);
    EXPECT_TRUE(point->done(1, false));
    EXPECT_FALSE(point->done(1, true));
    EXPECT_TRUE(point->done(3, false));
    EXPECT_FALSE(point->done(2, false));
    EXPECT_EQ(point->kept_bytes(), whole.size());
    ASSERT_TRUE(drop_partial_line(path_, *point));
    EXPECT_EQ(std::filesystem::file_size(path_), whole.size());

    // Only the requests not yet done come out.
    std::vector<PlannedRequest> planned(5);
    planned[0].position = 1;
    planned[1].position = 1;
    planned[1].www_variant = true;
    planned[2].position = 3;
    planned[3].position = 4;
    planned[4].position = 7;
    std::size_t next = 0;
    RequestSource source = skip_done(
        [&]() -> std::optional<PlannedRequest> {
            if (next == planned.size()) return std::nullopt;
            return planned[next++];
        },
        *point);
    std::vector<std::pair<std::size_t, bool>> left;
    while (auto request = source()) left.emplace_back(request->position, request->www_variant);
    EXPECT_EQ(left, (std::vector<std::pair<std::size_t, bool>>{{1, true}, {7, false}}));
}

TEST_F(ResumeFile, AnotherListIsRefusedNamingTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"index":3,"requested_url":"z.test","response":{}})",
         "its line 1 is for z.test but input line 3 is b.test"},
        {R"({"index":2,"requested_url":"b.test","response":{}})", "its line 1 is for input line 2, which"},
        {R"({"index":3,"requested_url":"www.b.test","variant":"www","response":{}})", "which the input does not have"},
        {R"({"index":"3","requested_url":"b.test"})", "is not a result of sondo batch -f jsonl"},
        {R"(not json)", "is not a result of sondo batch -f jsonl"},
        {R"([1,2])", "is not a result of sondo batch -f jsonl"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        write(line + "\n");
        const auto point = read_resume_point(path_, urls_, false);
        ASSERT_FALSE(point);
        EXPECT_NE(point.error().find(message), std::string::npos) << point.error();
        EXPECT_EQ(point.error().rfind("Cannot resume from " + path_ + ": ", 0), 0u) << point.error();
    }
    // The www variant is this list's with --all.
    write(R"({"index":3,"requested_url":"www.b.test","variant":"www","response":{}})"
          "\n");
    const auto with_all = read_resume_point(path_, urls_, true);
    ASSERT_TRUE(with_all) << with_all.error();
    EXPECT_TRUE(with_all->done(3, true));
}

}  // namespace
}  // namespace sondo
