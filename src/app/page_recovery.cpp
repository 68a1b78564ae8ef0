#include "app/page_recovery.hpp"

#include <utility>

#include "log.hpp"
#include "shell/local_origin.hpp"

namespace sorvik {
namespace {

std::string_view reason_key(shell::PageProcessEnd why) {
    switch (why) {
        case shell::PageProcessEnd::MemoryLimit:
            return "memory";
        case shell::PageProcessEnd::Ended:
            return "ended";
        case shell::PageProcessEnd::Crashed:
            break;
    }
    return "crashed";
}

// Lives as long as the window's handlers; touched on the main thread only.
struct Recovery {
    Recovery(PageRecovery given, std::string origin)
        : settings(std::move(given)),
          guard(settings.most_ends, settings.within),
          local_origin(std::move(origin)) {}

    PageRecovery settings;
    ReloadGuard guard;
    std::string local_origin;
    // The page that stopped last, other than the notice: what the notice's "Reload" opens.
    std::string stopped;

    std::string dashboard() const { return local_origin + "/"; }

    bool is_notice(const std::string& address) const {
        const std::string prefix = local_origin + std::string(kPageStoppedPath);
        return address.compare(0, prefix.size(), prefix) == 0 &&
               (address.size() == prefix.size() || address[prefix.size()] == '?' ||
                address[prefix.size()] == '#');
    }
};

}  // namespace

std::string_view page_process_end_text(shell::PageProcessEnd why) {
    switch (why) {
        case shell::PageProcessEnd::MemoryLimit:
            return "exceeded the memory limit";
        case shell::PageProcessEnd::Ended:
            return "ended on request";
        case shell::PageProcessEnd::Crashed:
            break;
    }
    return "crashed";
}

std::string page_stopped_address(std::string_view local_origin, shell::PageProcessEnd why) {
    return std::string(local_origin) + std::string(kPageStoppedPath) + "?reason=" +
           std::string(reason_key(why));
}

void recover_ended_pages(const std::shared_ptr<shell::Window>& window, PageRecovery settings) {
    auto recovery = std::make_shared<Recovery>(std::move(settings), std::string(shell::kLocalOrigin));
    const std::weak_ptr<shell::Window> weak = window;

    window->on_window_event([weak, recovery](const shell::WindowEvent& event) {
        if (event.kind != shell::WindowEventKind::PageProcessEnded) return;
        auto shown = weak.lock();
        if (!shown) return;
        Recovery& r = *recovery;
        log_line("Web process ended (" + std::string(page_process_end_text(event.process_end)) +
                 "): " + event.address);
        const bool notice = r.is_notice(event.address);
        // A window that never showed a page has the dashboard to show.
        const std::string page = event.address.empty() ? r.dashboard() : event.address;
        if (!notice) r.stopped = page;
        if (r.guard.reload_after_end(r.settings.now())) {
            (void)shown->load(page);
        } else if (!notice) {
            (void)shown->load(page_stopped_address(r.local_origin, event.process_end));
        }
        // Else the notice's own process keeps ending: nothing more loads by itself; the learner
        // still has the window's close button.
    });

    window->listen(std::string(kReloadStoppedPageEvent), [weak, recovery](std::string) {
        auto shown = weak.lock();
        if (!shown) return;
        (void)shown->load(recovery->stopped.empty() ? recovery->dashboard() : recovery->stopped);
    });
}

}  // namespace sorvik
