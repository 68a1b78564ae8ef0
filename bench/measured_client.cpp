// The client itself, with one addition for the start-up benchmark: "loaded" on standard output
// when the dashboard has finished loading.
#include <cstdio>

#include "app/run_client.hpp"
#include "app/webkitgtk/client_shell.hpp"
#include "sorvik/build_config.hpp"

int main() {
    sorvik::shell::gtk::GtkShell shell(sorvik::client_shell_config());
    return sorvik::run_client(shell, {std::string(sorvik::floating_nav_script()),
                                      [](const std::string& uri) {
                                          if (uri.rfind(std::string(sorvik::config::kLocalOrigin) + "/", 0) == 0) {
                                              std::puts("loaded");
                                              std::fflush(stdout);
                                          }
                                      }});
}
