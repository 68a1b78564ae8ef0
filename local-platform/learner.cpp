/*
 * Signs a learner in by name alone and puts the greeting into pages. A posted name is filtered,
 * written into a cookie and followed by a redirect; on later requests the cookie is decoded,
 * filtered again and placed in the page's header. The server keeps no session, so the cookie alone
 * decides who is signed in.
 */
#include "learner.hpp"

#include <cstdio>

#include "pages.hpp"

namespace sorvik::local_platform {
namespace {

constexpr const char* kLearnerHtml = "text/html; charset=utf-8";
// with_learner searches for exactly this text, so the page layout must contain it byte for byte or
// the page goes out without a greeting.
constexpr std::string_view kLearnerPlace = "<div class=\"learner\" id=\"learner\"></div>";

// Only letters, digits and a few marks stay in a name, which keeps the cookie's value plain text
// and the name safe anywhere on a page; the rest is trimmed to kMaxNameBytes.
std::string clean_name(std::string_view raw) {
    std::string name;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || c == ' ' || c == '-' || c == '.' ||
                          c == '\'';
        if (!kept) continue;
        // Drops leading and repeated spaces, so "  Ada   L" becomes "Ada L".
        if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
        name.push_back(c);
        // The cut can fall just after a space, which the loop below then removes. It cannot split
        // a character, since only single-byte ones are kept.
        if (name.size() == kMaxNameBytes) break;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// In a cookie's value a space is written as "+", which no name holds.
std::string cookie_value(std::string name) {
    for (char& c : name)
        if (c == ' ') c = '+';
    return name;
}

// A path of this site to return to; "//host" and "/\host" would lead elsewhere.
std::string local_path_or_home(std::string_view from) {
    // The size test comes first so that a bare "/" passes without reading a second character. An
    // empty value, or one without a leading slash, falls back to the course list.
    const bool local = !from.empty() && from[0] == '/' &&
                       (from.size() == 1 || (from[1] != '/' && from[1] != '\\'));
    return local ? std::string(from) : "/secured-courses";
}

std::string sign_in_page(std::string_view from, std::string_view problem) {
    std::string body = "<section class=\"panel\" style=\"max-width: 520px\"><h2>Sign in</h2>";
    if (!problem.empty())
        body += "<p class=\"notice\" role=\"alert\">" + escape_html(problem) + "</p>";
    body +=
        "<form id=\"sign-in-form\" method=\"post\" action=\"/sign-in\"><input type=\"hidden\" "
        "name=\"from\" value=\"" +
        escape_html(local_path_or_home(from)) +
        "\"><label>Your name <input type=\"text\" name=\"name\" id=\"learner-name\" "
        "autocomplete=\"name\" required maxlength=\"" +
        std::to_string(kMaxNameBytes) +
        "\"></label><button type=\"submit\">Sign in</button></form>"
        "<p class=\"meta\">Stand-in sign-in: no password. You stay signed in for 30 days.</p>"
        "</section>\n";
    return render_titled_page("Sign in", "Sign in once; the desktop client keeps you signed in.",
                              body);
}

void answer_learner_page(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, kLearnerHtml);
}

}  // namespace

// Takes the first cookie of the right name that parse_cookies yields. The value comes from the
// client, so it is cleaned again after "+" is turned back into a space; if nothing is left, the
// learner counts as signed out.
std::string learner_name(std::string_view cookie_header) {
    for (auto [name, value] : parse_cookies(cookie_header)) {
        if (name != kLearnerCookie) continue;
        for (char& c : value)
            if (c == '+') c = ' ';
        return clean_name(value);
    }
    return {};
}

std::string with_learner(std::string html, std::string_view cookie_header) {
    const std::size_t place = html.find(kLearnerPlace);
    if (place == std::string::npos) return html;
    const std::string name = learner_name(cookie_header);
    const std::string filled =
        name.empty()
            ? "<div class=\"learner\" id=\"learner\"><a id=\"sign-in-link\" href=\"/sign-in\">Sign "
              "in</a></div>"
            : "<div class=\"learner\" id=\"learner\"><span id=\"greeting\">Welcome back, " +
                  escape_html(name) +
                  "</span><form method=\"post\" action=\"/sign-out\"><button type=\"submit\">Sign "
                  "out</button></form></div>";
    return html.replace(place, kLearnerPlace.size(), filled);
}

// True means the response is already filled in and the caller must not add to it.
bool answer_sign_in(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/sign-in" && req.method == "GET") {
        const std::string cookies = req.get_header_value("Cookie");
        answer_learner_page(res, 200,
                            with_learner(sign_in_page(req.get_param_value("from"), {}), cookies));
        return true;
    }
    if (req.path == "/sign-in" && req.method == "POST") {
        const std::string name = clean_name(req.get_param_value("name"));
        const std::string from = req.get_param_value("from");
        // Tested after cleaning, so a name such as "!!!" is refused just like an empty one. The
        // form comes back with the same return path.
        if (name.empty()) {
            answer_learner_page(
                res, 400,
                with_learner(sign_in_page(from, "Enter your name (letters and digits)."),
                             req.get_header_value("Cookie")));
            return true;
        }
        res.set_header("Set-Cookie", std::string(kLearnerCookie) + "=" + cookie_value(name) +
                                         "; Max-Age=" + std::to_string(kSignInSeconds) +
                                         "; Path=/; HttpOnly; SameSite=Lax");
        // httplib's set_header adds a header and does not replace one of the same name, so both
        // cookies are sent. This one has no Max-Age, which makes it end with the browser session.
        res.set_header("Set-Cookie",
                       std::string(kVisitCookie) + "=1; Path=/; HttpOnly; SameSite=Lax");
        // The form's hidden field comes back from the client, so the path is checked again here.
        // Status 303 makes the browser fetch the next page with GET, so a reload does not post the
        // form twice.
        res.set_redirect(local_path_or_home(from), 303);
        return true;
    }
    if (req.path == "/sign-out" && req.method == "POST") {
        // Max-Age=0 makes the browser drop a cookie at once. The path has to match the one used at
        // sign-in, or the original cookie would stay.
        for (const std::string_view cookie : {kLearnerCookie, kVisitCookie})
            res.set_header("Set-Cookie", std::string(cookie) + "=; Max-Age=0; Path=/");
        res.set_redirect("/sign-in", 303);
        return true;
    }
    return false;
}

}  // namespace sorvik::local_platform
