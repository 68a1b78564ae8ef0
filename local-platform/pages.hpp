// The HTML of the stand-in site, built from the templates compiled into the program. Everything
// that came from a request is escaped before it reaches a page.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "site.hpp"

namespace sorvik::local_platform {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

std::string escape_html(std::string_view text);

// "a=1; b=2" as the pairs in order; pieces without a name are left out.
NamedValues parse_cookies(std::string_view header);

std::string render_site_page(const SitePage& page);
std::string render_exam_page(const Subject& subject);
// The subject list, for /exam without a known category.
std::string render_exam_index();
std::string render_form_result(std::string_view action, const NamedValues& fields,
                               const NamedValues& cookies);
std::string render_status(const nlohmann::json& status);
// A page of the site's look with its heading, lede and `body` (HTML, escaped by the caller).
std::string render_titled_page(std::string_view title, std::string_view lede,
                               const std::string& body);
std::string render_not_found(std::string_view path);

// A static file of the site ("/assets/site.css"), with its content type; empty when unknown.
struct Asset {
    std::string_view bytes;
    std::string_view content_type;
};
Asset find_asset(std::string_view path);

}  // namespace sorvik::local_platform
