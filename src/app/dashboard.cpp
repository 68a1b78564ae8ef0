/*
 * Joins the embedded dashboard files with a content-security policy built from the platform,
 * script CDN and avatar origins, and hands out the first embedded navigation script, or an empty
 * view when there is none.
 */
#include "app/dashboard.hpp"

#include <span>

#include "sorvik/build_config.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> dashboard_files();
std::span<const EmbeddedFile> floating_nav_scripts();
}  // namespace sorvik::embedded

namespace sorvik {

shell::LocalSite dashboard_site() {
    return {embedded::dashboard_files(),
            shell::content_security_policy({std::string(config::kPlatformBaseUrl),
                                            std::string(config::kScriptCdnOrigin),
                                            std::string(config::kAvatarOrigin)})};
}

std::string_view floating_nav_script() {
    const auto scripts = embedded::floating_nav_scripts();
    return scripts.empty() ? std::string_view() : scripts.front().bytes;
}

}  // namespace sorvik
