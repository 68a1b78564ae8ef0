#include "storage_clearing.hpp"

#include "sorvik/build_config.hpp"

namespace sorvik {

Result<void> clear_app_cache(shell::WindowFinder& windows) {
    auto window = windows.find_window(config::kMainWindowLabel);
    if (!window) return {};
    auto handed =
        window->evaluate_script("localStorage.clear(); sessionStorage.clear(); location.reload();");
    if (!handed) return make_error("Failed to clear cache: " + handed.error());
    return {};
}

Result<void> clear_local_storage(TimeStore& store, shell::WindowFinder& windows) {
    // A store that stays on disk keeps the page's storage as it was too, so the two never
    // disagree about whether the data was cleared.
    auto removed = store.remove();
    if (!removed) return removed;
    auto window = windows.find_window(config::kMainWindowLabel);
    if (!window) return {};
    auto handed = window->evaluate_script("localStorage.clear();");
    if (!handed) return make_error("Failed to clear localStorage: " + handed.error());
    return {};
}

}  // namespace sorvik
