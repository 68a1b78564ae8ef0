// The one HTTP operation the client needs: a POST with headers and a body, then the status and
// the body text. A new connection per request; every request is bounded in time.
#pragma once

#include <chrono>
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

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string body;
    HttpLimits limits;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// Fails with the HTTP library's own error text when the request cannot be sent or completed.
Result<HttpResponse> http_post(const HttpRequest& request);

// "404 Not Found"; a status with no standard reason phrase gives "599 <unknown status code>".
std::string status_text(long status);

}  // namespace sorvik::net
