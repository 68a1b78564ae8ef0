// The client's entry on GTK 3 and WebKitGTK. The log file comes first, so that it holds every
// line of the run, and closes last.
#include "app/run_client.hpp"
#include "app/webkitgtk/client_shell.hpp"
#include "log_file.hpp"

int main() {
    const sorvik::LogToFile log_file(sorvik::platform::log_folder());
    sorvik::shell::gtk::GtkShell shell(sorvik::client_shell_config());
    return sorvik::run_client(shell, {std::string(sorvik::floating_nav_script()), {}});
}
