// The one HTTP operation the client needs: a POST with headers and a body, then the status and
// the body text. A new connection per request; every request is bounded in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "result.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik::net {

// An unbounded request would hold the heartbeat loop for the rest of the run, so every request has
// limits; tests shorten them.
struct HttpLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds total{config::kHttpTimeout};
};

// The most of any reply body a request keeps, 64 KiB. The heartbeat's lines and the sync's failure
// line print the body, and its start is what says what went wrong; without a bound, a server that
// sends without end (by fault or on purpose) would make the client hold all it sends. Once a body
// goes past the bound the request ends there: the status and the first kMaxReplyBody bytes are the
// answer, and the rest is neither read nor kept, so a longer body costs no more time either.
inline constexpr std::size_t kMaxReplyBody = 64 * 1024;

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string body;
    HttpLimits limits;
    // For uploads where the status is the whole answer. When false, a final 2xx status ends the
    // request as soon as its status line and headers have arrived: the body is neither read nor
    // kept (the response's body stays empty), so a huge, endless, cut-short or stalling body after
    // the server has accepted the upload costs nothing and is no failure. Interim 1xx responses
    // are passed over; any other status is read with its body as usual.
    bool read_body_on_success = true;
};

struct HttpResponse {
    long status = 0;
    std::string body;  // at most kMaxReplyBody bytes: the start of a longer body
};

// Fails with the HTTP library's own error text when the request cannot be sent or completed.
Result<HttpResponse> http_post(const HttpRequest& request);

// "404 Not Found"; a status with no standard reason phrase gives "599 <unknown status code>".
std::string status_text(long status);

}  // namespace sorvik::net
