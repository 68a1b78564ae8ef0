// The floor for the idle measurement: a bare WebKitGTK window, maximised, showing the same
// dashboard from the same local origin, with nothing of the client around it (no page bridge, no
// page scripts, no window events). "--rendering=software" asks WebKit for its non-accelerated
// path through the settings, as the client does on a software rasteriser.
#include <cstring>

#include "app/webkitgtk/client_shell.hpp"
#include "bare_window.hpp"
#include "shell/webkitgtk/local_scheme.hpp"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const sorvik::shell::gtk::ShellConfig config = sorvik::client_shell_config();
    WebKitWebContext* context = webkit_web_context_new();
    sorvik::shell::gtk::register_local_scheme(context, config.site);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    if (argc > 1 && std::strcmp(argv[1], "--rendering=software") == 0)
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* window = bare_window_around(view);
    gtk_window_set_title(GTK_WINDOW(window), "bare dashboard");
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), config.window.start_url.c_str());
    gtk_main();
    g_object_unref(context);
    return 0;
}
