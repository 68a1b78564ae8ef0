#include "app/floating_nav.hpp"

#include "app/page_scripts.hpp"

namespace sorvik {

std::string origin_of(std::string_view uri) {
    const auto scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
    const std::string_view scheme = uri.substr(0, scheme_end);
    std::string_view authority = uri.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // "https://platform@elsewhere/" is a page of elsewhere.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    if (authority.empty() || authority.front() == ':') return {};
    return page_origin(std::string(scheme) + "://" + std::string(authority));
}

std::function<void(const std::string&)> floating_nav_listener(std::weak_ptr<shell::Window> window,
                                                              std::string platform_origin,
                                                              std::string script) {
    return [window = std::move(window), origin = page_origin(platform_origin),
            script = std::move(script)](const std::string& uri) {
        if (script.empty() || origin.empty() || origin_of(uri) != origin) return;
        if (auto target = window.lock()) (void)target->evaluate_script(script);
    };
}

}  // namespace sorvik
