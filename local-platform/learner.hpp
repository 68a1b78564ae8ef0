// The stand-in's sign-in: a name and no password, as a stand-in for the platform's own. The name
// is kept in a cookie that lasts 30 days, so a client that keeps its cookies greets the learner
// again after a restart; a second cookie lasts for the visit only (no expiry) and must not come
// back once the client has been closed.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace sorvik::local_platform {

inline constexpr std::string_view kLearnerCookie = "sorvik_learner";
inline constexpr std::string_view kVisitCookie = "sorvik_visit";
inline constexpr int kSignInSeconds = 30 * 24 * 60 * 60;
// A name is kept to this many bytes.
inline constexpr std::size_t kMaxNameBytes = 40;

// The signed-in learner's name from a Cookie header; empty when signed out.
std::string learner_name(std::string_view cookie_header);

// The page with the header's greeting ("Welcome back, Ada" and a sign-out button) or a sign-in
// link, in the place the site's layout keeps for it.
std::string with_learner(std::string html, std::string_view cookie_header);

// GET /sign-in (the form), POST /sign-in (name and "from"; the cookies, then back to the page the
// learner came from) and POST /sign-out; false for any other request.
bool answer_sign_in(const httplib::Request& req, httplib::Response& res);

}  // namespace sorvik::local_platform
