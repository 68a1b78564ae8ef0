// Start-up on any shell: the run flag, the application state, the command router and the hooks
// handed to the application, which then runs for good.
#pragma once

#include <functional>
#include <string>

#include "shell/shell.hpp"

namespace sorvik {

struct ClientOptions {
    // The floating navigation bar for platform pages, as built with the dashboard; none when empty.
    std::string floating_nav_script;
    // Sees every finished load of the main window (benchmarks measure start-up with it).
    std::function<void(const std::string& uri)> on_load_finished;
    // The platform's origin in place of the build's, for benchmarks that serve the platform's
    // pages themselves; the build's SORVIK_PLATFORM_BASE_URL when empty.
    std::string platform_base_url{};
};

// Runs the client on `shell` until its window closes; the process's exit status. Main thread.
int run_client(shell::Application& shell, ClientOptions options);

}  // namespace sorvik
