#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "cli/batch_input.hpp"
#include "engine/scheduler.hpp"

namespace sondo {

// What the JSON Lines file of an earlier run of the same list already holds:
// a mark per input line (its URL, its "www." variant) whose result is there.
class ResumePoint {
public:
    bool done(std::size_t line, bool www_variant) const;
    std::size_t count() const { return count_; }
    std::size_t failures() const { return failures_; }
    // The length of the file's complete lines: a last line cut short by a
    // run that was killed goes.
    std::uintmax_t kept_bytes() const { return kept_bytes_; }

private:
    friend std::expected<ResumePoint, std::string> read_resume_point(const std::string&, const std::vector<BatchUrl>&,
                                                                     bool);
    std::vector<std::uint8_t> marks_;  // by input line: 1 the URL, 2 its variant
    std::size_t count_ = 0;
    std::size_t failures_ = 0;
    std::uintmax_t kept_bytes_ = 0;
};

// Reads `path` (absent or empty: nothing done yet). Every complete line must
// be a result of this list: its "index" an input line of `urls`, with its
// "variant", and its "requested_url" the target that line gives (with the
// password masked, as written). Anything else is the error, a whole message:
// the file was made from another list, or is no such file.
std::expected<ResumePoint, std::string> read_resume_point(const std::string& path, const std::vector<BatchUrl>& urls,
                                                          bool all);

// Drops a last line cut short, so the run's lines follow whole ones. The
// error is a whole message.
std::expected<void, std::string> drop_partial_line(const std::string& path, const ResumePoint& point);

// The source's requests whose result the point does not already hold.
RequestSource skip_done(RequestSource source, const ResumePoint& point);

}  // namespace sondo
