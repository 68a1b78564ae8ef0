/*
 * Turns a top-frame navigation to the reserved address into a hand-over of the shown page to the
 * desktop. The installed handler cancels the navigation, works out whether the learner caused it,
 * and passes the window on; the second function chooses the address and queues the opening. The
 * handler holds the window weakly, but keeps the UI queue and the opener for as long as it is
 * registered.
 */
#include "shell/webview2/open_in_browser.hpp"

#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/webview2/handler.hpp"

namespace sorvik::shell::webview2 {

void open_shown_page_in_browser(WebView2Window& window, const std::shared_ptr<UiThread>& ui,
                                const std::string& platform_origin, const OpenOutside& open,
                                bool user_gesture) {
    const std::string shown = window.current_address();
    // No value means the page may not go out: the refusal is logged and nothing is queued.
    auto address = address_for_browser(shown, user_gesture, platform_origin);
    if (!address) return log_line(open_in_browser_ignored_line(shown, user_gesture));
    // The task owns copies of the opener and the address, so it opens the page shown at the time
    // of the request even if the window has moved on or closed since.
    ui->post([open, address = std::move(*address)] {
        if (auto opened = open(wide(address)); !opened)
            log_line(not_opened_in_browser_line(address, opened.error()));
        else
            log_line(opened_in_browser_line(address));
    });
}

Result<void> install_open_in_browser(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                     std::string platform_origin, OpenOutside open) {
    ICoreWebView2* webview = window.webview();
    if (!webview) return make_error("the window has no webview");
    if (!open) return make_error("no way to open addresses outside the window");
    const std::weak_ptr<WebView2Window> weak = window.weak_from_this();
    EventRegistrationToken token{};
    // NavigationStarting is the top frame's alone (frames have an event of their own), and comes
    // while Source still names the page shown.
    const HRESULT added = webview->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            [weak, ui, platform_origin = std::move(platform_origin), open = std::move(open)](
                ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                RuntimeText uri;
                if (FAILED(args->get_Uri(uri.put())) || !is_open_in_browser_request(uri.utf8(), kLocalOrigin))
                    return;
                // Cancelled before the gesture or the window is looked at, so a refused request
                // does not load the reserved address either.
                args->put_Cancel(TRUE);
                // A failed read leaves the gesture unproved. A redirect does not count as the
                // learner's own: user TRUE with redirected TRUE passes false.
                BOOL user = FALSE;
                BOOL redirected = FALSE;
                args->get_IsUserInitiated(&user);
                args->get_IsRedirected(&redirected);
                if (auto shown = weak.lock(); shown && shown->alive())
                    open_shown_page_in_browser(*shown, ui, platform_origin, open,
                                               user != FALSE && redirected == FALSE);
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not follow Open in browser: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
