// The floor for the idle measurement: a bare WebKitGTK window, maximised, showing the same
// dashboard from the same local origin, with nothing of the client around it (no page bridge, no
// page scripts, no window events). Prints "loaded" when the dashboard has finished loading.
#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/client_shell.hpp"
#include "shell/webkitgtk/local_scheme.hpp"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const sorvik::shell::gtk::ShellConfig config = sorvik::client_shell_config();
    WebKitWebContext* context = webkit_web_context_new();
    sorvik::shell::gtk::register_local_scheme(context, config.site);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare dashboard");
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             std::puts("loaded");
                             std::fflush(stdout);
                         }
                     }),
                     nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), config.window.start_url.c_str());
    gtk_main();
    g_object_unref(context);
    return 0;
}
