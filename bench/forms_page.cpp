// A platform page in the client's own shell with the client's page scripts on it, for the idle
// benchmark's form pages: the device-info script when the page has loaded and again at the
// product's re-injection pace. Nothing else of the client runs (no heartbeat, no time recording),
// so what it costs at rest is the page scripts' cost.
// Usage: sorvik_forms_page <address of the platform page>; prints "loaded" once it has loaded.
#include <cstdio>
#include <thread>

#include "app/webkitgtk/client_shell.hpp"
#include "app/inject_device_info.hpp"
#include "app/reinjection_loop.hpp"
#include "sorvik/build_config.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sorvik_forms_page <address>\n", stderr);
        return 2;
    }
    const std::string address = argv[1];
    const std::string origin = address.substr(0, address.find('/', address.find("//") + 2));

    sorvik::shell::gtk::ShellConfig config = sorvik::client_shell_config();
    config.single_instance = false;
    config.window.start_url = address;
    sorvik::shell::gtk::GtkShell shell(std::move(config));
    sorvik::RunFlag running = sorvik::make_run_flag();
    shell.set_setup_hook([&](sorvik::shell::Application&) {
        std::shared_ptr<sorvik::shell::Window> window = shell.main_window();
        const sorvik::DeviceInjection injection{{"bench-device", "desktop", "Debian GNU/Linux 12", "1.0.0"}, origin};
        window->on_page_loaded([window, injection](const std::string&) {
            (void)sorvik::inject_device_info(*window, injection);
        });
        std::thread([loop = sorvik::ReinjectionLoop{window, injection, running,
                                                    sorvik::config::kReinjectInterval}]() mutable {
            sorvik::run_reinjection_loop(std::move(loop));
        }).detach();
    });
    shell.on_load_finished([](const std::string&) {
        std::puts("loaded");
        std::fflush(stdout);
    });
    const auto status = shell.run();
    return status ? *status : 1;
}
