#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scheduler.hpp"

namespace sondo {

enum class StatusClass : std::uint8_t { success, redirect, client_error, server_error, other, failure };

// 2xx, 3xx, 4xx, 5xx, any other code, or an inspection that failed.
StatusClass status_class(const InspectionOutcome& outcome);

// The class of a status code alone.
StatusClass status_class_of(std::uint16_t status_code);

// Green, blue, amber, red; grey for failures and codes outside those classes.
std::uint32_t badge_colour(StatusClass status);

// A failure's kind in a word or two: "timeout", "refused", "DNS", "TLS";
// "failed" for a kind without one.
std::string_view failure_word(FailureKind kind);

// "200", or for an inspection that ended without a response its failure word.
std::string badge_text(const InspectionOutcome& outcome);

// The badge as a small filled label in the current line.
void draw_status_badge(const InspectionOutcome& outcome);

// A badge of any text and colour, white on it, in the current line.
void draw_badge(std::string_view text, std::uint32_t colour);

}  // namespace sondo
