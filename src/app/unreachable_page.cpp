#include "app/unreachable_page.hpp"

#include <nlohmann/json.hpp>

#include "log.hpp"
#include "shell/local_origin.hpp"

namespace sorvik {
namespace {

std::string_view reason_key(shell::LoadFailure failure) {
    switch (failure) {
        case shell::LoadFailure::ConnectionRefused:
            return "refused";
        case shell::LoadFailure::ConnectionReset:
            return "reset";
        case shell::LoadFailure::HostNotFound:
            return "host-not-found";
        case shell::LoadFailure::TimedOut:
            return "timed-out";
        case shell::LoadFailure::Offline:
            return "offline";
        case shell::LoadFailure::UntrustedCertificate:
            return "certificate";
        case shell::LoadFailure::Unreachable:
        case shell::LoadFailure::Cancelled:
        case shell::LoadFailure::Withheld:
        case shell::LoadFailure::Other:
            break;
    }
    return "unreachable";
}

// A JavaScript string literal of any bytes: JSON's, with everything past ASCII escaped (so no line
// separator ends the literal) and an ill-formed sequence replaced.
std::string js_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Lives as long as the window's handlers; touched on the main thread only.
struct Unreachable {
    std::string local_origin;
    // The address whose failure the notice tells of last: what its "Try again" loads.
    std::string failed;
};

}  // namespace

std::string unreachable_page_address(std::string_view local_origin, shell::LoadFailure failure) {
    return std::string(local_origin) + std::string(kUnreachablePagePath) + "?reason=" +
           std::string(reason_key(failure));
}

std::string unreachable_address_script(std::string_view local_origin, std::string_view address) {
    const std::string notice = std::string(local_origin) + std::string(kUnreachablePagePath);
    return "(() => {\n"
           "  const notice = " + js_string(notice) + ";\n"
           "  const here = location.origin + location.pathname;\n"
           "  const shown = document.getElementById('address');\n"
           "  if (here !== notice || !shown) return;\n"
           "  shown.textContent = " + js_string(shell::shown_address(address)) + ";\n"
           "  shown.hidden = false;\n"
           "})();";
}

void explain_unreachable_pages(const std::shared_ptr<shell::Window>& window) {
    auto state = std::make_shared<Unreachable>(Unreachable{std::string(shell::kLocalOrigin), {}});
    const std::weak_ptr<shell::Window> weak = window;

    window->on_window_event([weak, state](const shell::WindowEvent& event) {
        if (event.kind != shell::WindowEventKind::LoadFailed ||
            !shell::shows_unreachable_notice(event.load_failure))
            return;
        auto shown = weak.lock();
        if (!shown) return;
        log_line(shell::load_failure_line(event.load_failure, event.address));
        state->failed = event.address;
        (void)shown->load(unreachable_page_address(state->local_origin, event.load_failure));
    });

    window->listen(std::string(kUnreachablePageShownEvent), [weak, state](std::string) {
        auto shown = weak.lock();
        if (!shown || state->failed.empty()) return;
        (void)shown->evaluate_script(unreachable_address_script(state->local_origin, state->failed));
    });

    window->listen(std::string(kRetryUnreachablePageEvent), [weak, state](std::string) {
        auto shown = weak.lock();
        if (!shown) return;
        // A notice no failure led to (a page went there by itself) has only the dashboard to offer.
        (void)shown->load(state->failed.empty() ? state->local_origin + "/" : state->failed);
    });
}

}  // namespace sorvik
