/*
 * Compares a page's origin with the platform's to decide on printing, and words the refusal.
 */
#include "shell/print_rule.hpp"

#include "shell/load_failure.hpp"
#include "shell/origin.hpp"

namespace sorvik::shell {

bool page_prints(std::string_view page_uri, std::string_view platform_origin) {
    const std::string origin = origin_of(page_uri);
    // The empty test keeps two addresses without an origin from comparing equal and so being
    // printed.
    return !origin.empty() && origin == origin_of(platform_origin);
}

std::string print_refused_line(std::string_view page_uri) {
    const std::string origin = origin_of(page_uri);
    return "Print refused: " +
           (origin.empty() ? std::string("a page without an origin") : shown_address(origin)) +
           " is not a page of the platform";
}

}  // namespace sorvik::shell
