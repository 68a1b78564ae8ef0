// What a page of the window may use of the computer, on WebView2: PermissionRequested decided by
// the portable rule and questions (shell/permission_questions.hpp), the learner asked in a dialog
// of the program's own over the window, so that the question, its words and its answer (held for
// the run, never kept in the runtime's profile) are the same as on the other engine. The runtime
// holds live calls (WebRTC), so the dialog offers no way out to the browser.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <windows.h>

#include "result.hpp"
#include "shell/permission_questions.hpp"
#include "shell/permission_rule.hpp"
#include "shell/webview2/new_windows.hpp"
#include "shell/webview2/ui_thread.hpp"
#include "shell/webview2/web_window.hpp"

namespace sorvik::shell::webview2 {

// Puts `prompt` to the learner over `parent`; `answered` runs once with the choice. Called from
// the UI queue, never inside the runtime's event. The shell uses ask_in_task_dialog; tests put
// their own.
using AskPermission = std::function<void(HWND parent, const PermissionPrompt& prompt,
                                         std::function<void(PermissionChoice)> answered)>;

// A task dialog, modal to `parent`, with the question, the note where there is one, and the
// buttons of the prompt ("Don't allow" the default, and what Escape or closing it answers).
void ask_in_task_dialog(HWND parent, const PermissionPrompt& prompt,
                        std::function<void(PermissionChoice)> answered);

// UI thread, once the window has its webview.
Result<void> install_permissions(WebView2Window& window, std::shared_ptr<UiThread> ui,
                                 std::string platform_origin, AskPermission ask, OpenOutside open);

// The portable kind of the runtime's.
PermissionKinds permission_kinds(COREWEBVIEW2_PERMISSION_KIND kind);

}  // namespace sorvik::shell::webview2
