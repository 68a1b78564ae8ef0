/*
 * Fills in the WebKitGTK shell's configuration from build constants and from files compiled into
 * the program. A missing icon or web extensions folder does not stop it: the icon is left empty,
 * and the folder's error is logged.
 */
#include "app/client_shell.hpp"

#include <span>

#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/webkitgtk/page_identity.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik::embedded {
// Declared here without a header, so the signatures must stay in step with the definitions the
// program links.
std::span<const EmbeddedFile> dashboard_files();
std::span<const EmbeddedFile> window_icons();
std::span<const EmbeddedFile> floating_nav_scripts();
}  // namespace sorvik::embedded

namespace sorvik {

shell::gtk::ShellConfig client_shell_config() {
    shell::gtk::ShellConfig config;
    config.app_id = std::string(config::kAppId);
    config.window.label = std::string(config::kMainWindowLabel);
    config.window.title = std::string(config::kWindowTitle);
    const EmbeddedFile* icon = find_embedded(embedded::window_icons(), "/32x32.png");
    config.window.icon_png = icon ? icon->bytes : std::string_view();
    config.site.files = embedded::dashboard_files();
    config.site.content_security_policy = shell::content_security_policy(
        {std::string(config::kPlatformBaseUrl), std::string(config::kScriptCdnOrigin),
         std::string(config::kAvatarOrigin)});
    // On failure the field keeps its default and the rest of the configuration is still returned.
    if (auto extensions = shell::gtk::find_web_extensions_dir())
        config.web_extensions_dir = *extensions;
    else
        log_line(extensions.error());
    return config;
}

std::string_view floating_nav_script() {
    const auto scripts = embedded::floating_nav_scripts();
    // Calling front() on an empty span is undefined, hence the test first.
    return scripts.empty() ? std::string_view() : scripts.front().bytes;
}

}  // namespace sorvik
