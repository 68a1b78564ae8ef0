#include "app/webkitgtk/client_shell.hpp"

#include "app/client_window.hpp"
#include "data_dir.hpp"
#include "log.hpp"
#include "platform/linux/cache_home.hpp"
#include "shell/webkitgtk/page_identity.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik {
namespace {

// The web view's profile: its data beside the program's own in the application-data folder, its
// cache in the user's cache folder, each in a folder of WebKit's own so that nothing the program
// keeps or cleans up there meets WebKit's files. Without either folder nothing is kept.
std::optional<shell::gtk::WebsiteDataFolders> website_data_folders() {
    auto data = app_data_dir();
    auto cache = platform::linux_os::cache_home();
    if (!data || !cache) {
        log_line("Browsing data kept for this run only: the system names no folder for it");
        return std::nullopt;
    }
    return shell::gtk::WebsiteDataFolders{*data / "webkit", *cache / "sorvik" / "webkit"};
}

}  // namespace

shell::gtk::ShellConfig client_shell_config() {
    shell::gtk::ShellConfig config;
    config.app_id = std::string(config::kAppId);
    config.window = client_window_spec();
    config.site = dashboard_site();
    config.website_data = website_data_folders();
    config.platform_origin = std::string(config::kPlatformBaseUrl);
    if (auto extensions = shell::gtk::find_web_extensions_dir())
        config.web_extensions_dir = *extensions;
    else
        log_line(extensions.error());
    return config;
}

}  // namespace sorvik
