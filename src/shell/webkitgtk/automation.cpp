/*
 * Lets a WebDriver session drive a view that exists already. allow_automation stores a name on the
 * view and listens for the context's start signal; the handler of that signal names the session
 * and answers its requests for a view with the same one.
 */
#include "shell/webkitgtk/automation.hpp"

#include <string>

namespace sorvik::shell::gtk {
namespace {

struct SessionName {
    std::string text;
};

// The user data is the view itself, so a request creates nothing.
WebKitWebView* the_main_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    const auto* name = static_cast<const SessionName*>(
        g_object_get_data(G_OBJECT(view), "sorvik-automation-name"));
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, name ? name->text.c_str() : "sorvik");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Tied to the view: once the window is gone the session gets no dangling pointer.
    g_signal_connect_object(session, "create-web-view", G_CALLBACK(the_main_view), view,
                            GConnectFlags{});
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view, std::string_view name) {
    // The view owns the name: the last argument deletes it when the view goes or when a second
    // call replaces it.
    g_object_set_data_full(G_OBJECT(view), "sorvik-automation-name",
                           new SessionName{std::string(name)},
                           [](gpointer data) { delete static_cast<SessionName*>(data); });
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_object(context, "automation-started", G_CALLBACK(on_automation_started), view,
                            GConnectFlags{});
}

}  // namespace sorvik::shell::gtk
