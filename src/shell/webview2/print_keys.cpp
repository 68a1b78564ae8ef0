/*
 * Swallows the print key in the webview when the page on show is not one that prints. The handler
 * narrows each key event down to Ctrl+P, then asks the print rule about the window's current
 * address; returning early leaves the key to the runtime.
 */
#include "shell/webview2/print_keys.hpp"

#include "log.hpp"
#include "shell/print_rule.hpp"
#include "shell/webview2/handler.hpp"

namespace sorvik::shell::webview2 {
namespace {

// The high bit of GetKeyState tells whether the key is down; the low bit is only its toggle state.
bool held_down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

Result<void> keep_print_to_platform_pages(ICoreWebView2Controller* controller,
                                          std::weak_ptr<WebView2Window> window,
                                          std::string platform_origin) {
    EventRegistrationToken token{};
    const HRESULT added = controller->add_AcceleratorKeyPressed(
        make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [window = std::move(window), platform_origin = std::move(platform_origin)](
                ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                COREWEBVIEW2_KEY_EVENT_KIND kind{};
                UINT key = 0;
                if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return;
                // A virtual key code is the same with or without Shift, so one test covers both
                // combinations. Alt is excluded below because Windows reports AltGr as Ctrl+Alt,
                // and AltGr+P can type a character.
                if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || key != 'P') return;
                // Ctrl+P, and Ctrl+Shift+P (the system's print dialog, in the runtime).
                if (!held_down(VK_CONTROL) || held_down(VK_MENU)) return;
                auto shown = window.lock();
                if (!shown || !shown->alive()) return;
                const std::string uri = shown->current_address();
                if (page_prints(uri, platform_origin)) return;
                // Handled is set only on this path; for a page that prints, the event stays
                // untouched and the runtime goes on to print.
                args->put_Handled(TRUE);
                log_line(print_refused_line(uri));
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not follow the print key: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
