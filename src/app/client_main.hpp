// Start-up: the run flag, the application state, the command router and the setup hook handed
// to the shell, which then runs for good.
#pragma once

#include <functional>
#include <string>

namespace sorvik {

// Runs the client until its window closes; the process's exit status. `on_load_finished` sees
// every finished load of the main window (benchmarks measure start-up with it).
int run_client(std::function<void(const std::string& uri)> on_load_finished = {});

}  // namespace sorvik
