// The two clearing commands. Both reach into the main window's page, so they sit beside the
// command router, above the shell, rather than with the time store they also clear.
#pragma once

#include "result.hpp"
#include "shell/shell.hpp"
#include "time/time_store.hpp"

namespace sorvik {

// clear_app_cache: empties the main window's local and session storage and reloads its page.
Result<void> clear_app_cache(shell::WindowFinder& windows);

// clear_local_storage: removes time_data.json, then empties the main window's local storage.
Result<void> clear_local_storage(TimeStore& store, shell::WindowFinder& windows);

}  // namespace sorvik
