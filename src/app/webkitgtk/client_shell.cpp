#include "app/webkitgtk/client_shell.hpp"

#include "app/client_window.hpp"
#include "log.hpp"
#include "shell/webkitgtk/page_identity.hpp"
#include "sorvik/build_config.hpp"

namespace sorvik {

shell::gtk::ShellConfig client_shell_config() {
    shell::gtk::ShellConfig config;
    config.app_id = std::string(config::kAppId);
    config.window = client_window_spec();
    config.site = dashboard_site();
    if (auto extensions = shell::gtk::find_web_extensions_dir())
        config.web_extensions_dir = *extensions;
    else
        log_line(extensions.error());
    return config;
}

}  // namespace sorvik
