/*
 * Keeps pages from opening windows of their own and sends each requested address where it belongs.
 * The handler that install_new_windows registers refuses the runtime's window, asks
 * new_window_target for the destination, and then loads the address in the main window, passes it
 * to the given opener, or only logs it. Loading and opening are posted to the UI thread, so they
 * run after the event has returned. open_with_desktop hands an address to the system through
 * ShellExecute, and shell_execute_failure words its error codes.
 */
#include "shell/webview2/new_windows.hpp"

#include <shellapi.h>

#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/new_window_rule.hpp"
#include "shell/webview2/handler.hpp"

namespace sorvik::shell::webview2 {

Result<void> open_with_desktop(const std::wstring& uri) {
    // ShellExecute returns an HINSTANCE only in form: it is a number, where anything above 32
    // means success and the rest are error codes.
    const auto code = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code > 32) return {};
    return make_error(shell_execute_failure(code));
}

// The number is kept beside the wording, so that codes sharing a sentence can still be told apart:
// SE_ERR_NOASSOC, which is 31, gives "no program is set to open such addresses (ShellExecute 31)".
std::string shell_execute_failure(INT_PTR code) {
    std::string why;
    switch (code) {
        case 0:
        case SE_ERR_OOM:
            why = "the system is out of memory";
            break;
        case SE_ERR_FNF:
        case SE_ERR_PNF:
            why = "the program for it was not found";
            break;
        case SE_ERR_ACCESSDENIED:
            why = "access was denied";
            break;
        case ERROR_BAD_FORMAT:
            why = "the program for it is damaged";
            break;
        case SE_ERR_SHARE:
            why = "a file it needs is in use";
            break;
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE:
            why = "no program is set to open such addresses";
            break;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            why = "the program did not take the address";
            break;
        case SE_ERR_DLLNOTFOUND:
            why = "a library the program needs is missing";
            break;
        default:
            why = "the system gave no reason";
            break;
    }
    return why + " (ShellExecute " + std::to_string(code) + ")";
}

Result<void> install_new_windows(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                 std::string platform_origin, OpenOutside open) {
    ICoreWebView2* webview = window.webview();
    if (!webview) return make_error("the window has no webview");
    if (!open) return make_error("no way to open addresses outside the window");
    // The webview keeps the handler, so a strong pointer here could keep the window alive through
    // its own webview. The window must already be owned by a shared_ptr, or this stays empty and
    // no address is ever loaded in it.
    const std::weak_ptr<WebView2Window> weak = window.weak_from_this();
    EventRegistrationToken token{};
    const HRESULT added = webview->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            [weak, ui, platform_origin = std::move(platform_origin), open = std::move(open)](
                ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                // Whatever happens to the address, the runtime opens no window of its own: the
                // page's window.open() gets null.
                args->put_Handled(TRUE);
                RuntimeText raw;
                // The request is already marked as handled, so an address that cannot be read
                // opens nothing.
                if (FAILED(args->get_Uri(raw.put()))) return;
                std::string uri = raw.utf8();
                const NewWindowTarget target =
                    new_window_target(uri, kLocalOrigin, platform_origin);
                switch (target) {
                    case NewWindowTarget::MainWindow:
                        // The address is moved into the task, since the event's arguments and this
                        // local are gone by the time it runs.
                        ui->post([weak, uri = std::move(uri)] {
                            // The window may have closed between the event and this task; the
                            // address is then dropped.
                            if (auto shown = weak.lock(); shown && shown->alive())
                                (void)shown->load(uri);
                        });
                        break;
                    case NewWindowTarget::Browser:
                    case NewWindowTarget::MailProgram:
                        // ShellExecute may wait for the program it starts: not inside the event.
                        ui->post([open, target, uri = std::move(uri)] {
                            // Success and failure each leave one log line, as the page itself
                            // learns nothing of the outcome.
                            if (auto opened = open(wide(uri)); !opened)
                                log_line(new_window_failure_line(target, uri, opened.error()));
                            else
                                log_line(new_window_line(target, uri));
                        });
                        break;
                    case NewWindowTarget::Nowhere:
                        log_line(new_window_line(target, uri));
                        break;
                }
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not follow new windows: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
