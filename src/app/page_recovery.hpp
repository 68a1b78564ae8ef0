// What the window does when the process that runs its page ends (a crash, the kernel's
// out-of-memory killer): the page it showed is loaded again at the same address, in a new process,
// with the identity and the page scripts as on any load. When the process keeps ending (a page that
// takes it down each time it loads), the window shows a notice page of the program's own instead,
// and only the learner's "Reload" there loads the page again. Every end is one line on standard
// output.
//
// Bounds: at most `most_ends - 1` loads of their own in any `within`; after that only the notice,
// once per end of another page. The notice's own process ending past the bound loads nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/reload_guard.hpp"
#include "shell/shell.hpp"

namespace sorvik {

// The notice page, a file of the dashboard's, at the program's own origin. Its query names the
// reason: reason=crashed|memory|ended.
inline constexpr std::string_view kPageStoppedPath = "/page-stopped.html";
// The page event by which the notice asks for the page that stopped to be loaded again.
inline constexpr std::string_view kReloadStoppedPageEvent = "reload-stopped-page";

struct PageRecovery {
    std::size_t most_ends = 3;
    std::chrono::seconds within{60};
    std::function<ReloadGuard::Clock::time_point()> now = [] { return ReloadGuard::Clock::now(); };
};

// Main thread, once. The handlers hold the window weakly.
void recover_ended_pages(const std::shared_ptr<shell::Window>& window, PageRecovery settings = {});

// "crashed", "exceeded the memory limit", "ended on request": as the log line says it.
std::string_view page_process_end_text(shell::PageProcessEnd why);

// The notice's address for that reason, at `local_origin`.
std::string page_stopped_address(std::string_view local_origin, shell::PageProcessEnd why);

}  // namespace sorvik
