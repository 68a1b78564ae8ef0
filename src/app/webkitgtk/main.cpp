// The client's entry on GTK 3 and WebKitGTK.
#include "app/run_client.hpp"
#include "app/webkitgtk/client_shell.hpp"

int main() {
    sorvik::shell::gtk::GtkShell shell(sorvik::client_shell_config());
    return sorvik::run_client(shell, {std::string(sorvik::floating_nav_script()), {}});
}
