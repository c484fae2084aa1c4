#include "engine/too_large.hpp"

#include "http_client/http_messages.hpp"

namespace sondo {

std::string body_too_large_message(const InspectionResult& result) {
    return HttpError{HttpErrorKind::body, result.final_url, std::string(kBodyTooLargeCause)}.message();
}

}  // namespace sondo
