/*
 * Lets a batch continue in the JSON Lines file it wrote earlier. read_resume_point checks each
 * complete line against the targets the input list gives and collects marks, counts and the length
 * worth keeping. drop_partial_line then cuts the file to that length, which must happen before new
 * lines are appended, and skip_done filters the request source by the marks.
 */
#include "cli/batch_resume.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cli/system_error_text.hpp"
#include "engine/masked_target.hpp"
#include "engine/targets.hpp"

namespace sondo {

namespace {

// The two values are separate bits, so a line with both results done holds 3.
std::uint8_t mark_of(bool www_variant) { return www_variant ? 2 : 1; }

std::string not_this_list(const std::string& path, std::size_t file_line, const std::string& why) {
    return "Cannot resume from " + path + ": its line " + std::to_string(file_line) + " " + why +
           "; resume with the same list (and the same --all) as the run that wrote it";
}

}  // namespace

bool ResumePoint::done(std::size_t line, bool www_variant) const {
    return line < marks_.size() && (marks_[line] & mark_of(www_variant)) != 0;
}

std::expected<ResumePoint, std::string> read_resume_point(const std::string& path, const std::vector<BatchUrl>& urls,
                                                          bool all) {
    ResumePoint point;
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return point;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("Cannot resume from " + path + ": " + system_error_text(errno));
    // The targets each input line gives, as the results name them.
    std::unordered_map<std::size_t, std::vector<std::string>> targets;
    for (const BatchUrl& url : urls) {
        auto expanded = expand_targets(normalize_target(url.text, TlsPreference::unspecified).target, all);
        // Results carry masked passwords, so the expected targets must be masked too or the
        // comparison below would refuse the run's own file.
        for (std::string& target : expanded) target = mask_target_password(target);
        targets.emplace(url.line, std::move(expanded));
        // Sizing by line number keeps marks_ indexable for every line found in targets; lines
        // without a URL just stay 0.
        if (point.marks_.size() <= url.line) point.marks_.resize(url.line + 1);
    }
    std::string line;
    std::size_t file_line = 0;
    std::uintmax_t offset = 0;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // no line feed: cut short, dropped
        ++file_line;
        // The added 1 is the line feed getline removed; binary mode keeps this count equal to the
        // bytes on disk.
        offset += line.size() + 1;
        // Parsing without exceptions gives a discarded value for bad JSON, which is no object, so
        // member finds nothing and the line is refused below.
        const auto element = nlohmann::json::parse(line, nullptr, false);
        const auto member = [&](const char* name) -> const nlohmann::json* {
            if (!element.is_object()) return nullptr;
            const auto found = element.find(name);
            return found == element.end() ? nullptr : &*found;
        };
        const auto* index = member("index");
        const auto* requested = member("requested_url");
        const auto* variant = member("variant");
        if (!index || !index->is_number_unsigned() || !requested || !requested->is_string() ||
            (variant && *variant != "www")) {
            return std::unexpected(not_this_list(path, file_line, "is not a result of sondo batch -f jsonl"));
        }
        const auto input_line = index->get<std::size_t>();
        const bool www = variant != nullptr;
        const auto found = targets.find(input_line);
        // The plain URL needs one target and the variant two, so a variant result is refused when
        // this run expands the line to one target.
        if (found == targets.end() || found->second.size() <= (www ? 1u : 0u)) {
            return std::unexpected(
                not_this_list(path, file_line,
                              "is for input line " + std::to_string(input_line) + ", which the input does not have"));
        }
        const std::string& expected = found->second[www ? 1 : 0];
        if (requested->get_ref<const std::string&>() != expected) {
            return std::unexpected(not_this_list(path, file_line,
                                                 "is for " + requested->get<std::string>() + " but input line " +
                                                     std::to_string(input_line) + " is " + expected));
        }
        std::uint8_t& mark = point.marks_[input_line];
        // A result present twice counts once. run_batch subtracts count_ from the planned
        // requests, so counting repeats would make that total too small.
        if ((mark & mark_of(www)) == 0) {
            mark = static_cast<std::uint8_t>(mark | mark_of(www));
            ++point.count_;
            if (member("error")) ++point.failures_;
        }
    }
    if (in.bad()) return std::unexpected("Cannot resume from " + path + ": " + system_error_text(errno));
    point.kept_bytes_ = offset;
    return point;
}

std::expected<void, std::string> drop_partial_line(const std::string& path, const ResumePoint& point) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A file that does not exist yet has no size and nothing to cut.
    if (error || size == point.kept_bytes()) return {};
    std::filesystem::resize_file(path, point.kept_bytes(), error);
    if (error) return std::unexpected("Cannot resume from " + path + ": " + error.message());
    return {};
}

// The returned source refers to point without copying it, so point must outlive the source.
RequestSource skip_done(RequestSource source, const ResumePoint& point) {
    return [source = std::move(source), &point]() -> std::optional<PlannedRequest> {
        for (;;) {
            auto request = source();
            // An empty request means the source has run out and must be passed on, or the loop
            // would never end.
            if (!request || !point.done(request->position, request->www_variant)) return request;
        }
    };
}

}  // namespace sondo
