#include "shell/webkitgtk/desktop_browser.hpp"

#include <memory>

#include "log.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {

void open_in_desktop_browser(GtkWidget* near, std::string address) {
    // The launch context carries the display and the time of the learner's click, so that the
    // browser comes to the front rather than flashing in the task bar.
    auto context = adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(near)));
    gdk_app_launch_context_set_timestamp(context.get(), gtk_get_current_event_time());
    auto* pending = new std::string(std::move(address));
    g_app_info_launch_default_for_uri_async(
        pending->c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::string> address(static_cast<std::string*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                log_line(opened_in_browser_line(*address));
                return;
            }
            log_line(
                not_opened_in_browser_line(*address, error ? error->message : "no reason given"));
            g_clear_error(&error);
        },
        pending);
}

}  // namespace sorvik::shell::gtk
