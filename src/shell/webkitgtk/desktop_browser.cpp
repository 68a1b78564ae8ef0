/*
 * Starts the default program for an address without holding up the main thread, and tells the
 * caller the outcome through a callback. open_in_desktop_browser is the same launch with a
 * callback that logs one line.
 */
#include "shell/webkitgtk/desktop_browser.hpp"

#include <memory>
#include <utility>

#include "log.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/webkitgtk/gobject_ptr.hpp"

namespace sorvik::shell::gtk {
namespace {

// Keeps the address and the callback alive between the request and the desktop's answer.
struct Launch {
    std::string address;
    std::function<void(const std::string&, const char*)> answered;
};

}  // namespace

void hand_to_desktop(GtkWidget* near, std::string address,
                     std::function<void(const std::string& address, const char* error)> answered) {
    // The launch context carries the display and the time of the learner's click, so that the
    // program comes to the front rather than flashing in the task bar.
    auto context = adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(near)));
    // Has to be read now, while the click is still the current event; outside an event it gives
    // GDK_CURRENT_TIME.
    gdk_app_launch_context_set_timestamp(context.get(), gtk_get_current_event_time());
    auto* launch = new Launch{std::move(address), std::move(answered)};
    g_app_info_launch_default_for_uri_async(
        launch->address.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes over the object released to the C callback, so it is freed on success and on
            // failure.
            const std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                launch->answered(launch->address, nullptr);
                return;
            }
            // The message belongs to the error, so the callback runs before the error is cleared
            // and has to copy a text it wants to keep.
            launch->answered(launch->address, error ? error->message : "no reason given");
            g_clear_error(&error);
        },
        launch);
}

void open_in_desktop_browser(GtkWidget* near, std::string address) {
    hand_to_desktop(near, std::move(address), [](const std::string& address, const char* error) {
        log_line(error ? not_opened_in_browser_line(address, error)
                       : opened_in_browser_line(address));
    });
}

}  // namespace sorvik::shell::gtk
