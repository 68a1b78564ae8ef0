// The client itself, with one addition for the start-up benchmark: "loaded" on standard output
// when the dashboard has finished loading. "--rendering=gpu" or "--rendering=software" sets the
// rendering path instead of the GL renderer, so that the idle benchmark can compare both.
#include <cstdio>
#include <cstring>

#include "app/run_client.hpp"
#include "app/webkitgtk/client_shell.hpp"
#include "sorvik/build_config.hpp"

int main(int argc, char** argv) {
    sorvik::shell::gtk::ShellConfig config = sorvik::client_shell_config();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rendering=gpu") == 0) config.rendering_path = sorvik::shell::RenderingPath::gpu;
        if (std::strcmp(argv[i], "--rendering=software") == 0)
            config.rendering_path = sorvik::shell::RenderingPath::software;
    }
    sorvik::shell::gtk::GtkShell shell(std::move(config));
    return sorvik::run_client(shell, {std::string(sorvik::floating_nav_script()),
                                      [](const std::string& uri) {
                                          if (uri.rfind(std::string(sorvik::config::kLocalOrigin) + "/", 0) == 0) {
                                              std::puts("loaded");
                                              std::fflush(stdout);
                                          }
                                      }});
}
