/*
 * Answers the view's "create" signal without making a window: the rule picks a target for the
 * address, and the handler loads it in the same view, hands it to the desktop or only logs it. The
 * platform origin is a heap string owned by the signal connection and freed with it.
 */
#include "shell/webkitgtk/new_windows.hpp"

#include <gtk/gtk.h>

#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/new_window_rule.hpp"
#include "shell/webkitgtk/desktop_browser.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {
namespace {

// The reference keeps the view alive until the queued load has run, even if its window closes in
// between.
struct Load {
    GObjectPtr<WebKitWebView> view;
    std::string uri;
};

// Not from inside the signal: WebKit is still in the middle of the page's request.
void load_later(WebKitWebView* view, std::string uri) {
    // The load runs once, after on_create has returned; the last argument frees the Load when the
    // source goes.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            const auto& load = *static_cast<Load*>(data);
            webkit_web_view_load_uri(load.view.get(), load.uri.c_str());
            return G_SOURCE_REMOVE;
        },
        new Load{retain(view), std::move(uri)},
        [](gpointer data) { delete static_cast<Load*>(data); });
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    const std::string& platform_origin = *static_cast<std::string*>(data);
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request without an address becomes the empty string, so the rule still chooses its target.
    const std::string uri = raw ? raw : "";
    const NewWindowTarget target = new_window_target(uri, kLocalOrigin, platform_origin);
    switch (target) {
        case NewWindowTarget::MainWindow:
            load_later(view, uri);
            break;
        case NewWindowTarget::Browser:
        case NewWindowTarget::MailProgram:
            // The line comes once the desktop has answered, so that it says what happened.
            hand_to_desktop(GTK_WIDGET(view), uri,
                            [target](const std::string& address, const char* error) {
                                // A null `error` means the desktop took the address. The target is
                                // captured by value because this can run after on_create has
                                // returned.
                                log_line(error ? new_window_failure_line(target, address, error)
                                               : new_window_line(target, address));
                            });
            break;
        case NewWindowTarget::Nowhere:
            log_line(new_window_line(target, uri));
            break;
    }
    return nullptr;  // no second view: the page's window.open() gets null
}

}  // namespace

void open_new_windows_here(WebKitWebView* view, std::string platform_origin) {
    g_signal_connect_data(
        view, "create", G_CALLBACK(on_create), new std::string(std::move(platform_origin)),
        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
}

}  // namespace sorvik::shell::gtk
