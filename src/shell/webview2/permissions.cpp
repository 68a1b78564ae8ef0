/*
 * Carries a permission request from the runtime to the portable questions and the answer back. The
 * event handler takes a deferral and passes the request on with a callback that settles it; when
 * the learner must be asked, the engine's callback posts the dialog to the UI queue, and the
 * choice returns through the callbacks it was given. The callbacks hold the window weakly and look
 * it up again when they run, since it may close while a question waits.
 */
#include "shell/webview2/permissions.hpp"

#include <commctrl.h>

#include <vector>

#include "shell/webview2/handler.hpp"
#include "shell/webview2/open_in_browser.hpp"

namespace sorvik::shell::webview2 {
namespace {

// The ids start at 100 to stay clear of the system's own button ids, such as IDCANCEL (2), which
// the dialog reports for Escape.
constexpr int kAllowButton = 100;
constexpr int kDenyButton = 101;
constexpr int kBrowserButton = 102;

// The program's decision is for the run: nothing of it goes into the runtime's profile.
void settle(ICoreWebView2PermissionRequestedEventArgs* args, ICoreWebView2Deferral* deferral,
            bool allow) {
    // Saving is a later addition to the event's interface; where the query yields nothing, the
    // decision is still given below.
    if (auto for_the_run = query<ICoreWebView2PermissionRequestedEventArgs3>(args))
        for_the_run->put_SavesInProfile(FALSE);
    // The state has to be in place before the deferral completes, because completion is what lets
    // the runtime act on it.
    args->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
    if (deferral) deferral->Complete();
}

}  // namespace

PermissionKinds permission_kinds(COREWEBVIEW2_PERMISSION_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
            return {PermissionKind::Camera};
        case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
            return {PermissionKind::Microphone};
        case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
            return {PermissionKind::Notifications};
        case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
            return {PermissionKind::Location};
        // Kinds without a case of their own, the runtime's unknown kind among them, are put to the
        // rule as Other.
        default:
            return {PermissionKind::Other};
    }
}

// Blocks until the dialog closes and calls `answered` before returning, also when the dialog could
// not be shown.
void ask_in_task_dialog(HWND parent, const PermissionPrompt& prompt,
                        std::function<void(PermissionChoice)> answered) {
    // The dialog's structures hold bare pointers into these strings and into `buttons`, so all of
    // them must live until TaskDialogIndirect returns.
    const std::wstring question = wide(prompt.question);
    const std::wstring note = wide(prompt.browser_note);
    const std::wstring allow = wide(PermissionPrompt::kAllow);
    const std::wstring deny = wide(PermissionPrompt::kDeny);
    const std::wstring browser = wide(PermissionPrompt::kOpenInBrowser);
    std::vector<TASKDIALOG_BUTTON> buttons;
    // The browser button comes first when offered, giving three buttons instead of two. The vector
    // must be complete before its data pointer is taken below, as growth would move it.
    if (prompt.offers_browser) buttons.push_back({kBrowserButton, browser.c_str()});
    buttons.push_back({kDenyButton, deny.c_str()});
    buttons.push_back({kAllowButton, allow.c_str()});

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = parent;
    // Escape and the close button answer as "Don't allow".
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = L"Sorvik";
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszMainInstruction = question.c_str();
    config.pszContent = note.empty() ? nullptr : note.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = kDenyButton;
    int pressed = IDCANCEL;
    // A dialog that fails to appear counts as cancelled, whatever the call left in `pressed`.
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) pressed = IDCANCEL;
    // Only an explicit press grants anything: 100 allows, 102 goes to the browser, and the rest,
    // such as 101 or IDCANCEL, denies.
    answered(pressed == kAllowButton     ? PermissionChoice::Allow
             : pressed == kBrowserButton ? PermissionChoice::OpenInBrowser
                                         : PermissionChoice::Deny);
}

Result<void> install_permissions(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                 std::string platform_origin, AskPermission ask, OpenOutside open) {
    ICoreWebView2* webview = window.webview();
    if (!webview) return make_error("the window has no webview");
    if (!ask) return make_error("no way to ask the learner");
    const std::weak_ptr<WebView2Window> weak = window.weak_from_this();

    PermissionQuestions::Engine engine;
    // From the UI queue: the dialog runs a loop of its own until it is answered.
    engine.ask = [weak, ui, ask](const PermissionPrompt& prompt,
                                 std::function<void(PermissionChoice)> answered) {
        // The prompt is copied because the caller's reference may be gone when the task runs. If
        // the window has closed by then, the answer is Deny, so the question does not stay open.
        ui->post([weak, ask, prompt, answered = std::move(answered)]() mutable {
            auto shown = weak.lock();
            if (!shown || !shown->alive()) return answered(PermissionChoice::Deny);
            ask(shown->hwnd(), prompt, std::move(answered));
        });
    };
    // Answers yes at once without examining the page, because this runtime can hold a live call
    // itself.
    engine.find_live_video = [](std::function<void(bool)> found) { found(true); };
    engine.shown_page = [weak] {
        auto shown = weak.lock();
        return shown ? shown->current_address() : std::string();
    };
    // No navigation event exists here to read a gesture from, so `true` marks the call as the
    // learner's own request.
    engine.open_in_browser = [weak, ui, platform_origin, open] {
        if (auto shown = weak.lock(); shown && shown->alive())
            open_shown_page_in_browser(*shown, ui, platform_origin, open, true);
    };
    // Moving the origin has to wait until here: the callback above takes its own copy and would
    // otherwise capture a moved-from string.
    auto questions = PermissionQuestions::make(std::move(platform_origin), std::move(engine));

    EventRegistrationToken token{};
    const HRESULT added = webview->add_PermissionRequested(
        make_handler<ICoreWebView2PermissionRequestedEventHandler>(
            [questions](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                RuntimeText uri;
                // Starts as unknown, so a failed read of the kind is treated as Other.
                COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                args->get_Uri(uri.put());
                args->get_PermissionKind(&kind);
                // The answer may come after this event: the runtime waits for the deferral.
                ComPtr<ICoreWebView2Deferral> deferral;
                args->GetDeferral(deferral.GetAddressOf());
                // The callback holds its own references to the event's arguments and the deferral,
                // as the answer may come long after the handler has returned and both are needed
                // to settle it.
                questions->request({uri.utf8(), permission_kinds(kind),
                                    [held = ComPtr<ICoreWebView2PermissionRequestedEventArgs>(args),
                                     deferral](bool allow) {
                                        settle(held.Get(), deferral.Get(), allow);
                                    }});
            })
            .Get(),
        &token);
    if (FAILED(added)) return make_error("Could not follow permission requests: " + hresult_text(added));
    return {};
}

}  // namespace sorvik::shell::webview2
