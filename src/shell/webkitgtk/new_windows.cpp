#include "shell/webkitgtk/new_windows.hpp"

#include <gtk/gtk.h>

#include "log.hpp"
#include "shell/local_origin.hpp"
#include "shell/new_window_rule.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {
namespace {

struct Load {
    GObjectPtr<WebKitWebView> view;
    std::string uri;
};

// Not from inside the signal: WebKit is still in the middle of the page's request.
void load_later(WebKitWebView* view, std::string uri) {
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

struct Launch {
    NewWindowTarget target;
    std::string uri;
};

// The desktop's default program for the address's scheme, as GIO finds it. The line comes once
// the desktop has answered, so that it says what happened.
void hand_to_desktop(WebKitWebView* view, NewWindowTarget target, const std::string& uri) {
    auto context =
        adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                log_line(new_window_line(launch->target, launch->uri));
                return;
            }
            log_line(new_window_failure_line(launch->target, launch->uri,
                                             error ? error->message : "no reason given"));
            g_clear_error(&error);
        },
        new Launch{target, uri});
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    const std::string& platform_origin = *static_cast<std::string*>(data);
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    const NewWindowTarget target = new_window_target(uri, kLocalOrigin, platform_origin);
    switch (target) {
        case NewWindowTarget::MainWindow:
            load_later(view, uri);
            break;
        case NewWindowTarget::Browser:
        case NewWindowTarget::MailProgram:
            hand_to_desktop(view, target, uri);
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
