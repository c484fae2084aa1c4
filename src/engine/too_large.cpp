/*
 * Builds the too-large error around the result's final URL and takes the message from that same
 * error, so the two agree.
 */
#include "engine/too_large.hpp"

#include "http_client/http_messages.hpp"

namespace sondo {

InspectionError body_too_large(const InspectionResult& result) {
    return InspectionError{FailureKind::too_large, HttpErrorKind::body, result.final_url,
                           std::string(kBodyTooLargeCause)};
}

std::string body_too_large_message(const InspectionResult& result) { return body_too_large(result).message(); }

}  // namespace sondo
